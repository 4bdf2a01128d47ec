/*
 * Gives call windows their shared lifetime: closing takes the window's key off the controller's
 * list and deletes the window, and reject takes the same path.
 */
#include "CallWindow.h"

#include "CallController.h"
#include "ContactTreeHost.h"

#include <QCloseEvent>

CCallWindow::CCallWindow() : CBackgroundDlg(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

CCallWindow::~CCallWindow()
{
    Forget();
}

void CCallWindow::SetCalls(CCallController* calls, QObject* holder)
{
    m_calls = calls;
    m_holder = holder;
}

const UserRecord* CCallWindow::FindContact(std::uint32_t uid) const
{
    CCallController* calls = Calls();
    return calls ? calls->Contacts().FindContact(uid) : nullptr;
}

// Reached from closeEvent and again from the destructor; the flag makes the second call do
// nothing.
void CCallWindow::Forget()
{
    if (m_bForgotten)
        return;
    m_bForgotten = true;
    if (CCallController* calls = Calls())
        calls->ForgetWindow(m_nKey);
}

void CCallWindow::reject()
{
    close();
}

void CCallWindow::closeEvent(QCloseEvent* event)
{
    Forget();
    // Not the dialog's own handling, which would reject, and so close, once more.
    event->accept();
}
