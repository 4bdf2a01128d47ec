/*
 * Opens and keeps track of the notice windows, offers the history backup, and takes in system
 * notices. Notice viewers and SMS windows get a key from the message windows and are listed there,
 * while friend notices stay in a list here by uid and the record window in a single guarded
 * pointer. A system notice takes one path: its text is stamped with the time, queued as a waiting
 * item, announced by the popup and saved as a record. Closing windows report back through the
 * Forget methods, so the controller must be alive while they do.
 */
#include "NoticeController.h"

#include "AddFriendNoticeDlg.h"
#include "AppFolder.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "HistoryBackupDlg.h"
#include "MainWindowEffects.h"
#include "MessageRecords.h"
#include "MessageWindows.h"
#include "NoticeRecordDlg.h"
#include "ServerEvents.h"
#include "SmsRecvDlg.h"
#include "SystemNoticeDlg.h"
#include "UserLists.h"
#include "UserSettings.h"
#include "WaitingItem.h"
#include "WaitingItems.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string_view>

Q_LOGGING_CATEGORY(lcNotices, "vorlan.main.notices")
Q_LOGGING_CATEGORY(lcHistory, "vorlan.main.history")

namespace {

// showNormal comes first because it shows a hidden or minimised window, and activateWindow has no
// effect on one that is not visible.
void Raise(QWidget& window)
{
    window.showNormal();
    window.raise();
    window.activateWindow();
}

// Null entries are skipped, so the result can be shorter than the list; the order stays.
std::vector<HistoryPartner> PartnersOf(const UserList& list)
{
    std::vector<HistoryPartner> partners;
    for (const auto& user : list) {
        if (user)
            partners.push_back({user->uid, GetUserDisplayName(user.get())});
    }
    return partners;
}

} // namespace

// The lists, windows, queue and popup are held by reference and must outlive the controller. An
// empty mainGone counts as "not gone".
CNoticeController::CNoticeController(const CUserLists& users, IMessageWindows& windows, IWaitingItems& waiting,
                                     INotifyPopup& popup, std::function<bool()> mainGone,
                                     FriendNoticeHooks friendNotices)
    : m_users(users), m_msgWindows(windows), m_waiting(waiting), m_popup(popup), m_mainGone(std::move(mainGone)),
      m_friendNotices(std::move(friendNotices))
{
}

CNoticeController::~CNoticeController()
{
    CloseNoticeList();
}

// Deletes at once instead of closing. The window's destructor calls ForgetNoticeRecordWindow,
// which clears the pointer; with no window open this deletes null and does nothing.
void CNoticeController::CloseNoticeList()
{
    delete m_noticeList.data();
}

void CNoticeController::ForgetNoticeWindow(std::uint32_t uid)
{
    KeyedListRemove(&m_windows, uid);
}

// The comparison keeps a window that is no longer the current one from clearing the pointer to its
// successor.
void CNoticeController::ForgetNoticeRecordWindow(CNoticeRecordDlg* window)
{
    if (m_noticeList == window)
        m_noticeList = nullptr;
}

// The viewer enters the message window list only after CreateModeless has succeeded, so a failed
// one can be deleted here without leaving an entry behind.
CSystemNoticeDlg* CNoticeController::MakeNoticeViewer()
{
    // The key is used up also when the window cannot be made.
    const std::uint32_t key = m_msgWindows.TakeMessageKey(MessageKeyRange::NoticeViewer);
    auto* viewer = new CSystemNoticeDlg;
    viewer->SetSource(&m_msgWindows, m_msgWindows.MessageListHolder());
    if (!viewer->CreateModeless()) {
        qCWarning(lcNotices) << "Create Window ERROR!";
        delete viewer;
        return nullptr;
    }
    viewer->SetKey(key);
    m_msgWindows.ListMessageWindow(key, *viewer);
    Raise(*viewer);
    return viewer;
}

// The viewer is returned even when the message lacks its time or content; it then stays open and
// empty. Null means just that no window could be made.
CSystemNoticeDlg* CNoticeController::OpenNoticeRecord(const char* message)
{
    CSystemNoticeDlg* viewer = MakeNoticeViewer();
    if (viewer)
        viewer->ShowRecord(message);
    return viewer;
}

CSystemNoticeDlg* CNoticeController::OpenNoticeText(const char* timeText, const char* content)
{
    CSystemNoticeDlg* viewer = MakeNoticeViewer();
    if (viewer)
        viewer->ShowNotice(timeText, content);
    return viewer;
}

// A null item still gives a listed and raised window, only with no message put into it.
CSmsRecvDlg* CNoticeController::OpenSmsRecvWindow(const WaitingItem* item)
{
    const std::uint32_t key = m_msgWindows.TakeMessageKey(MessageKeyRange::ReceivedSms);
    auto* window = new CSmsRecvDlg;
    window->SetSideWindows(&m_msgWindows, m_msgWindows.MessageListHolder());
    window->SetKey(key);
    m_msgWindows.ListMessageWindow(key, *window);
    if (item)
        window->ShowMessage(item->text);
    Raise(*window);
    return window;
}

// A window that is already open is raised as it is, without reading the store again. A new one is
// given the controller before it is shown, since its double clicks and its closing report go
// there.
CNoticeRecordDlg* CNoticeController::OpenNoticeList()
{
    if (m_noticeList) {
        Raise(*m_noticeList);
        return m_noticeList;
    }
    auto* window = new CNoticeRecordDlg;
    window->SetNotices(this);
    m_noticeList = window;
    window->Create();
    Raise(*window);
    return window;
}

CNoticeRecordDlg* CNoticeController::NoticeListWindow() const
{
    return m_noticeList;
}

// The cast turns a missing entry, or a window of another class under this uid, into null.
CAddFriendNoticeDlg* CNoticeController::FindAddFriendNotice(std::uint32_t uid) const
{
    return qobject_cast<CAddFriendNoticeDlg*>(KeyedListFind(&m_windows, uid));
}

// ForgetNoticeWindow removes by uid alone, so the older window has to be closed before the new one
// is added under the same uid.
CAddFriendNoticeDlg* CNoticeController::OpenAddFriendNotice(int kind, std::uint32_t uid, const char* text)
{
    // One window per user: a newer notice about the user takes the older one's place.
    if (CAddFriendNoticeDlg* older = FindAddFriendNotice(uid))
        older->close();
    auto* window = new CAddFriendNoticeDlg(kind, uid, text, m_friendNotices);
    window->Create();
    KeyedListAdd(&m_windows, uid, static_cast<QWidget*>(window), kKeyedKindOther);
    Raise(*window);
    return window;
}

HistoryPeople CNoticeController::HistoryPeopleNow() const
{
    return {GetUserDisplayName(&m_users.m_ownUser), PartnersOf(m_users.m_listContacts),
            PartnersOf(m_users.m_listStrangers), PartnersOf(m_users.m_listBlack)};
}

// Does nothing when messages are not saved. The holder of the message list is the timer's context,
// so a pending call is dropped if the holder is destroyed first.
void CNoticeController::OnChatWindowClosed()
{
    if (!g_Settings.bSaveMessages || MainGone())
        return;
    // Asked once the closing window is gone, never inside its destruction.
    QTimer::singleShot(0, m_msgWindows.MessageListHolder(), [this] {
        // Asked a second time because the main window may have started to go between the timer's
        // start and this call.
        if (!MainGone())
            OpenHistoryBackup();
    });
}

// A result of 1 means only that the file could be opened: it is also returned for a file below the
// threshold and while a backup dialog is already up. A file of exactly the threshold size brings
// the dialog.
BOOL CNoticeController::OpenHistoryBackup()
{
    // The folder is joined without a separator, so it has to end with its own.
    const QString path = QString::fromStdString(GetAppFolder()) + QStringLiteral("Users/%1/umsg.dat").arg(g_dwLoginUid);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    file.close();
    if (size < kHistoryBackupThreshold || m_historyBackup)
        return 1;
    CHistoryBackupDlg dialog(g_dwLoginUid, HistoryPeopleNow());
    dialog.m_strHistoryFile = path;
    // exec runs an event loop in which further chat windows can close and lead back here; the
    // pointer stops a second dialog. It refers to a local object, so it is cleared before that
    // goes out of scope.
    m_historyBackup = &dialog;
    dialog.exec();
    m_historyBackup = nullptr;
    return 1;
}

// Thirty bytes of two-byte characters: a limit of 19 keeps 18, so the second try with 20 keeps ten
// whole characters. Twenty-five plain letters keep 19 at the first try.
QString SystemNoticeText(const char* content)
{
    constexpr std::size_t kWhole = 20;
    constexpr std::size_t kCut = 19;
    const std::size_t length = std::strlen(content);
    if (length <= kWhole)
        return GbkToQString(content);
    // A two-byte character that starts at the last kept byte is kept whole.
    std::size_t kept = GbkSafeLength(content, length, kCut);
    if (kept < kCut)
        kept = GbkSafeLength(content, length, kCut + 1);
    return GbkToQString(std::string_view(content, kept)) + QStringLiteral("...");
}

void CNoticeController::QueueSystemNotice(const char* message, const char* content)
{
    // The caller's text is copied because the time field is added to it; what does not fit in the
    // buffer is cut off.
    char text[CMD_MSG_BUFFER_SIZE] = {};
    std::snprintf(text, sizeof text, "%s", message);
    // Local time as 14 digits, the only form that SplitNoticeTime takes apart.
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    CommandMessageAddField(text, sizeof text, "timenow", now.constData());

    auto item = std::make_unique<WaitingItem>();
    item->kind = WAITING_KIND_BROADCAST;
    // A running number stands in the uid field here, so that queued notices can be told apart.
    item->uid = NextNoticeKey();
    SetRecordText(item->text, text);
    // The item is handed over here and must not be used afterwards; the record below is saved from
    // the local text, so both carry the same time.
    m_waiting.Queue(std::move(item));

    m_popup.Hide();
    m_popup.Show({POPUP_KIND_SYSTEM_NOTICE, QStringLiteral("系统通知"), SystemNoticeText(content), {}}, false);
    SaveNoticeRecord(g_dwLoginUid, text);
}
