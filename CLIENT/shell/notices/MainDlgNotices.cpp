/*
 * Opens the main window's notice, short message and contact windows and keeps track of them.
 * Notice viewers and short message windows are listed in m_msgWindows under a running key, contact
 * notices in m_noticeWindows under the user's uid, and the notice list is a single window held by
 * pointer. The Forget methods take a window out again, so later lookups do not reach one that is
 * gone.
 */
#include "MainDlg.h"

#include "AddFriendNoticeDlg.h"
#include "NoticeRecordDlg.h"
#include "SmsRecvDlg.h"
#include "SystemNoticeDlg.h"
#include "UserOptions.h"
#include "UserSettings.h"
#include "WindowPlacement.h"

#include <QLoggingCategory>
#include <QScreen>

Q_LOGGING_CATEGORY(lcNotices, "vorlan.main.notices")

namespace {

constexpr std::size_t kNoticeKeys = 2;
constexpr std::size_t kSmsKeys = 3;

void Raise(QWidget& window)
{
    // showNormal() also brings back a minimized window, which raise() alone would not.
    window.showNormal();
    window.raise();
    window.activateWindow();
}

} // namespace

void CMainDlg::ForgetSideWindow(std::uint32_t key)
{
    // Keys come from two counters but share this list and are removed by key alone, so the
    // counters must not hand out the same key.
    KeyedListRemove(&m_msgWindows, key);
}

void CMainDlg::ForgetNoticeWindow(std::uint32_t uid)
{
    KeyedListRemove(&m_noticeWindows, uid);
}

void CMainDlg::ForgetNoticeRecordWindow(CNoticeRecordDlg* window)
{
    // Compared first, so that a call for another window does not clear the pointer to the current
    // one.
    if (m_pNoticeRecordDlg == window)
        m_pNoticeRecordDlg = nullptr;
}

CSystemNoticeDlg* CMainDlg::MakeNoticeViewer()
{
    // The key is used up also when the window cannot be made.
    const std::uint32_t key = m_nextKey[kNoticeKeys]++;
    auto* viewer = new CSystemNoticeDlg;
    viewer->SetSource(this);
    if (!viewer->CreateModeless()) {
        qCWarning(lcNotices) << "Create Window ERROR!";
        // Not yet in any list, so it is deleted here; callers get null and show nothing.
        delete viewer;
        return nullptr;
    }
    viewer->SetKey(key);
    KeyedListAdd(&m_msgWindows, key, static_cast<QWidget*>(viewer), kKeyedKindOther);
    Raise(*viewer);
    return viewer;
}

CSystemNoticeDlg* CMainDlg::OpenNoticeRecord(const char* message)
{
    CSystemNoticeDlg* viewer = MakeNoticeViewer();
    if (viewer)
        viewer->ShowRecord(message);
    return viewer;
}

CSystemNoticeDlg* CMainDlg::OpenNoticeText(const char* timeText, const char* content)
{
    CSystemNoticeDlg* viewer = MakeNoticeViewer();
    if (viewer)
        viewer->ShowNotice(timeText, content);
    return viewer;
}

CSmsRecvDlg* CMainDlg::OpenSmsRecvWindow(const WaitingItem* item)
{
    const std::uint32_t key = m_nextKey[kSmsKeys]++;
    auto* window = new CSmsRecvDlg;
    window->SetMainWnd(this);
    window->SetKey(key);
    KeyedListAdd(&m_msgWindows, key, static_cast<QWidget*>(window), kKeyedKindOther);
    // Without an item the window opens with no message in it.
    if (item)
        window->ShowMessage(item->text);
    Raise(*window);
    return window;
}

CNoticeRecordDlg* CMainDlg::OpenNoticeList()
{
    // An open list is brought to the front instead of making a second one.
    if (m_pNoticeRecordDlg) {
        Raise(*m_pNoticeRecordDlg);
        return m_pNoticeRecordDlg;
    }
    auto* window = new CNoticeRecordDlg;
    window->SetMainWnd(this);
    m_pNoticeRecordDlg = window;
    window->Create();
    Raise(*window);
    return window;
}

CNoticeRecordDlg* CMainDlg::NoticeListWindow() const
{
    return m_pNoticeRecordDlg;
}

CAddFriendNoticeDlg* CMainDlg::FindAddFriendNotice(std::uint32_t uid) const
{
    // Null when the uid has no window, and also when the window listed under it is of another
    // type.
    return qobject_cast<CAddFriendNoticeDlg*>(KeyedListFind(&m_noticeWindows, uid));
}

CAddFriendNoticeDlg* CMainDlg::OpenAddFriendNotice(int kind, std::uint32_t uid, const char* text)
{
    // One window per user: a newer notice about the user takes the older one's place.
    if (CAddFriendNoticeDlg* older = FindAddFriendNotice(uid))
        older->close();
    auto* window = new CAddFriendNoticeDlg(kind, uid, text);
    window->SetMainWnd(this);
    window->Create();
    KeyedListAdd(&m_noticeWindows, uid, static_cast<QWidget*>(window), kKeyedKindOther);
    Raise(*window);
    return window;
}

void CMainDlg::ClampRectToScreen(QRect& rect) const
{
    // Without a screen the rectangle stays as it is. The available geometry leaves out areas such
    // as the taskbar.
    if (const QScreen* screen = this->screen())
        rect = ClampedToArea(m_rcSaved2, rect, screen->availableGeometry());
}

int CMainDlg::SaveWindowRect(int left, int top, int right, int bottom)
{
    return SaveWindowPlacement(g_dwLoginUid, left, top, right, bottom) ? 1 : 0;
}
