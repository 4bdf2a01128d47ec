#include "CallController.h"

#include "CallNewDlg.h"
#include "CallPage.h"
#include "CallRecord.h"
#include "CallRecvDlg.h"
#include "CallSentDlg.h"
#include "ChatWindowController.h"
#include "ClientSettings.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "MainDlg.h"
#include "Prompter.h"

namespace {

constexpr int kPanelBottomInset = 61;

} // namespace

CCallController::CCallController(CMainDlg& main) : m_main(main)
{
}

void CCallController::CreatePage()
{
    if (m_page)
        return;
    m_page = new CCallPage(m_main, &m_main);
    m_page->hide();
}

void CCallController::PlacePage()
{
    if (!m_page)
        return;
    const QRect client = m_main.contentsRect();
    const int left = client.left() + g_ClientSettings.nMainPanelTop + 2;
    const int top = m_main.m_rcTree.top() + 3;
    const int bottom = client.bottom() + 1 - kPanelBottomInset;
    m_page->setGeometry(left, top, client.right() + 1 - 4 - left, bottom - top);
}

void CCallController::ShowPage(bool show)
{
    if (!m_page)
        return;
    if (show) {
        m_pageShown = true;
        m_main.ContactsArea().ShowSections(false);
        m_main.Tree()->hide();
        PlacePage();
        m_page->show();
        m_page->raise();
        return;
    }
    m_page->hide();
    m_pageShown = false;
    m_main.ContactsArea().ShowContactsArea(1);
    m_main.ContactsArea().SelectSection(m_main.ContactsArea().OpenSection());
}

void CCallController::RegisterWindow(QWidget& window, std::uint32_t key)
{
    KeyedListAdd(&m_main.m_msgWindows, key, &window, kKeyedKindOther);
    window.show();
    window.raise();
    window.activateWindow();
}

CCallNewDlg* CCallController::OpenMsgWindow()
{
    if (!m_main.Chats().CheckGroupSendRight())
        return nullptr;
    auto* window = new CCallNewDlg;
    window->SetGroupSendLimit(m_main.m_ownUser.maxGSM);
    window->SetMainWnd(&m_main);
    window->OnInitDialog();
    const std::uint32_t key = m_main.m_nextKey[0]++;
    window->SetKey(key);
    RegisterWindow(*window, key);
    return window;
}

QWidget* CCallController::OpenMsgViewer(const char* record, int view)
{
    // The viewers count their keys apart from the compose windows.
    const std::uint32_t key = m_main.m_nextKey[1]++;
    const auto open = [&](auto* window) -> QWidget* {
        window->SetMainWnd(&m_main);
        window->OnInitDialog();
        window->SetKey(key);
        RegisterWindow(*window, key);
        window->ShowCall(record);
        return window;
    };
    return view == kCallViewSent ? open(new CCallSentDlg) : open(new CCallRecvDlg);
}

CCallNewDlg* CCallController::OpenMsgCompose(const char* record, int view)
{
    CCallNewDlg* window = OpenMsgWindow();
    if (!window)
        return nullptr;
    if (view == kCallViewReceived)
        window->LoadForReply(record);
    else if (view == kCallViewSent)
        window->LoadForResend(record);
    return window;
}

void CCallController::ForgetWindow(std::uint32_t key)
{
    KeyedListRemove(&m_main.m_msgWindows, key);
}
