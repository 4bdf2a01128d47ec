/*
 * Sets up the shared invite dialog with the group's control ids, chooser mode and caption, without
 * adding behaviour.
 */
#include "GroupInviteDlg.h"

#include "RecipientChooserDlg.h"

CGroupInviteDlg::CGroupInviteDlg(const CContactTreeHost& contacts, const QString& title)
    : CInviteDlg(contacts, nullptr,
                 {IDC_GROUP_ACCOUNTS, IDC_GROUP_ADDRESS_BOOK, CRecipientChooserDlg::kModeGroupInvite, title})
{
    setObjectName(QStringLiteral("groupInviteDlg"));
}
