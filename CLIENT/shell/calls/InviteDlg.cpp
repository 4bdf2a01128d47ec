/*
 * Asks for the accounts to invite, typed into a line edit or picked in the recipient chooser. The
 * chooser's result is written back into the line edit as text, so both ways pass through the same
 * parsing in OnInvite. Only a list that parses and is not empty reaches m_invited and ends the
 * dialog with accept. The ids, caption and chooser mode come from a Layout, which lets a derived
 * dialog reuse the rest.
 */
#include "InviteDlg.h"

#include "CallRecord.h"
#include "ContactTreeHost.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "RecipientChooserDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr UINT IDS_INVITE_FORMAT = 32856;
constexpr UINT IDS_WARNING = 32829;

} // namespace

CInviteDlg::CInviteDlg(const CContactTreeHost& contacts, QWidget* parent)
    : CInviteDlg(contacts, parent,
                 {IDC_ACCOUNTS, IDC_ADDRESS_BOOK, CRecipientChooserDlg::kModeInvite, QStringLiteral("邀请")})
{
}

CInviteDlg::CInviteDlg(const CContactTreeHost& contacts, QWidget* parent, const Layout& design)
    : QDialog(parent), m_contacts(contacts), m_layout(design)
{
    setObjectName(QStringLiteral("inviteDlg"));
    setWindowTitle(design.caption);
    auto* hint = new QLabel(QStringLiteral("被邀请人帐号（多个帐号用\",\"分开）："), this);
    m_accounts = new QLineEdit(this);
    m_accounts->setObjectName(QStringLiteral("edit%1").arg(design.accountsId));
    m_invite = new QPushButton(QStringLiteral("邀请"), this);
    m_invite->setObjectName(QStringLiteral("button1"));
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("button2"));
    m_addressBook = new QPushButton(QStringLiteral("地址薄"), this);
    m_addressBook->setObjectName(QStringLiteral("button%1").arg(design.addressBookId));
    // Without auto-default buttons, Enter in the account field presses none of them.
    for (QPushButton* button : {m_invite, m_close, m_addressBook})
        button->setAutoDefault(false);
    connect(m_invite, &QPushButton::clicked, this, &CInviteDlg::OnInvite);
    connect(m_close, &QPushButton::clicked, this, &CInviteDlg::reject);
    connect(m_addressBook, &QPushButton::clicked, this, &CInviteDlg::OnAddressBook);

    auto* row = new QHBoxLayout;
    row->addWidget(m_accounts);
    row->addWidget(m_addressBook);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_invite);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

QPushButton* CInviteDlg::Button(int id) const
{
    // This id comes from the layout and is known only at run time, so it cannot be a case label
    // below.
    if (id == m_layout.addressBookId)
        return m_addressBook;
    switch (id) {
    case IDOK:
        return m_invite;
    case IDCANCEL:
        return m_close;
    default:
        return nullptr;
    }
}

void CInviteDlg::OnInvite()
{
    const auto uids = ParseInviteAccounts(QStringToGbk(m_accounts->text()), m_contacts.LoginUid());
    // Text that fails to parse and text that yields no account get the same message, and the
    // dialog stays open for a correction.
    if (!uids || uids->empty()) {
        ResMessageBox(IDS_INVITE_FORMAT, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_invited = *uids;
    accept();
}

void CInviteDlg::OnAddressBook()
{
    CRecipientChooserDlg chooser(m_contacts, this);
    chooser.SetMode(m_layout.chooserMode);
    // The smaller bound wins: a caller can lower the limit through SetChooserLimit but not lift it
    // above kInviteCapacity.
    chooser.SetLimit(std::min(m_nChooserLimit, kInviteCapacity));
    chooser.SetExcluded(m_members);
    // The picked accounts replace whatever was typed; a cancelled chooser leaves the text as it
    // was.
    if (chooser.exec() == QDialog::Accepted)
        m_accounts->setText(JoinUids(chooser.Chosen()));
}
