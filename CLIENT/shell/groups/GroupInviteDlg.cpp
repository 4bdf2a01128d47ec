#include "GroupInviteDlg.h"

#include "CallRecord.h"
#include "GbkText.h"
#include "MainDlg.h"
#include "RecipientChooserDlg.h"

#include <QLineEdit>

CGroupInviteDlg::CGroupInviteDlg(CMainDlg& main, const QString& title)
    : CInviteDlg(main, nullptr, {IDC_GROUP_ACCOUNTS, IDC_GROUP_ADDRESS_BOOK, CRecipientChooserDlg::kModeGroupInvite, title})
    , m_ownUid(main.LoginUid())
{
    setObjectName(QStringLiteral("groupInviteDlg"));
}

bool CGroupInviteDlg::ParseInvitees()
{
    const auto uids = ParseInviteAccounts(QStringToGbk(Accounts().text()), m_ownUid);
    m_invitees = uids ? *uids : std::vector<std::uint32_t>{};
    return uids.has_value();
}
