/*
 * Builds a web window inside a dialog on its first showing, from the address, size and title set
 * beforehand. Later showings reuse that window, and resizing keeps it over the whole dialog.
 */
#include "PresentDlg.h"

#include "WebPopupWnd.h"

#include <QResizeEvent>
#include <QShowEvent>

#include <memory>

CPresentDlg::CPresentDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("presentDlg"));
    setWindowTitle(QStringLiteral("对话"));
}

CPresentDlg::~CPresentDlg() = default;

void CPresentDlg::SetSize(int width, int height)
{
    m_nWidth = width;
    m_nHeight = height;
}

void CPresentDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_bInitialised)
        OnInitDialog();
}

void CPresentDlg::OnInitDialog()
{
    // The top-left corner stays where the dialog opened.
    const QPoint corner = pos();
    resize(m_nWidth, m_nHeight);
    move(corner);
    // Held by the smart pointer until Create has made it a child of the dialog.
    auto web = std::make_unique<CWebPopupWnd>();
    web->SetTipDelay(kTipDelayMs);
    web->Create(this, 0, 0, width(), height(), kWebId);
    m_web = web.release(); // the dialog owns it from here on
    m_web->Navigate(m_strUrl, true);
    setWindowTitle(m_strTitle);
    // Set only now, because the resize above can call resizeEvent while m_web is still null.
    m_bInitialised = true;
}

void CPresentDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_bInitialised)
        m_web->setGeometry(rect());
}
