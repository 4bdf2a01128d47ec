/*
 * Keeps the open detail windows in a list keyed by uid and serves the requests they make through
 * the host interface. Opening looks the uid up first, so a second request refreshes and raises the
 * window that is there. A closing window reports back and is taken off the list, and the answer to
 * a sent profile goes to the window listed under the login uid.
 */
#include "DetailsController.h"

#include "ContactRequests.h"
#include "HeldSecret.h"
#include "MainRequests.h"
#include "ProfileRequests.h"
#include "SessionState.h"
#include "UserInfoDlg.h"
#include "UserLists.h"
#include "UserOptions.h"
#include "UserSettings.h"

#include <cstring>

CDetailsController::CDetailsController(const CUserLists& lists) : m_lists(lists)
{
}

std::uint32_t CDetailsController::LoginUid() const
{
    return m_lists.LoginUid();
}

int CDetailsController::RequestUserDetails(std::uint32_t uid)
{
    return MainRequests().SendInfoRequest(uid, INFO_KIND_FRIEND);
}

int CDetailsController::SendOwnProfile(const ProfileValues& profile)
{
    return SendModifyProfile(LoginUid(), profile);
}

bool CDetailsController::IsLoginPassword(const char* typed) const
{
    return typed && LoginPassword().Matches(typed);
}

void CDetailsController::AdoptNewPassword(const char* password)
{
    LoginPassword().Hold(password);
    char remembered[8] = {};
    const bool remember = GetTextParam(LoginUid(), "is_record_passward", remembered, sizeof remembered)
        && std::strcmp(remembered, "true") == 0;
    // Only the exact stored text "true" keeps the new password in the options; otherwise an empty
    // one is saved.
    SavePasswordOptions(LoginUid(), remember ? password : "");
}

void CDetailsController::UserWindowClosed(std::uint32_t uid)
{
    // The window deletes itself on close, so an entry left here would point to a dead object.
    KeyedListRemove(&m_windows, uid);
}

CUserInfoDlg* CDetailsController::OpenUserWindow(const UserRecord* user, int mode)
{
    if (!user)
        return nullptr;
    // An open window keeps the mode it was made with; the mode argument counts only for a new one.
    if (CUserInfoDlg* open = UserWindow(user->uid)) {
        open->RestartShowTimer(CUserInfoDlg::kRaiseDelay);
        open->ShowRecord(*user);
        return open;
    }
    auto* dlg = new CUserInfoDlg(mode, this);
    KeyedListAdd(&m_windows, user->uid, static_cast<QWidget*>(dlg), kKeyedKindOther);
    dlg->Open(*user);
    return dlg;
}

void CDetailsController::ViewUserDetails(const UserRecord& user)
{
    OpenUserWindow(&user, CUserInfoDlg::kView);
}

CUserInfoDlg* CDetailsController::OpenOwnDetails()
{
    // The own record carries the uid only once the own details have come.
    UserRecord own = m_lists.m_ownUser;
    // Changes the local copy only. OnProfileAnswer searches by the login uid, so the window must
    // be listed under it.
    own.uid = LoginUid();
    return OpenUserWindow(&own, CUserInfoDlg::kEdit);
}

CUserInfoDlg* CDetailsController::UserWindow(std::uint32_t uid) const
{
    return qobject_cast<CUserInfoDlg*>(KeyedListFind(&m_windows, uid));
}

void CDetailsController::OnProfileAnswer(bool accepted, int error)
{
    if (CUserInfoDlg* own = UserWindow(LoginUid()))
        own->OnModifyAnswer(accepted, error);
}
