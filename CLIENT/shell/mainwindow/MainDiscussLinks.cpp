/*
 * Fills the callbacks through which discussions ask for the online state, strangers, invitees and
 * details windows. The invitee callback blocks in a modal dialog until the user has chosen.
 */
#include "MainDlgHosts.h"

#include "ContactListController.h"
#include "DetailsController.h"
#include "InviteDlg.h"
#include "MainDlg.h"

#include <QDialog>

#include <utility>

DiscussLinks MakeDiscussLinks(CMainDlg& main)
{
    DiscussLinks links;
    links.online = [&main] { return main.IsOnline(); };
    links.addStranger = [&main](std::uint32_t uid) { return main.ContactLists().FindOrAddStranger(uid); };
    links.chooseInvitees = [&main](QWidget* parent, int limit, std::set<std::uint32_t> members) {
        CInviteDlg dialog(main, parent);
        dialog.SetChooserLimit(limit);
        dialog.SetMembers(std::move(members));
        // A cancelled dialog gives an empty list, so callers treat it like an empty choice.
        if (dialog.exec() != QDialog::Accepted)
            return std::vector<std::uint32_t>();
        return dialog.Invited();
    };
    links.openOwnDetails = [&main] { main.Details().OpenOwnDetails(); };
    links.openUserDetails = [&main](const UserRecord& user) { main.Details().ViewUserDetails(user); };
    return links;
}
