/*
 * Puts the general page and the proxy page into one modal dialog with OK and Cancel. The caller
 * fills the pages' fields, DoModal passes them to the controls and blocks until the dialog ends,
 * and the caller then reads the fields back.
 */
#include "SetSheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CSetSheet::CSetSheet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("setSheet"));
    setWindowTitle(QStringLiteral("系统参数设置"));
    m_tabs = new QTabWidget(this);
    m_general = new COptionGeneralDlg(m_tabs);
    m_net = new COptNetPage(m_tabs);
    m_tabs->addTab(m_general, QStringLiteral("参数设置"));
    m_tabs->addTab(m_net, QStringLiteral("代理设置"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("sheetOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("sheetCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSetSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSetSheet::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

int CSetSheet::DoModal()
{
    // The general page copies its fields into its boxes here, so a field set later does not show.
    m_general->OnInitDialog();
    m_net->OnInitDialog();
    return exec();
}

void CSetSheet::accept()
{
    // A page that refuses its values keeps the sheet open on that page.
    if (!m_general->Validate()) {
        m_tabs->setCurrentWidget(m_general);
        return;
    }
    // Reached only after the general page was accepted. Cancel goes to reject, which takes nothing
    // from either page.
    m_net->TakeFields();
    QDialog::accept();
}
