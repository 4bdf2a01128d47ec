/*
 * Asks for the name of a new discussion in a small form with one field. The create button leads to
 * OnCreate, which accepts only when Name() is not empty, so after Accepted the caller reads a name
 * with at least one character.
 */
#include "DiscussStartDlg.h"

#include "GbkText.h"
#include "MessageBoxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

namespace {

constexpr UINT IDS_NAME_MISSING = 32862;
constexpr UINT IDS_ERROR = 32841;

} // namespace

CDiscussStartDlg::CDiscussStartDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("discussStartDlg"));
    setWindowTitle(QStringLiteral("发起多人讨论组"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edit1034"));
    // Counts characters, not bytes: 60 Chinese characters become 120 bytes in the GBK text of
    // Name().
    m_name->setMaxLength(kNameLimit);
    auto* create = new QPushButton(QStringLiteral("创建"), this);
    create->setObjectName(QStringLiteral("button1"));
    create->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("button2"));
    connect(create, &QPushButton::clicked, this, [this] { OnCreate(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("讨论组名称："), this));
    layout->addWidget(m_name);
    layout->addLayout(buttons);
}

std::string CDiscussStartDlg::Name() const
{
    // Trimmed before conversion, so a name of spaces only counts as empty in OnCreate.
    return QStringToGbk(m_name->text().trimmed());
}

void CDiscussStartDlg::OnCreate()
{
    if (Name().empty()) {
        ResMessageBox(IDS_NAME_MISSING, IDS_ERROR, this, MB_OK | MB_ICONINFORMATION);
        m_name->setFocus();
        // Leaves the dialog open with the cursor in the field, so the user can try again or
        // cancel.
        return;
    }
    accept();
}
