/*
 * Builds the settings window from plain child widgets and places them by hand, without a layout.
 * OK has the page save before the dialog is accepted, while the close button goes straight to
 * reject.
 */
#include "QuickReplyDlg.h"

#include "IconListBox.h"
#include "QuickReplyPage.h"

#include <QPushButton>

CQuickReplyDlg::CQuickReplyDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("quickReplyWindow"));
    setWindowTitle(QStringLiteral("设置"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_categories = new CIconListBox(this);
    m_categories->AddItem(-1, QStringLiteral("快速回复设置"));
    m_categories->setCurrentRow(0);
    m_page = new CQuickReplyPage(this);
    m_page->show();
    m_btnClose = new QPushButton(QStringLiteral("关闭"), this);
    m_btnClose->setObjectName(QStringLiteral("button2"));
    m_btnOk = new QPushButton(QStringLiteral("确定"), this);
    m_btnOk->setObjectName(QStringLiteral("button1"));
    // Without this, Enter pressed in a child widget could trigger one of the buttons.
    for (QPushButton* button : {m_btnOk, m_btnClose})
        button->setAutoDefault(false);
    connect(m_btnOk, &QPushButton::clicked, this, &CQuickReplyDlg::OnOk);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(440, 330);
}

void CQuickReplyDlg::OnOk()
{
    m_page->Save();
    accept();
}

void CQuickReplyDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    // At 440 x 330 the page is 324 wide and ends at x 435, level with the close button (365 + 70);
    // both buttons start at y 300, 5 below the page.
    m_categories->setGeometry(6, 6, 100, h - 41);
    m_page->setGeometry(111, 6, w - 116, h - 41);
    m_btnClose->setGeometry(w - 75, h - 30, 70, 25);
    m_btnOk->setGeometry(w - 153, h - 30, 70, 25);
}
