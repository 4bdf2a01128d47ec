#pragma once

#include "CallWindows.h"
#include "KeyedPtrList.h"
#include "OpenChatWindows.h"
#include "WinTypes.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class CChatDlg;
class CContactTreeHost;
class IChatHost;
class INotifyPopup;
class IPeerServices;
class ISystemNotices;
class IWaitingItems;
class QWidget;
struct CallMemoRecord;
struct ChatMessageRecord;
struct ChatTextNotice;
struct MeetingControlRecord;
struct MeetingRecordHead;
struct NoticeTextRecord;
struct UserRecord;

// The chat windows of the main window and the texts, calls and notices the server hands them: a user's window
// under the uid among the message windows, a group's broadcast window under the group's id. It owns the quick
// reply settings window and where the next chat window opens.
class CChatWindowController final : public ICallWindows, public IOpenChatWindows {
public:
    // What the controller reaches of the main window beyond its lists and neighbours.
    struct Hooks {
        // A sender in no list becomes a stranger; null when none could be added.
        std::function<UserRecord*(std::uint32_t)> addStranger;
        // The recent contacts: the user goes to their front; the user's entry blinks while a text waits, and
        // stops once the window is open.
        std::function<void(std::uint32_t)> recentAdd;
        std::function<void(std::uint32_t)> recentStartFlash;
        std::function<void(const UserRecord*)> recentStopFlash;
        // The user's link (null: unknown user) is judged again.
        std::function<void(UserRecord*)> refreshUserLink;
        // A new chat window: the media routes go out again with it, and it shows the portraits.
        std::function<void()> publishMediaRoutes;
        std::function<void(CChatDlg&, std::uint32_t)> showPeerPortrait;
        // A message box shown once the current handler has returned.
        std::function<void(const QString&, const QString&, UINT)> queueMessageBox;
        // A stored call memo (the record and its number) joins the call page when the page is there.
        std::function<void(const char*, std::uint32_t)> addIncomingCall;
        // The page a broadcast without text points to.
        std::function<void(const QString&)> openBroadcastPage;
        // A talk control of a conference room for the room's window; false when the room has none.
        std::function<bool(const MeetingRecordHead&)> roomControl;
    };

    // contacts: the lists and the tree; windows: the main window's message windows, the chat windows among
    // them; chatHost: what a chat window asks of the main window; window: the main window, which parents the
    // questions and beside which the first chat window opens.
    CChatWindowController(CContactTreeHost& contacts, KeyedPtrList<QWidget>& windows, IChatHost& chatHost,
                          IWaitingItems& waiting, INotifyPopup& popup, IPeerServices& peers, ISystemNotices& notices,
                          QWidget& window, Hooks hooks);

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

    // The quick-reply settings window, one at a time (QuickReplies() is the open one), and the modal audio
    // mode window, whose choice switches the hub's echo cancellation.
    void OpenQuickReplySettings();
    QWidget* QuickReplies() const { return m_quickReplies; }
    void CloseQuickReplies();
    void OpenAudioSettings(QWidget* parent);

private:
    // A text's sender heads the recent contacts and its link is judged again.
    void TouchSender(std::uint32_t uid);

    CContactTreeHost& m_contacts;
    KeyedPtrList<QWidget>& m_windows;
    IChatHost& m_chatHost;
    IWaitingItems& m_waiting;
    INotifyPopup& m_popup;
    IPeerServices& m_peers;
    ISystemNotices& m_notices;
    QWidget& m_window;
    Hooks m_hooks;
    QPointer<QWidget> m_quickReplies;
    // The chat window opened last: the next one opens a step beside it.
    QPointer<QWidget> m_lastChatWindow;
};

// Sends a chat text ("MSG", tid of tidNumber) and stores it at once as a record of the recipient;
// 1 when it was written and stored.
int SendChatText(const char* ignored, std::uint32_t dst, int isHtml, const char* content, std::int32_t tidNumber);
