/*
 * Builds the set of callbacks through which friend notices look up users, open details and answer
 * requests by way of the main window. Lookups and actions are forwarded to the window's lists and
 * controllers, and forget tells the notice controller that a notice window is gone.
 */
#include "MainDlgHosts.h"

#include "DetailsController.h"
#include "FriendController.h"
#include "MainDlg.h"
#include "NoticeController.h"
#include "UserList.h"

#include <QPointer>

FriendNoticeHooks MakeFriendNoticeHooks(CMainDlg& dlg)
{
    // A notice has no parent: it may outlive the window.
    const QPointer<CMainDlg> main(&dlg);
    FriendNoticeHooks hooks;
    // The lambda copies the QPointer, which Qt clears when the window is destroyed, so the test at
    // each call gives null instead of a dangling pointer. The sending hooks answer 0 in that case.
    hooks.findContact = [main](std::uint32_t uid) -> const UserRecord* {
        return main ? main->FindContact(uid) : nullptr;
    };
    hooks.findStranger = [main](std::uint32_t uid) -> const UserRecord* {
        return main ? FindUserInList(&main->m_listStrangers, uid) : nullptr;
    };
    hooks.openDetails = [main](const UserRecord& user) {
        if (main)
            main->Details().OpenUserWindow(&user, 0);
    };
    hooks.sendAuthAnswer = [main](std::uint32_t uid, const char* item, const char* result) {
        return main ? main->Friends().SendAuthAnswer(uid, item, result) : 0;
    };
    hooks.addContact = [main](std::uint32_t uid, int kind) { return main ? main->Friends().AddContact(uid, kind) : 0; };
    hooks.sendVerification = [main](std::uint32_t uid, const char* text) {
        return main ? main->Friends().SendVerification(uid, text) : 0;
    };
    hooks.forget = [main](std::uint32_t uid) {
        if (main)
            main->Notices().ForgetNoticeWindow(uid);
    };
    return hooks;
}
