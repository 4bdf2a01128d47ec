#include "CallController.h"

#include "CallNewDlg.h"
#include "CallPage.h"
#include "CallRecord.h"
#include "CallRecvDlg.h"
#include "CallSentDlg.h"
#include "ClientSettings.h"
#include "ContactTreeHost.h"
#include "MessageWindows.h"

namespace {

constexpr int kPanelBottomInset = 61;

} // namespace

CCallController::CCallController(const CContactTreeHost& contacts, IMessageWindows& windows, QWidget& window,
                                 Hooks hooks)
    : m_contacts(contacts), m_msgWindows(windows), m_window(window), m_hooks(std::move(hooks))
{
}

void CCallController::CreatePage()
{
    if (m_page)
        return;
    m_page = new CCallPage(m_contacts, *this, &m_window);
    m_page->hide();
}

void CCallController::PlacePage()
{
    if (!m_page)
        return;
    const QRect client = m_window.contentsRect();
    const int left = client.left() + g_ClientSettings.nMainPanelTop + 2;
    const int top = m_hooks.treeTop() + 3;
    const int bottom = client.bottom() + 1 - kPanelBottomInset;
    m_page->setGeometry(left, top, client.right() + 1 - 4 - left, bottom - top);
}

void CCallController::ShowPage(bool show)
{
    if (!m_page)
        return;
    if (show) {
        m_pageShown = true;
        m_hooks.showContacts(false);
        PlacePage();
        m_page->show();
        m_page->raise();
        return;
    }
    m_page->hide();
    m_pageShown = false;
    m_hooks.showContacts(true);
}

void CCallController::RegisterWindow(QWidget& window, std::uint32_t key)
{
    m_msgWindows.ListMessageWindow(key, window);
    window.show();
    window.raise();
    window.activateWindow();
}

CCallNewDlg* CCallController::OpenMsgWindow()
{
    if (!m_hooks.groupSendRight())
        return nullptr;
    auto* window = new CCallNewDlg;
    window->SetGroupSendLimit(m_contacts.m_ownUser.maxGSM);
    window->SetCalls(this, m_msgWindows.MessageListHolder());
    window->OnInitDialog();
    const std::uint32_t key = m_msgWindows.TakeMessageKey(MessageKeyRange::CallCompose);
    window->SetKey(key);
    RegisterWindow(*window, key);
    return window;
}

QWidget* CCallController::OpenMsgViewer(const char* record, int view)
{
    // The viewers count their keys apart from the compose windows.
    const std::uint32_t key = m_msgWindows.TakeMessageKey(MessageKeyRange::CallViewer);
    const auto open = [&](auto* window) -> QWidget* {
        window->SetCalls(this, m_msgWindows.MessageListHolder());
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
    m_msgWindows.ForgetSideWindow(key);
}
