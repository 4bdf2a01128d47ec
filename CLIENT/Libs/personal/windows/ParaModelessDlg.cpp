/*
 * The close box, Escape and direct calls all end in DestroyWindow, whose flag lets the hook, the
 * hiding and the deletion happen once.
 */
#include "ParaModelessDlg.h"

#include "ParaDrawing.h"
#include "ToolkitFont.h"

#include <QCloseEvent>

CParaModelessDlg::CParaModelessDlg(Qt::WindowFlags flags)
    : QDialog(nullptr, flags)
{
    setWindowIcon(LoadParaIcon());
    setFont(ToolkitFont(12));
}

void CParaModelessDlg::DestroyWindow()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    OnDestroyWindow();
    hide();
    // Deletion is deferred because this can run inside the window's own close event.
    deleteLater();
}

void CParaModelessDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
    DestroyWindow();
}

void CParaModelessDlg::reject()
{
    DestroyWindow();
}
