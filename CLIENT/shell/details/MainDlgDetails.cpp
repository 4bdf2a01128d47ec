/*
 * Gives the main dialog its detail windows, one per uid, and gives those windows a host that
 * reaches the program. CMainUserInfoHost passes requests on to the senders, the held login
 * password and the main dialog. CMainDlg finds or creates the windows; when one closes, the host
 * calls ForgetUserWindow to drop it from the list.
 */
#include "ContactRequests.h"
#include "HeldSecret.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "MainUserInfoHost.h"
#include "ProfileRequests.h"
#include "SessionState.h"
#include "UserInfoDlg.h"
#include "UserOptions.h"
#include "UserSettings.h"

#include <cstring>

std::uint32_t CMainUserInfoHost::LoginUid() const
{
    return m_main.LoginUid();
}

int CMainUserInfoHost::RequestUserDetails(std::uint32_t uid)
{
    return MainRequests().SendInfoRequest(uid, INFO_KIND_FRIEND);
}

int CMainUserInfoHost::SendOwnProfile(const ProfileValues& profile)
{
    return SendModifyProfile(m_main.LoginUid(), profile);
}

bool CMainUserInfoHost::IsLoginPassword(const char* typed) const
{
    // A null text counts as a wrong password and is not passed to Matches.
    return typed && LoginPassword().Matches(typed);
}

void CMainUserInfoHost::AdoptNewPassword(const char* password)
{
    LoginPassword().Hold(password);
    char remembered[8] = {};
    // The remembered password is replaced only when the option reads exactly "true"; in other
    // cases an empty text overwrites it.
    const bool remember = GetTextParam(m_main.LoginUid(), "is_record_passward", remembered, sizeof remembered)
        && std::strcmp(remembered, "true") == 0;
    SavePasswordOptions(m_main.LoginUid(), remember ? password : "");
}

void CMainUserInfoHost::UserWindowClosed(std::uint32_t uid)
{
    m_main.ForgetUserWindow(uid);
}

CUserInfoDlg* CMainDlg::OpenUserWindow(const UserRecord* user, int mode)
{
    if (!user)
        return nullptr;
    // For an open window only the delay and the data matter; it is raised after kRaiseDelay, 70
    // ms, and mode is ignored.
    if (CUserInfoDlg* open = UserWindow(user->uid)) {
        open->RestartShowTimer(CUserInfoDlg::kRaiseDelay);
        open->ShowRecord(*user);
        return open;
    }
    auto* dlg = new CUserInfoDlg(mode, &m_userInfoHost);
    // The key must equal the uid that Open stores in the window, because the window hands that uid
    // back when it closes.
    KeyedListAdd(&m_userInfoWindows, user->uid, static_cast<QWidget*>(dlg), kKeyedKindOther);
    dlg->Open(*user);
    return dlg;
}

CUserInfoDlg* CMainDlg::OpenOwnDetails()
{
    // The own record carries the uid only once the own details have come.
    UserRecord own = m_ownUser;
    own.uid = LoginUid();
    return OpenUserWindow(&own, CUserInfoDlg::kEdit);
}

CUserInfoDlg* CMainDlg::UserWindow(std::uint32_t uid) const
{
    return qobject_cast<CUserInfoDlg*>(KeyedListFind(&m_userInfoWindows, uid));
}

void CMainDlg::ForgetUserWindow(std::uint32_t uid)
{
    KeyedListRemove(&m_userInfoWindows, uid);
}

void CMainDlg::OnProfileAnswer(bool accepted, int error)
{
    // The window may be closed before the answer comes; the answer is then dropped.
    if (CUserInfoDlg* own = UserWindow(LoginUid()))
        own->OnModifyAnswer(accepted, error);
}
