/*
 * Handles texts, delivery answers, call memos, broadcasts and adverts that arrive for the main
 * window, and opens the chat windows. A text is stored and then goes one of three ways: to the
 * chat window already open, to a new one, or into the waiting queue. OpenChatWindow later drains
 * that queue for a user whose window it makes. Chat windows are found through m_msgWindows, keyed
 * by number. Notices reach a window through SendMessage with a pointer, which works because the
 * call returns only after the window has handled it.
 */
#include "AddChannel.h"
#include "CallController.h"
#include "CallPage.h"
#include "CallRecord.h"
#include "ChatDlg.h"
#include "ChatPictureQueue.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "ContactListController.h"
#include "ContactsArea.h"
#include "EventSound.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "MediaController.h"
#include "MessageBoxes.h"
#include "MessageRequests.h"
#include "PortraitController.h"
#include "Prompter.h"
#include "RecentContactsPanel.h"
#include "UserSettings.h"
#include "WaitingQueue.h"
#include "WebPageController.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcMainMessages, "vorlan.main.messages")

namespace {

constexpr std::uint32_t kCallMemoFolder = 60;
constexpr int POPUP_KIND_ADS = 2;
constexpr int kEventSoundMessage = 2;

// The comparison is exact and case-sensitive, so "TXT" does not count. OnTextMessage stores a text
// of another type and plays the sound for it, but does not show or queue it.
bool IsChatTextType(const char* type)
{
    return std::strcmp(type, "txt") == 0 || std::strcmp(type, "htm") == 0 || std::strcmp(type, "html") == 0;
}

// The number after the tid's first four characters ("msg_" and the owner's zero-padded number).
std::uint32_t TidOwner(const char* tid)
{
    // A tid of four characters or fewer has no number after the prefix and belongs to owner 0.
    if (std::strlen(tid) <= 4)
        return 0;
    // Base 10 is given so that leading zeros are not taken as octal. Reading stops at the first
    // character that is not a digit: "msg_00012345_7" gives 12345.
    return static_cast<std::uint32_t>(std::strtoul(tid + 4, nullptr, 10));
}

// The pictures a received text names, until its chat window shows it.
ReceivedPictureList ReceivedPicturesOf(const ChatMessageRecord& record)
{
    ReceivedPictureList list;
    // The count comes from the record and is used as an index bound below, so it is forced into
    // the range of the arrays: -1 becomes 0, and anything above kMaxPictures becomes kMaxPictures.
    list.count = std::clamp(record.pictureCount, 0, ReceivedPictureList::kMaxPictures);
    for (int i = 0; i < list.count; ++i) {
        // strnlen stops at the end of the field, so a name that fills it completely, with no
        // terminator, is still read within bounds.
        list.names[i] = std::string(record.pictureName[i], strnlen(record.pictureName[i], sizeof record.pictureName[i]));
        list.positions[i] = record.picturePos[i];
    }
    return list;
}

} // namespace

// Returns 1 only when the text was both sent and stored. A 0 can therefore also mean that it went
// out but could not be saved. The message stored is the one SendTextMessage left in the buffer,
// not the bare content.
int SendChatText(const char*, std::uint32_t dst, int isHtml, const char* content, std::int32_t tidNumber)
{
    std::vector<char> msg(TEXT_MESSAGE_BUFFER_SIZE);
    if (SendTextMessage(dst, isHtml, content, tidNumber, msg.data(), msg.size(), 0) != 1)
        return 0;
    return SaveMessageRecord(g_dwLoginUid, dst, msg.data()) != 0 ? 1 : 0;
}

CChatDlg* CMainDlg::FindChatWindow(std::uint32_t uid) const
{
    // The list can also hold windows that are not chats; the cast turns those, and a missing
    // entry, into null.
    return qobject_cast<CChatDlg*>(KeyedListFind(&m_msgWindows, uid));
}

CChatDlg* CMainDlg::OpenCallWindow(UserRecord* user)
{
    return OpenChatWindow(user, nullptr, true);
}

// Returns 0 only for a blacklisted sender and 1 in every other case, including texts that are
// stored but not shown. Senders numbered below kFirstUserUid are passed on as system messages
// before the blacklist is looked at.
int CMainDlg::OnTextMessage(const ChatMessageRecord& record)
{
    if (record.src < kFirstUserUid) {
        OnSystemMessage(record);
        return 1;
    }
    // A blacklisted sender's text leaves no trace: nothing is stored, shown or queued.
    if (FindUserInList(&m_listBlack, record.src))
        return 0;
    SaveMessageRecord(g_dwLoginUid, record.src, record.message);
    PlayEventSound(kEventSoundMessage);
    if (!IsChatTextType(record.type))
        return 1;

    ChatTextNotice notice{};
    ExpandUserGroup(record.src);
    // The serial ties the text to its pictures: KeepReceivedPictures files them under the same
    // number that the notice carries.
    FillChatTextNotice(notice, record.timenow, record.content, m_pPeers->NextSerial());
    const ReceivedPictureList pictures = ReceivedPicturesOf(record);
    KeepReceivedPictures(record.src, notice.serial, pictures);

    if (CChatDlg* chat = FindChatWindow(record.src)) {
        // The notice is a local variable, so the message must be sent and not posted; a posted one
        // would be handled after the notice is gone.
        SendMessage(chat->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_TEXT, reinterpret_cast<LPARAM>(&notice));
        QApplication::alert(chat);
        TouchSender(record.src);
        return 1;
    }
    // Reached only when no chat window is open, since the branch above returns first.
    FetchReceivedPictures(g_dwLoginUid, record.src, pictures);

    UserRecord* user = FindContactOrStranger(record.src);
    if (!user) {
        // A sender in no list becomes an unknown user whose details are asked for.
        user = m_contactLists->FindOrAddStranger(record.src);
        MainRequests().SendInfoRequest(record.src, kInfoRequestNew);
    }
    // The sender's record exists from here on, so its link can be judged.
    TouchSender(record.src);

    if (g_Settings.bAutoPopupMessage) {
        OpenChatWindow(user, &notice);
        return 1;
    }
    auto item = std::make_unique<WaitingItem>();
    item->kind = WAITING_KIND_USER_TEXT;
    item->uid = record.src;
    // The serial travels with the queued text, so the notice rebuilt in OpenChatWindow carries the
    // number under which the pictures were kept.
    item->value = notice.serial;
    // The time field is copied at its full width, whatever it holds, so that the content starts at
    // a fixed offset, sizeof notice.timenow.
    std::string text(notice.timenow, sizeof notice.timenow);
    text += notice.content;
    SetRecordText(item->text, text);
    m_waiting->Queue(std::move(item));
    if (m_contactsArea->RecentContactsPanel())
        m_contactsArea->RecentContactsPanel()->StartFlash(record.src);
    return 1;
}

// Returns 0 only for a null or empty tid. An answer for a window that has since closed still
// counts as handled.
int CMainDlg::RouteMessageAck(const char* tid)
{
    if (!tid || !*tid)
        return 0;
    const std::uint32_t owner = TidOwner(tid);
    if (CChatDlg* chat = FindChatWindow(owner)) {
        if (owner >= kFirstUserUid)
            chat->OnMessageAck(tid);
        else
            chat->OnSendDone(tid);
    }
    // This does not depend on an open window: the user moves into the recent contacts even if the
    // chat was closed before the answer came.
    if (std::strncmp(tid, "msg", 3) == 0 && owner > kFirstUserUid)
        m_contactsArea->RecentAddUser(owner);
    return 1;
}

void CMainDlg::TouchSender(std::uint32_t uid)
{
    m_contactsArea->RecentAddUser(uid);
    RefreshUserLink(FindUser(uid));
}

// The counterpart of RouteMessageAck for failed sends. Only windows of real users are told; a
// failure for a lower number is accepted and goes no further.
int CMainDlg::RouteMessageNak(const char* tid)
{
    if (!tid || !*tid)
        return 0;
    const std::uint32_t owner = TidOwner(tid);
    CChatDlg* chat = FindChatWindow(owner);
    if (chat && owner >= kFirstUserUid)
        chat->OnSendFailed(tid);
    return 1;
}

// Returns null for a null user or when the window cannot be created. A notice is a text to show at
// once, and call makes the window ask for audio as well.
CChatDlg* CMainDlg::OpenChatWindow(UserRecord* user, const ChatTextNotice* notice, bool call)
{
    if (!user)
        return nullptr;
    const std::uint32_t uid = user->uid;
    if (m_contactsArea->RecentContactsPanel())
        m_contactsArea->RecentContactsPanel()->StopFlash(user);
    CChatDlg* chat = FindChatWindow(uid);
    if (chat) {
        chat->RestartShowTimer();
        if (call)
            chat->RequestAudio();
        // The waiting queue is not drained on this path. While a window is open, OnTextMessage
        // hands texts straight to it instead of queuing them.
        if (!notice || call)
            return chat;
        SendMessage(chat->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_TEXT, reinterpret_cast<LPARAM>(notice));
    } else {
        // The peer is set through the callback, before the window is created, so creation can
        // already use it. The window keeps the pointer, not a copy of the record.
        chat = MakeChatWindow(uid, [user](CChatDlg& made) { made.m_pPeer = user; });
        if (!chat)
            return nullptr;
        m_media->PublishMediaRoutes();
        PlaceNewChatWindow(*chat);
        const QString name = GbkToQString(GetUserDisplayName(user));
        chat->setWindowTitle(call ? QStringLiteral("呼叫 %1").arg(name) : QStringLiteral("与 %1 交谈中").arg(name));
        m_portraits->ShowPeerPortrait(*chat, uid);
        if (call)
            chat->RequestAudio();
        if (notice)
            SendMessage(chat->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_TEXT, reinterpret_cast<LPARAM>(notice));
    }

    // Texts that waited for this window come in the order they arrived.
    while (const WaitingItem* item = m_waiting->Take(uid, 0)) {
        ChatTextNotice waited{};
        FillChatTextNoticeFromText(waited, item->text, item->value);
        SendMessage(chat->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_TEXT, reinterpret_cast<LPARAM>(&waited));
    }
    // Nothing of this user waits any more: its tree item shows the presence again, and so does the
    // tray at once when nothing else waits.
    ApplyUserStatus(*user);
    m_waiting->EndBlinkingWhenNothingWaits();
    return chat;
}

// Until Create succeeds the unique_ptr owns the window, so a failure destroys it, queues a message
// box and returns null. setUp runs before Create, so whatever the window needs while being created
// belongs there.
CChatDlg* CMainDlg::MakeChatWindow(std::uint32_t key, const std::function<void(CChatDlg&)>& setUp)
{
    auto chat = std::make_unique<CChatDlg>();
    chat->m_nAddr = key;
    setUp(*chat);
    chat->SetMainWnd(&m_chatHost);
    if (!chat->Create()) {
        QueueMessageBox(QStringLiteral("Create Window ERROR!"), AppTitle(), MB_OK);
        return nullptr;
    }
    // From here the window deletes itself when it closes.
    CChatDlg* made = chat.release();
    // Registered only once it has been created, so a lookup by key during Create does not find a
    // half-made window.
    KeyedListAdd(&m_msgWindows, key, static_cast<QWidget*>(made), kKeyedKindChat);
    return made;
}

void CMainDlg::PlaceNewChatWindow(QWidget& chat)
{
    // The first one steps off the main window: left to the window manager, every program's first chat
    // lands at the same place, right over another program's.
    const QWidget* anchor = m_lastChatWindow && m_lastChatWindow->isVisible() ? m_lastChatWindow.data() : this;
    // Must come after the anchor is chosen; otherwise the new window would be placed relative to
    // itself.
    m_lastChatWindow = &chat;
    CascadeFrom(*anchor, chat);
}

void CMainDlg::CascadeFrom(const QWidget& anchor, QWidget& window)
{
    const QScreen* screen = anchor.screen();
    // With a hidden anchor or no screen there is nothing to step off from, and the window is not
    // moved.
    if (anchor.isVisible() && screen)
        window.move(CascadedWindowPos(anchor.geometry(), window.size(), screen->availableGeometry()));
}

int CMainDlg::OnCallMemo(const CallMemoRecord& record)
{
    if (FindUserInList(&m_listBlack, record.src))
        return 0;
    // Memos are stored under one fixed folder number and not under the caller's uid. A result of 0
    // means that nothing was stored, so the call page, which needs the number, gets no entry,
    // while the popup still appears.
    const std::uint32_t number = SaveMessageRecord(g_dwLoginUid, kCallMemoFolder, record.message);
    if (number != 0 && m_calls->Page() && IsListedCallType(RecordText(record.type)))
        m_calls->Page()->AddIncomingCall(record.message, number);
    // Unlike OnTextMessage, this adds no stranger for an unknown caller; the popup shows the bare
    // number instead, such as "12345".
    const UserRecord* known = FindContactOrStranger(record.src);
    const QString caller = known ? GbkToQString(GetUserDisplayName(known)) : QString::number(record.src);
    m_pPopup->Hide();
    m_pPopup->Show({POPUP_KIND_CALL, QStringLiteral("呼叫提示"),
                    QStringLiteral("来自%1:\n\n主题:%2").arg(caller, GbkToQString(RecordText(record.subject))),
                    GbkToQString(RecordText(record.message))},
                   true);
    return 1;
}

int CMainDlg::OnBroadcast(const NoticeTextRecord& record)
{
    if (record.content[0] == '\0') {
        // A broadcast without text points to a page; only web addresses are ever loaded (CAddChannel), and
        // one too long for the page is refused rather than cut into another address.
        char address[CMD_MSG_VALUE_BUFFER_SIZE] = {};
        CommandMessageGetField(record.message, "url", address, sizeof address);
        if (std::strlen(address) > static_cast<std::size_t>(CAddChannel::kMaxAddressLength)) {
            qCWarning(lcMainMessages) << "broadcast page address of" << std::strlen(address) << "bytes refused";
            return 1;
        }
        m_webPages->OpenBroadcastInfo(GbkToQString(address));
        return 1;
    }
    QueueSystemNotice(record.message, record.content);
    return 1;
}

int CMainDlg::OnAdsNotice(const NoticeTextRecord& record)
{
    auto item = std::make_unique<WaitingItem>();
    item->kind = WAITING_KIND_ADS;
    // An advert has no sender to be filed under, so a running counter stands in: at 7 this one
    // takes 7 and the next takes 8.
    item->uid = m_nNoticeCounter++;
    SetRecordText(item->text, RecordText(record.message));
    m_waiting->Queue(std::move(item));
    m_pPopup->Hide();
    m_pPopup->Show({POPUP_KIND_ADS, QStringLiteral("系统消息"), QStringLiteral("广告"), {}}, true);
    return 1;
}

void CMainDlg::ForgetSideWindow(std::uint32_t key)
{
    KeyedListRemove(&m_msgWindows, key);
}
