/*
 * Turns messages, name lines, notices and links into calls on the history view, choosing the text
 * format for each. Markup passes through MarkupFormat, which splits it into plain text and a
 * format before the view gets both. The view is held in a QPointer that turns null when the widget
 * is destroyed, which is why the writing methods test it first.
 */
#include "ChatHistoryWriter.h"

#include "ChatFontStyle.h"
#include "ChatMarkup.h"
#include "ChatPictureFolders.h"
#include "ChatRichEd.h"
#include "ChatStyleFormat.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <cstring>

namespace {

QTextCharFormat HistoryFormat(const QColor& colour)
{
    QTextCharFormat format;
    QFont font(QStringLiteral("宋体"));
    // The size is in twips, twenty to a point: 180 / 20.0 gives 9 points.
    font.setPointSizeF(180 / 20.0);
    font.setStyleHint(QFont::SansSerif);
    format.setFont(font);
    format.setForeground(colour);
    return format;
}

} // namespace

// The input format is kept by reference, so it must outlive the writer, and later changes to it
// show in texts formatted afterwards.
CChatHistoryWriter::CChatHistoryWriter(const QTextCharFormat& inputFormat)
    : m_input(inputFormat), m_notice(HistoryFormat(QColor(121, 130, 193))),
      m_ownName(HistoryFormat(QColor(0, 128, 64))), m_peerName(HistoryFormat(QColor(0, 0, 255)))
{
}

CChatHistoryWriter::~CChatHistoryWriter()
{
    // Harmless after an earlier close, since freeing clears the slot.
    CloseReceivedStyle();
}

void CChatHistoryWriter::SetView(CChatRichEd* view)
{
    m_view = view;
}

void CChatHistoryWriter::OpenReceivedStyle()
{
    // Overwrites the slot without freeing it, so a close must come before another open.
    ChatFontNew(&m_received);
}

void CChatHistoryWriter::CloseReceivedStyle()
{
    ChatFontFree(&m_received);
}

// Reads 14 characters without checking the length, so timenow must hold that many. The digit at
// index 4, the first of the month, lands at place 5, behind the hyphen at place 4.
std::string CChatHistoryWriter::TimeText(const char* timenow)
{
    // The digits go between the fixed separators.
    static constexpr int kDigitsAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    std::string text = "0000-00-00 00:00:00\n";
    for (int i = 0; i < 14; ++i)
        text[kDigitsAt[i]] = timenow[i];
    return text;
}

QTextCharFormat CChatHistoryWriter::MarkupFormat(const char* markup, std::string* plain)
{
    const QTextCharFormat format = m_view ? m_view->DefaultFormat() : CChatRichEd::StandardFormat();
    std::vector<char> text(std::strlen(markup) + 1);
    ChatFontStyle empty{};
    ChatFontStyle* style = m_received;
    // Before the record is opened or after it is closed, a zeroed local one takes the parsed
    // style, so the parser has a record to fill.
    if (!style)
        style = &empty;
    ParseChatMarkup(&style, text.data(), text.size(), markup);
    *plain = text.data();
    return ChatStyleFormat(*style, format, m_input);
}

void CChatHistoryWriter::AppendChatText(const char* text, bool markup)
{
    if (!markup) {
        AppendNoticeText(text);
        return;
    }
    if (!m_view)
        return;
    std::string plain;
    const QTextCharFormat format = MarkupFormat(text, &plain);
    m_view->AppendTextWithEmoticons(plain, format);
}

void CChatHistoryWriter::ShowTextWithPictures(const char* markup, const std::string* paths,
                                              const std::int32_t* positions, int count, std::vector<int>* ids)
{
    // The view gets a copy because it writes the picture ids over the positions, and the caller's
    // array is const. With a count of 0 the positions may be null.
    std::vector<int> made(positions, positions + std::max(count, 0));
    std::string plain;
    const QTextCharFormat format = MarkupFormat(markup, &plain);
    if (!m_view || !m_view->AppendMessage(plain, format, paths, made.data(), count))
        std::fill(made.begin(), made.end(), 0);
    if (ids)
        *ids = std::move(made);
}

void CChatHistoryWriter::AppendNoticeText(const char* text)
{
    if (m_view)
        m_view->AppendTextWithEmoticons(text, m_notice);
}

void CChatHistoryWriter::AppendOwnNameLine(const std::string& line)
{
    if (m_view)
        m_view->AppendTextWithEmoticons(line, m_ownName);
}

void CChatHistoryWriter::AppendPeerNameLine(const std::string& line)
{
    if (m_view)
        m_view->AppendTextWithEmoticons(line, m_peerName);
}

void CChatHistoryWriter::ShowOwnMessage(const std::string& nameLine, const char* markup, const std::string* paths,
                                        const std::int32_t* positions, int count)
{
    AppendOwnNameLine(nameLine);
    ShowTextWithPictures(markup, paths, positions, count, nullptr);
    // The line break goes out in the notice format, after the text and its pictures.
    AppendChatText("\r\n", false);
}

void CChatHistoryWriter::ShowNotice(const char* text)
{
    if (!m_view)
        return;
    // The cursor moves to the end first, so that the tip picture stands before the notice text
    // appended next and not wherever the user last clicked.
    QTextCursor end = m_view->textCursor();
    end.movePosition(QTextCursor::End);
    m_view->setTextCursor(end);
    m_view->InsertPictureFile(NoticeTipPicturePath());
    // A null text becomes an empty one, leaving the picture alone.
    AppendNoticeText(text ? text : "");
}

void CChatHistoryWriter::InsertLink(const char* text, const char* target, const QTextCharFormat& format)
{
    if (m_view)
        m_view->AppendLink(text, target, format, false);
}

// Removing here means that the view disables the matching links.
void CChatHistoryWriter::RemoveLinksOfRequest(const char* tag)
{
    if (m_view)
        m_view->DisableLinksByKey(tag);
}

void CChatHistoryWriter::RemoveLinksByCode(const char* code)
{
    if (m_view)
        m_view->DisableLinksByCode(code);
}

void CChatHistoryWriter::RemoveLinksByCodeAndSub(const char* code, const char* sub)
{
    if (m_view)
        m_view->DisableLinksByCodeAndSub(code, sub);
}
