/*
 * Turns the chat texts, call memos, broadcasts and answers that the server sends into stored
 * records, popups, waiting items and chat windows. Windows made here are listed by MakeChatWindow
 * in the keyed list shared with the main window, where FindChatWindow looks up a user's uid or a
 * group's id alike. An arriving text goes straight to an open window; without one it either opens
 * a window or is queued, and OpenChatWindow drains that queue when it makes the window. The serial
 * given to a text on arrival ties it to its pictures along both ways.
 */
#include "ChatWindowController.h"

#include "AddChannel.h"
#include "AudioModeDlg.h"
#include "CallRecord.h"
#include "ChatBroadcast.h"
#include "ChatDlg.h"
#include "ChatHost.h"
#include "ChatOutbox.h"
#include "ChatPictureQueue.h"
#include "ChatTalk.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "ContactTreeHost.h"
#include "EventSound.h"
#include "MainRequests.h"
#include "MainWindowEffects.h"
#include "MessageBoxes.h"
#include "MessageRequests.h"
#include "NeighbourServices.h"
#include "Prompter.h"
#include "QuickReplyDlg.h"
#include "ServerEvents.h"
#include "SystemNotices.h"
#include "UserSettings.h"
#include "WaitingItem.h"
#include "WaitingItems.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcMainMessages, "vorlan.main.messages")
Q_LOGGING_CATEGORY(lcMainTalks, "vorlan.main.talks")
Q_LOGGING_CATEGORY(lcMainReplies, "vorlan.main.replies")

namespace {

constexpr std::uint32_t kCallMemoFolder = 60;
constexpr int POPUP_KIND_ADS = 2;
constexpr int kEventSoundMessage = 2;

bool IsChatTextType(const char* type)
{
    return std::strcmp(type, "txt") == 0 || std::strcmp(type, "htm") == 0 || std::strcmp(type, "html") == 0;
}

// The number after the tid's first four characters ("msg_" and the owner's zero-padded number).
std::uint32_t TidOwner(const char* tid)
{
    if (std::strlen(tid) <= 4)
        return 0;
    // "msg_0012345" is read from its fifth character and gives 12345. Base 10 is stated because
    // base 0 would take the leading zeros as octal. The number ends at the first character that is
    // not a digit, so whatever follows it is ignored.
    return static_cast<std::uint32_t>(std::strtoul(tid + 4, nullptr, 10));
}

// The pictures a received text names, until its chat window shows it.
ReceivedPictureList ReceivedPicturesOf(const ChatMessageRecord& record)
{
    ReceivedPictureList list;
    // The count comes with the message and drives the loop over fixed arrays, so a negative one
    // becomes 0 and one that is too large becomes kMaxPictures.
    list.count = std::clamp(record.pictureCount, 0, ReceivedPictureList::kMaxPictures);
    for (int i = 0; i < list.count; ++i) {
        // A name that fills its whole array has no terminator, so the length is bounded by the
        // array's size.
        list.names[i] = std::string(record.pictureName[i], strnlen(record.pictureName[i], sizeof record.pictureName[i]));
        list.positions[i] = record.picturePos[i];
    }
    return list;
}

} // namespace

int SendChatText(const char*, std::uint32_t dst, int isHtml, const char* content, std::int32_t tidNumber)
{
    // SendTextMessage leaves the message in this buffer and the same bytes are then stored, so the
    // record matches what was written. A failed send stores nothing. The result 0 also covers a
    // text that was written but could not be stored, so it does not prove that nothing went out.
    std::vector<char> msg(TEXT_MESSAGE_BUFFER_SIZE);
    if (SendTextMessage(dst, isHtml, content, tidNumber, msg.data(), msg.size(), 0) != 1)
        return 0;
    return SaveMessageRecord(g_dwLoginUid, dst, msg.data()) != 0 ? 1 : 0;
}

CChatWindowController::CChatWindowController(CContactTreeHost& contacts, KeyedPtrList<QWidget>& windows,
                                             IChatHost& chatHost, IWaitingItems& waiting, INotifyPopup& popup,
                                             IPeerServices& peers, ISystemNotices& notices, QWidget& window,
                                             Hooks hooks)
    : m_contacts(contacts), m_windows(windows), m_chatHost(chatHost), m_waiting(waiting), m_popup(popup),
      m_peers(peers), m_notices(notices), m_window(window), m_hooks(std::move(hooks))
{
}

CChatDlg* CChatWindowController::FindChatWindow(std::uint32_t uid) const
{
    // The list holds other message windows too. qobject_cast gives null for a window of another
    // class as well as for a null pointer, so callers need just one check.
    return qobject_cast<CChatDlg*>(KeyedListFind(&m_windows, uid));
}

std::vector<CChatDlg*> CChatWindowController::ChatWindows() const
{
    std::vector<CChatDlg*> chats;
    for (const auto& entry : m_windows) {
        if (auto* chat = entry.kind == kKeyedKindChat ? qobject_cast<CChatDlg*>(entry.window) : nullptr)
            chats.push_back(chat);
    }
    return chats;
}

CChatDlg* CChatWindowController::OpenCallWindow(UserRecord* user)
{
    return OpenChatWindow(user, nullptr, true);
}

int CChatWindowController::OnTextMessage(const ChatMessageRecord& record)
{
    // Numbers below kFirstUserUid are not users: their texts become system notices and skip the
    // blacklist, the message record and the sound.
    if (record.src < kFirstUserUid) {
        m_notices.QueueSystemNotice(record.message, record.content);
        return 1;
    }
    // A blacklisted sender's text leaves no trace: nothing is stored, shown or queued.
    if (FindUserInList(&m_contacts.m_listBlack, record.src))
        return 0;
    // Storing and the sound come before the type check, so a message of a type the chat window
    // cannot show still leaves a record and is heard.
    SaveMessageRecord(g_dwLoginUid, record.src, record.message);
    PlayEventSound(kEventSoundMessage);
    if (!IsChatTextType(record.type))
        return 1;

    ChatTextNotice notice{};
    m_contacts.ExpandUserGroup(record.src);
    FillChatTextNotice(notice, record.timenow, record.content, m_peers.NextSerial());
    const ReceivedPictureList pictures = ReceivedPicturesOf(record);
    // The pictures are kept under sender and serial before the notice is handed on, because the
    // window or the waiting item is given nothing but the serial to refer to them.
    KeepReceivedPictures(record.src, notice.serial, pictures);

    if (CChatDlg* chat = FindChatWindow(record.src)) {
        chat->OnPeerText(notice);
        QApplication::alert(chat);
        TouchSender(record.src);
        return 1;
    }
    FetchReceivedPictures(g_dwLoginUid, record.src, pictures);

    UserRecord* user = m_contacts.FindContactOrStranger(record.src);
    if (!user) {
        // A sender in no list becomes an unknown user whose details are asked for.
        user = m_hooks.addStranger(record.src);
        MainRequests().SendInfoRequest(record.src, kInfoRequestNew);
    }
    // The sender's record exists from here on, so its link can be judged.
    TouchSender(record.src);

    // With automatic popup the text opens its window now. Otherwise it waits as an item, and the
    // sender's recent entry blinks until OpenChatWindow stops it.
    if (g_Settings.bAutoPopupMessage) {
        OpenChatWindow(user, &notice);
        return 1;
    }
    auto item = std::make_unique<WaitingItem>();
    item->kind = WAITING_KIND_USER_TEXT;
    item->uid = record.src;
    item->value = notice.serial;
    // The time is copied at the full width of its array, so the content starts at the same offset
    // however long the time text is. OpenChatWindow refills a notice from this joined text.
    std::string text(notice.timenow, sizeof notice.timenow);
    text += notice.content;
    SetRecordText(item->text, text);
    m_waiting.Queue(std::move(item));
    m_hooks.recentStartFlash(record.src);
    return 1;
}

int CChatWindowController::RouteMessageAck(const char* tid)
{
    if (!tid || !*tid)
        return 0;
    const std::uint32_t owner = TidOwner(tid);
    if (CChatDlg* chat = FindChatWindow(owner)) {
        // A broadcast window is listed under its group id, which lies below the user uids. Its
        // outbox is told of the answer without the tid, while a user's outbox gets the tid to
        // match the answer to one text.
        if (owner >= kFirstUserUid)
            chat->Outbox().OnAck(tid);
        else
            chat->Outbox().OnGroupAck();
    }
    // This runs whether or not a window is open, so a recipient moves to the front of the recent
    // contacts even after the chat was closed. The result 1 says that there was a tid, not that a
    // window took the answer.
    if (std::strncmp(tid, "msg", 3) == 0 && owner > kFirstUserUid)
        m_hooks.recentAdd(owner);
    return 1;
}

void CChatWindowController::TouchSender(std::uint32_t uid)
{
    m_hooks.recentAdd(uid);
    m_hooks.refreshUserLink(m_contacts.FindUser(uid));
}

int CChatWindowController::RouteMessageNak(const char* tid)
{
    if (!tid || !*tid)
        return 0;
    const std::uint32_t owner = TidOwner(tid);
    CChatDlg* chat = FindChatWindow(owner);
    // Only a user's window hears of a refusal; for a group id or a closed window the answer ends
    // here, still with 1.
    if (chat && owner >= kFirstUserUid)
        chat->Outbox().OnRefused(tid);
    return 1;
}

CChatDlg* CChatWindowController::OpenChatWindow(UserRecord* user, const ChatTextNotice* notice, bool call)
{
    if (!user)
        return nullptr;
    const std::uint32_t uid = user->uid;
    m_hooks.recentStopFlash(user);
    CChatDlg* chat = FindChatWindow(uid);
    if (chat) {
        chat->RestartShowTimer();
        if (call)
            chat->Talk().RequestAudio();
        // While a window is open OnTextMessage hands texts straight to it, so bringing it up
        // without a new text needs no pass over the waiting items.
        if (!notice || call)
            return chat;
        chat->OnPeerText(*notice);
    } else {
        // The peer is set inside the callback because MakeChatWindow runs it before Create(), so
        // the window already knows its user while it is being created.
        chat = MakeChatWindow(uid, [user](CChatDlg& made) { made.m_pPeer = user; });
        if (!chat)
            return nullptr;
        // The routes go out only after MakeChatWindow has listed the window, so code that walks
        // the list for them meets the new window too.
        m_hooks.publishMediaRoutes();
        PlaceNewChatWindow(*chat);
        const QString name = GbkToQString(GetUserDisplayName(user));
        chat->setWindowTitle(call ? QStringLiteral("呼叫 %1").arg(name) : QStringLiteral("与 %1 交谈中").arg(name));
        m_hooks.showPeerPortrait(*chat, uid);
        if (call)
            chat->Talk().RequestAudio();
        if (notice)
            chat->OnPeerText(*notice);
    }

    // Texts that waited for this window come in the order they arrived.
    while (const WaitingItem* item = m_waiting.Take(uid, 0)) {
        ChatTextNotice waited{};
        // The item's value is the serial from the text's arrival, so the refilled notice refers to
        // the pictures kept under it. The loop ends when Take has no more items of kind 0 for this
        // uid.
        FillChatTextNoticeFromText(waited, item->text, item->value);
        chat->OnPeerText(waited);
    }
    // Nothing of this user waits any more: its tree item shows the presence again, and so does the
    // tray at once when nothing else waits.
    m_contacts.ApplyUserStatus(*user);
    m_waiting.EndBlinkingWhenNothingWaits();
    return chat;
}

CChatDlg* CChatWindowController::MakeChatWindow(std::uint32_t key, const std::function<void(CChatDlg&)>& setUp)
{
    // Until release() the pointer owns the window, so a failed Create() frees it on return and
    // leaves nothing in the list.
    auto chat = std::make_unique<CChatDlg>();
    chat->m_nAddr = key;
    setUp(*chat);
    chat->SetMainWnd(&m_chatHost);
    if (!chat->Create()) {
        m_hooks.queueMessageBox(QStringLiteral("Create Window ERROR!"), AppTitle(), MB_OK);
        return nullptr;
    }
    // From here the window deletes itself when it closes.
    CChatDlg* made = chat.release();
    KeyedListAdd(&m_windows, key, static_cast<QWidget*>(made), kKeyedKindChat);
    return made;
}

void CChatWindowController::PlaceNewChatWindow(QWidget& chat)
{
    // The first one steps off the main window: left to the window manager, every program's first chat
    // lands at the same place, right over another program's.
    const QWidget* anchor = m_lastChatWindow && m_lastChatWindow->isVisible() ? m_lastChatWindow.data() : &m_window;
    // The anchor is chosen before this assignment; afterwards the test would look at the new
    // window itself. The QPointer turns null when the previous window is deleted, and a hidden one
    // does not count either, so both cases fall back to the main window.
    m_lastChatWindow = &chat;
    CascadeFrom(*anchor, chat);
}

int CChatWindowController::OnCallMemo(const CallMemoRecord& record)
{
    if (FindUserInList(&m_contacts.m_listBlack, record.src))
        return 0;
    // The number 0 means that the memo was not stored. It then stays off the call page, which
    // needs the number, but the popup still tells the user of the call.
    const std::uint32_t number = SaveMessageRecord(g_dwLoginUid, kCallMemoFolder, record.message);
    if (number != 0 && IsListedCallType(RecordText(record.type)))
        m_hooks.addIncomingCall(record.message, number);
    // Unlike the sender of a text, an unknown caller is not added as a stranger; the popup shows
    // the bare uid instead of a name.
    const UserRecord* known = m_contacts.FindContactOrStranger(record.src);
    const QString caller = known ? GbkToQString(GetUserDisplayName(known)) : QString::number(record.src);
    m_popup.Hide();
    m_popup.Show({POPUP_KIND_CALL, QStringLiteral("呼叫提示"),
                  QStringLiteral("来自%1:\n\n主题:%2").arg(caller, GbkToQString(RecordText(record.subject))),
                  GbkToQString(RecordText(record.message))},
                 true);
    return 1;
}

int CChatWindowController::OnBroadcast(const NoticeTextRecord& record)
{
    if (record.content[0] == '\0') {
        // A broadcast without text points to a page; only web addresses are ever loaded (CAddChannel), and
        // one too long for the page is refused rather than cut into another address.
        char address[CMD_MSG_VALUE_BUFFER_SIZE] = {};
        CommandMessageGetField(record.message, "url", address, sizeof address);
        // The field is cut to fit the buffer, so an address that is too long shows up here only
        // while CMD_MSG_VALUE_BUFFER_SIZE is at least kMaxAddressLength + 2. Keep that in mind
        // when changing either size.
        if (std::strlen(address) > static_cast<std::size_t>(CAddChannel::kMaxAddressLength)) {
            qCWarning(lcMainMessages) << "broadcast page address of" << std::strlen(address) << "bytes refused";
            return 1;
        }
        m_hooks.openBroadcastPage(GbkToQString(address));
        return 1;
    }
    m_notices.QueueSystemNotice(record.message, record.content);
    return 1;
}

int CChatWindowController::OnAdsNotice(const NoticeTextRecord& record)
{
    auto item = std::make_unique<WaitingItem>();
    item->kind = WAITING_KIND_ADS;
    // An ad has no user to wait for, so it is queued under a notice key of its own. The popup
    // shows just a heading, and the message itself stays in the item.
    item->uid = m_notices.NextNoticeKey();
    SetRecordText(item->text, RecordText(record.message));
    m_waiting.Queue(std::move(item));
    m_popup.Hide();
    m_popup.Show({POPUP_KIND_ADS, QStringLiteral("系统消息"), QStringLiteral("广告"), {}}, true);
    return 1;
}

bool CChatWindowController::CheckGroupSendRight()
{
    if (m_contacts.m_ownUser.isGSM)
        return true;
    Prompter().MessageBox(&m_window,
                          QStringLiteral("对不起, 您没有开通群发消息的权限, 如果您需要开通此权限,\r\n"
                                         "请与您的服务提供商或所属的客户服务部联系!"),
                          QStringLiteral("群发消息权限"), MB_OK | MB_ICONINFORMATION);
    return false;
}

CChatDlg* CChatWindowController::OpenBroadcastWindow(std::uint32_t groupId)
{
    // The right is checked before the lookup, so without it even a broadcast window that is
    // already open is not brought up.
    if (!CheckGroupSendRight())
        return nullptr;
    if (CChatDlg* chat = FindChatWindow(groupId)) {
        chat->RestartShowTimer();
        return chat;
    }
    const UserRecord* group = m_contacts.FindGroupRecord(groupId);
    const QString caption = group ? QStringLiteral("向 %1 组发送消息").arg(GbkToQString(RecordText(group->nick)))
                                  : QStringLiteral("向组发送消息");
    // Capturing the caption by reference is fine because MakeChatWindow calls the callback before
    // it returns and does not keep it. A group without a record still gets a window, with the
    // general caption.
    CChatDlg* chat = MakeChatWindow(groupId, [groupId, &caption](CChatDlg& made) {
        made.m_nBroadcast = 1;
        made.Broadcast().SetGroup(groupId);
        made.SetBroadcastHeader(caption);
    });
    if (!chat)
        return nullptr;
    PlaceNewChatWindow(*chat);
    chat->setWindowTitle(caption);
    return chat;
}

CChatDlg* CChatWindowController::OpenPeerChatWindow(std::uint32_t uid)
{
    if (uid < kFirstUserUid || FindUserInList(&m_contacts.m_listBlack, uid)) {
        qCInfo(lcMainTalks) << "no chat window for" << uid;
        return nullptr;
    }
    UserRecord* user = m_contacts.FindContactOrStranger(uid);
    if (!user) {
        user = m_hooks.addStranger(uid);
        MainRequests().SendInfoRequest(uid, kInfoRequestNew);
    }
    // No text is passed, so an open window is just brought up, while a new one also takes the
    // texts that waited for this peer. The stranger hook may give null, which ends here as no
    // window.
    return user ? OpenChatWindow(user, nullptr) : nullptr;
}

int CChatWindowController::OnPeerAvControl(const MeetingControlRecord& record)
{
    // A nonzero mtid names a conference room. Its control counts as handled even when no room
    // window takes it, and it must not fall through, or it would open a private chat with the
    // sender.
    if (record.head.mtid != 0) {
        if (!m_hooks.roomControl(record.head))
            qCInfo(lcMainTalks) << "control for room" << record.head.mtid << "without a window; dropped";
        return 1;
    }
    CChatDlg* chat = OpenPeerChatWindow(record.src);
    if (!chat)
        return 0;
    chat->Talk().OnPeerShareRequest(record.src, record.subcmd, record.object, record.isRequest, record.resultYes);
    return 1;
}

void CChatWindowController::OpenQuickReplySettings()
{
    // The QPointer clears itself when the window is deleted, so a closed window reads as null here
    // and a new one is made.
    if (m_quickReplies) {
        m_quickReplies->showNormal();
        m_quickReplies->raise();
        m_quickReplies->activateWindow();
        return;
    }
    // A top-level window of its own, like the chat windows: it deletes itself once closed.
    auto* window = new CQuickReplyDlg(nullptr);
    m_quickReplies = window;
    window->show();
}

void CChatWindowController::CloseQuickReplies()
{
    // Deleting null does nothing, so this may be called with no window open or twice in a row.
    delete m_quickReplies.data();
}

void CChatWindowController::OpenAudioSettings(QWidget* parent)
{
    CAudioModeDlg dialog(g_ClientSettings.bEchoCancel, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The choice takes effect for the running program even if it cannot be stored: a missing login
    // or a failed write is only logged, and the hub is switched afterwards in either case.
    // Cancelling the dialog changes nothing.
    g_ClientSettings.bEchoCancel = dialog.Mode();
    if (g_dwLoginUid == 0 || !SetBoolParam(g_dwLoginUid, "audio_set_AEC", dialog.Mode()))
        qCWarning(lcMainReplies) << "the audio mode was not stored";
    m_peers.SetEchoCancel(dialog.Mode() != 0);
}
