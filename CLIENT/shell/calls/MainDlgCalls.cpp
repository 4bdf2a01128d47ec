/*
 * Holds the main window's side of calls: the call page that takes the place of the contact tree,
 * and the separate compose and viewer windows. Each window is initialised, given a key and
 * registered under that key before a record is loaded into it. The window hands the same key back
 * when it closes, which takes it off m_msgWindows.
 */
#include "MainDlg.h"

#include "CallNewDlg.h"
#include "CallPage.h"
#include "CallRecord.h"
#include "CallRecvDlg.h"
#include "CallSentDlg.h"
#include "ClientSettings.h"
#include "ContactTreeCtrl.h"
#include "Prompter.h"

namespace {

constexpr int kPanelBottomInset = 61;

} // namespace

void CMainDlg::CreateCallPage()
{
    if (m_pCallPage)
        return;
    m_pCallPage = new CCallPage(*this, this);
    m_pCallPage->hide();
}

void CMainDlg::PlaceCallPage()
{
    if (!m_pCallPage)
        return;
    const QRect client = contentsRect();
    const int left = client.left() + g_ClientSettings.nMainPanelTop + 2;
    const int top = m_rcTree.top() + 3;
    const int bottom = client.bottom() + 1 - kPanelBottomInset;
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. With right() at 299
    // and left at 50, the width is 299 + 1 - 4 - 50 = 246.
    m_pCallPage->setGeometry(left, top, client.right() + 1 - 4 - left, bottom - top);
}

void CMainDlg::ShowCallPage(bool show)
{
    if (!m_pCallPage)
        return;
    if (show) {
        m_nCurrentMainTab = kMainTabCalls;
        ShowSections(false);
        m_tree->hide();
        // The geometry is worked out anew on each showing, as the tree's rectangle may have
        // changed while the page was hidden.
        PlaceCallPage();
        m_pCallPage->show();
        m_pCallPage->raise();
        return;
    }
    m_pCallPage->hide();
    m_nCurrentMainTab = 0;
    ShowContactsArea(1);
    SelectSection(m_nOpenSection);
}

void CMainDlg::RegisterCallWindow(QWidget& window, std::uint32_t key)
{
    KeyedListAdd(&m_msgWindows, key, &window, kKeyedKindOther);
    window.show();
    window.raise();
    window.activateWindow();
}

CCallNewDlg* CMainDlg::OpenCallMsgWindow()
{
    if (!CheckGroupSendRight())
        return nullptr;
    auto* window = new CCallNewDlg;
    window->SetGroupSendLimit(m_ownUser.maxGSM);
    window->SetMainWnd(this);
    window->OnInitDialog();
    const std::uint32_t key = m_nextKey[0]++;
    window->SetKey(key);
    RegisterCallWindow(*window, key);
    return window;
}

QWidget* CMainDlg::OpenCallMsgViewer(const char* record, int view)
{
    // The viewers count their keys apart from the compose windows.
    const std::uint32_t key = m_nextKey[1]++;
    const auto open = [&](auto* window) -> QWidget* {
        window->SetMainWnd(this);
        window->OnInitDialog();
        window->SetKey(key);
        RegisterCallWindow(*window, key);
        // The record comes after OnInitDialog, because the received viewer appends its content in
        // the default format set there.
        window->ShowCall(record);
        return window;
    };
    return view == kCallViewSent ? open(new CCallSentDlg) : open(new CCallRecvDlg);
}

CCallNewDlg* CMainDlg::OpenCallMsgCompose(const char* record, int view)
{
    CCallNewDlg* window = OpenCallMsgWindow();
    // No window means the check of the group send right failed.
    if (!window)
        return nullptr;
    // Any other view value leaves the compose window blank but open.
    if (view == kCallViewReceived)
        window->LoadForReply(record);
    else if (view == kCallViewSent)
        window->LoadForResend(record);
    return window;
}

void CMainDlg::ForgetCallWindow(std::uint32_t key)
{
    KeyedListRemove(&m_msgWindows, key);
}
