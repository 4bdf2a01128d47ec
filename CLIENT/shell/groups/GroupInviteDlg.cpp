#include "GroupInviteDlg.h"

#include "RecipientChooserDlg.h"

CGroupInviteDlg::CGroupInviteDlg(CMainDlg& main, const QString& title)
    : CInviteDlg(main, nullptr,
                 {IDC_GROUP_ACCOUNTS, IDC_GROUP_ADDRESS_BOOK, CRecipientChooserDlg::kModeGroupInvite, title})
{
    setObjectName(QStringLiteral("groupInviteDlg"));
}
