/*
 * Shows one web page over a whole dialog, creating and loading it when the dialog is first shown
 * and resizing it along with the window.
 */
#include "ChargeRatingDlg.h"

#include "AddChannel.h"
#include "DialogKeys.h"

namespace {

constexpr QSize kInitialSize(520, 420);

} // namespace

CChargeRatingDlg::CChargeRatingDlg(const QString& address, QWidget* parent) : QDialog(parent), m_address(address)
{
    setObjectName(QStringLiteral("chargeRatingDlg"));
    setWindowTitle(QStringLiteral("评价"));
    resize(kInitialSize);
}

CChargeRatingDlg::~CChargeRatingDlg()
{
    // Deletes the page while the dialog is still whole; the guarded pointer is null if the page
    // has already gone.
    delete m_page;
}

CAddChannel* CChargeRatingDlg::Page() const
{
    return m_page;
}

void CChargeRatingDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog again keeps the page as it is and does not reload it.
    if (m_page)
        return;
    m_page = new CAddChannel(this);
    m_page->setGeometry(rect());
    m_page->show();
    m_page->NavigateTo(m_address);
}

void CChargeRatingDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_page)
        m_page->setGeometry(rect());
}

void CChargeRatingDlg::keyPressEvent(QKeyEvent* event)
{
    if (!SwallowEnterAndEscape(event))
        QDialog::keyPressEvent(event);
}
