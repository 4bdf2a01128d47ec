/*
 * Wraps one web page in a skinned window. The opener sets the address and size, then calls Create,
 * which sizes the window and builds and loads the page; ShowSoon starts a timer that brings the
 * window to the front.
 */
#include "BroadcastInfoDlg.h"

#include "AddChannel.h"
#include "CaptionSkin.h"

#include <QPainter>

CBroadcastInfoDlg::CBroadcastInfoDlg()
    : CSkinDialog(nullptr, kCaption | kSysMenu | kMinimizeBox), m_registration(*this, *this)
{
    setObjectName(QStringLiteral("broadcastInfoDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("广播信息"));
    LoadCaptionSkin(*this);
    // This window shows the big mark in its caption too.
    SetDialogIcons(*this, kProgramIconBig, kProgramIconBig);
}

CBroadcastInfoDlg::~CBroadcastInfoDlg()
{
    KillTimer(GetSafeHwnd(), kShowTimer);
}

void CBroadcastInfoDlg::SetSize(int width, int height)
{
    m_nWidth = width;
    m_nHeight = height;
}

bool CBroadcastInfoDlg::Create()
{
    // The top-left corner stays where the window opened.
    const QPoint corner = pos();
    resize(m_nWidth, m_nHeight);
    move(corner);
    CreatePage();
    return m_page != nullptr;
}

void CBroadcastInfoDlg::CreatePage()
{
    // The page is built once, so another Create resizes the window but does not load a changed
    // address.
    if (m_page)
        return;
    m_page = new CAddChannel(this);
    LayOut();
    m_page->show();
    m_page->SetUrl(m_strUrl);
    m_page->Navigate();
}

void CBroadcastInfoDlg::SetTitle(const QString& title)
{
    setWindowTitle(title);
}

void CBroadcastInfoDlg::Refresh()
{
    if (m_page)
        m_page->Refresh();
}

void CBroadcastInfoDlg::ShowSoon()
{
    SetTimer(GetSafeHwnd(), kShowTimer, kShowDelayMs);
}

void CBroadcastInfoDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kShowTimer)
        return;
    // The window timer repeats until it is killed, and one showing is enough.
    KillTimer(GetSafeHwnd(), kShowTimer);
    // Changing a window flag hides a visible widget in Qt, so the show has to come after it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    showNormal();
    raise();
    activateWindow();
}

void CBroadcastInfoDlg::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class paints, since a widget takes one
        // active painter at a time.
        QPainter p(this);
        p.fillRect(contentsRect(), Qt::white);
    }
    CSkinDialog::paintEvent(event);
}

void CBroadcastInfoDlg::resizeEvent(QResizeEvent* event)
{
    CSkinDialog::resizeEvent(event);
    if (m_page)
        LayOut();
}

void CBroadcastInfoDlg::LayOut()
{
    // No inset at the top: a contents area of 550 by 420 gives a page of 546 by 418.
    m_page->setGeometry(contentsRect().adjusted(kPageInset, 0, -kPageInset, -kPageInset));
}
