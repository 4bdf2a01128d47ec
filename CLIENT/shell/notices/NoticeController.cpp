#include "NoticeController.h"

#include "AddFriendNoticeDlg.h"
#include "AppFolder.h"
#include "ClientSettings.h"
#include "HistoryBackupDlg.h"
#include "MainDlg.h"
#include "NoticeRecordDlg.h"
#include "SmsRecvDlg.h"
#include "SystemNoticeDlg.h"
#include "UserSettings.h"
#include "WaitingItem.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcNotices, "vorlan.main.notices")
Q_LOGGING_CATEGORY(lcHistory, "vorlan.main.history")

namespace {

constexpr std::size_t kNoticeKeys = 2;
constexpr std::size_t kSmsKeys = 3;

void Raise(QWidget& window)
{
    window.showNormal();
    window.raise();
    window.activateWindow();
}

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

CNoticeController::CNoticeController(CMainDlg& main) : m_main(main)
{
}

void CNoticeController::CloseNoticeList()
{
    delete m_noticeList.data();
}

void CNoticeController::ForgetNoticeWindow(std::uint32_t uid)
{
    KeyedListRemove(&m_windows, uid);
}

void CNoticeController::ForgetNoticeRecordWindow(CNoticeRecordDlg* window)
{
    if (m_noticeList == window)
        m_noticeList = nullptr;
}

CSystemNoticeDlg* CNoticeController::MakeNoticeViewer()
{
    // The key is used up also when the window cannot be made.
    const std::uint32_t key = m_main.m_nextKey[kNoticeKeys]++;
    auto* viewer = new CSystemNoticeDlg;
    viewer->SetSource(&m_main);
    if (!viewer->CreateModeless()) {
        qCWarning(lcNotices) << "Create Window ERROR!";
        delete viewer;
        return nullptr;
    }
    viewer->SetKey(key);
    KeyedListAdd(&m_main.m_msgWindows, key, static_cast<QWidget*>(viewer), kKeyedKindOther);
    Raise(*viewer);
    return viewer;
}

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

CSmsRecvDlg* CNoticeController::OpenSmsRecvWindow(const WaitingItem* item)
{
    const std::uint32_t key = m_main.m_nextKey[kSmsKeys]++;
    auto* window = new CSmsRecvDlg;
    window->SetMainWnd(&m_main);
    window->SetKey(key);
    KeyedListAdd(&m_main.m_msgWindows, key, static_cast<QWidget*>(window), kKeyedKindOther);
    if (item)
        window->ShowMessage(item->text);
    Raise(*window);
    return window;
}

CNoticeRecordDlg* CNoticeController::OpenNoticeList()
{
    if (m_noticeList) {
        Raise(*m_noticeList);
        return m_noticeList;
    }
    auto* window = new CNoticeRecordDlg;
    window->SetMainWnd(&m_main);
    m_noticeList = window;
    window->Create();
    Raise(*window);
    return window;
}

CNoticeRecordDlg* CNoticeController::NoticeListWindow() const
{
    return m_noticeList;
}

CAddFriendNoticeDlg* CNoticeController::FindAddFriendNotice(std::uint32_t uid) const
{
    return qobject_cast<CAddFriendNoticeDlg*>(KeyedListFind(&m_windows, uid));
}

CAddFriendNoticeDlg* CNoticeController::OpenAddFriendNotice(int kind, std::uint32_t uid, const char* text)
{
    // One window per user: a newer notice about the user takes the older one's place.
    if (CAddFriendNoticeDlg* older = FindAddFriendNotice(uid))
        older->close();
    auto* window = new CAddFriendNoticeDlg(kind, uid, text);
    window->SetMainWnd(&m_main);
    window->Create();
    KeyedListAdd(&m_windows, uid, static_cast<QWidget*>(window), kKeyedKindOther);
    Raise(*window);
    return window;
}

HistoryPeople CNoticeController::HistoryPeopleNow() const
{
    return {GetUserDisplayName(&m_main.m_ownUser), PartnersOf(m_main.m_listContacts),
            PartnersOf(m_main.m_listStrangers), PartnersOf(m_main.m_listBlack)};
}

void CNoticeController::OnChatWindowClosed()
{
    if (!g_Settings.bSaveMessages || m_main.IsDestroyed())
        return;
    // Asked once the closing window is gone, never inside its destruction.
    QTimer::singleShot(0, &m_main, [this] {
        if (!m_main.IsDestroyed())
            OpenHistoryBackup();
    });
}

BOOL CNoticeController::OpenHistoryBackup()
{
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
    m_historyBackup = &dialog;
    dialog.exec();
    m_historyBackup = nullptr;
    return 1;
}
