#include "CallWindow.h"

#include "CallController.h"
#include "MainDlg.h"

#include <QCloseEvent>

CCallWindow::CCallWindow() : CBackgroundDlg(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

CCallWindow::~CCallWindow()
{
    Forget();
}

void CCallWindow::SetMainWnd(CMainDlg* main)
{
    m_pMainWnd = main;
}

void CCallWindow::Forget()
{
    if (m_bForgotten)
        return;
    m_bForgotten = true;
    if (m_pMainWnd)
        m_pMainWnd->Calls().ForgetWindow(m_nKey);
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
