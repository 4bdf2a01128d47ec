#pragma once

#include "CallWindows.h"
#include "OpenChatWindows.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class CChatDlg;
class CMainDlg;
class QWidget;
struct CallMemoRecord;
struct ChatMessageRecord;
struct ChatTextNotice;
struct MeetingControlRecord;
struct NoticeTextRecord;
struct UserRecord;

// The chat windows of the main window and the texts, calls and notices the server hands them: a user's window
// under the uid among the message windows, a group's broadcast window under the group's id. It owns the quick
// reply settings window and where the next chat window opens.
class CChatWindowController final : public ICallWindows, public IOpenChatWindows {
public:
    explicit CChatWindowController(CMainDlg& main);

    // Chat texts, calls and notices from the server.
    int OnTextMessage(const ChatMessageRecord& record);
    int OnCallMemo(const CallMemoRecord& record);
    int OnBroadcast(const NoticeTextRecord& record);
    int OnAdsNotice(const NoticeTextRecord& record);
    // The answers to a sent chat text, routed by the number in its tid to the window that sent it.
    int RouteMessageAck(const char* tid);
    int RouteMessageNak(const char* tid);
    // A talk control of conference 0 ("share", "stopshr", "CRsend", ...) for the sender's chat window.
    int OnPeerAvControl(const MeetingControlRecord& record);

    // Brings up (or makes and registers) the user's chat window, hands it the text when one is given and then
    // every text of the user that waited; null when no window could be made. A call window (call true) asks
    // for voice at once, before the texts that waited for it come in.
    CChatDlg* OpenChatWindow(UserRecord* user, const ChatTextNotice* notice, bool call = false);
    CChatDlg* FindChatWindow(std::uint32_t uid) const override;
    std::vector<CChatDlg*> ChatWindows() const override;
    // The chat window of a dialled user, brought up or made with the title "呼叫 %s".
    CChatDlg* OpenCallWindow(UserRecord* user) override;
    // The chat window of a peer that asks for something (a stranger is registered); null for a blacklisted
    // or system uid, or when none could be made.
    CChatDlg* OpenPeerChatWindow(std::uint32_t uid);
    // The window that sends one text to every contact of a user group, brought up or made; null when the
    // user may not send to groups or no window could be made.
    CChatDlg* OpenBroadcastWindow(std::uint32_t groupId);
    // Whether the user may send one message to many; when not, the user is told so.
    bool CheckGroupSendRight();
    // A new chat window under key, set up before it is created, then listed; null (with the user told)
    // when it could not be created.
    CChatDlg* MakeChatWindow(std::uint32_t key, const std::function<void(CChatDlg&)>& setUp);
    // A new chat window opens a step beside the one opened before it, not over it.
    void PlaceNewChatWindow(QWidget& chat);
    // Steps a new window off anchor, on anchor's screen; a hidden anchor leaves it to the window manager.
    static void CascadeFrom(const QWidget& anchor, QWidget& window);

    // The quick-reply settings window, one at a time (QuickReplies() is the open one), and the modal audio
    // mode window, whose choice switches the hub's echo cancellation.
    void OpenQuickReplySettings();
    QWidget* QuickReplies() const { return m_quickReplies; }
    void CloseQuickReplies();
    void OpenAudioSettings(QWidget* parent);

private:
    // A text's sender heads the recent contacts and its link is judged again.
    void TouchSender(std::uint32_t uid);

    CMainDlg& m_main;
    QPointer<QWidget> m_quickReplies;
    // The chat window opened last: the next one opens a step beside it.
    QPointer<QWidget> m_lastChatWindow;
};

// Sends a chat text ("MSG", tid of tidNumber) and stores it at once as a record of the recipient;
// 1 when it was written and stored.
int SendChatText(const char* ignored, std::uint32_t dst, int isHtml, const char* content, std::int32_t tidNumber);
