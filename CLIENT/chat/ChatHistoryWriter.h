#pragma once

#include <QPointer>
#include <QTextCharFormat>

#include <cstdint>
#include <string>
#include <vector>

class CChatRichEd;
struct ChatFontStyle;

// What a chat window writes into its history view: texts of chat markup in their sender's style, the name lines
// over them, notices with their tip picture, and the action links of requests until they are answered. Before
// the window hands it the view, and after the view is gone, it writes nothing.
class CChatHistoryWriter final {
public:
    // The input box's format, which a text falls back to where its markup sets nothing.
    explicit CChatHistoryWriter(const QTextCharFormat& inputFormat);
    ~CChatHistoryWriter();
    CChatHistoryWriter(const CChatHistoryWriter&) = delete;
    CChatHistoryWriter& operator=(const CChatHistoryWriter&) = delete;

    void SetView(CChatRichEd* view);
    // The record each received text's markup is parsed into, kept from the window's start to its end.
    void OpenReceivedStyle();
    void CloseReceivedStyle();

    // With markup set the text is chat markup shown in its own style; otherwise a notice.
    void AppendChatText(const char* text, bool markup);
    void AppendNoticeText(const char* text);
    void AppendOwnNameLine(const std::string& line);
    void AppendPeerNameLine(const std::string& line);
    // The own name line, the sent text with its pictures (files in the user's picture folder) and a line break.
    void ShowOwnMessage(const std::string& nameLine, const char* markup, const std::string* paths = nullptr,
                        const std::int32_t* positions = nullptr, int count = 0);
    // The text of chat markup with its emoticons and the pictures at their places; the ids of the pictures
    // made go to ids when given.
    void ShowTextWithPictures(const char* markup, const std::string* paths, const std::int32_t* positions, int count,
                              std::vector<int>* ids);
    // A notice behind the tip picture.
    void ShowNotice(const char* text);

    // Action links: the argument of the removals is an action text without "app:".
    void InsertLink(const char* text, const char* target, const QTextCharFormat& format);
    void RemoveLinksOfRequest(const char* tag);
    void RemoveLinksByCode(const char* code);
    void RemoveLinksByCodeAndSub(const char* code, const char* sub);

    // The format of chat markup over the view's default format, and its text without the markup in plain.
    QTextCharFormat MarkupFormat(const char* markup, std::string* plain);
    const QTextCharFormat& NoticeFormat() const { return m_notice; }
    const QTextCharFormat& OwnNameFormat() const { return m_ownName; }
    const QTextCharFormat& PeerNameFormat() const { return m_peerName; }

    // A text's time "yyyymmddhhmmss" as its name line shows it, "yyyy-mm-dd hh:mm:ss" and a line feed.
    static std::string TimeText(const char* timenow);

private:
    QPointer<CChatRichEd> m_view;
    const QTextCharFormat& m_input;
    QTextCharFormat m_notice;
    QTextCharFormat m_ownName;
    QTextCharFormat m_peerName;
    ChatFontStyle* m_received = nullptr;
};
