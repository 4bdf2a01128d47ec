#include "ContactRequests.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "MainUserInfoHost.h"
#include "ProfileRequests.h"
#include "SessionState.h"
#include "UserInfoDlg.h"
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
    // Compared in full whatever the first difference, so the time taken tells nothing.
    const std::size_t held = std::strlen(g_szLoginPassword);
    const std::size_t given = std::strlen(typed);
    unsigned char difference = held == given ? 0 : 1;
    for (std::size_t i = 0; i < held; ++i)
        difference |= static_cast<unsigned char>(g_szLoginPassword[i] ^ (i < given ? typed[i] : 0));
    return difference == 0;
}

void CMainUserInfoHost::AdoptNewPassword(const char* password)
{
    SetRecordText(g_szLoginPassword, password);
    char remembered[8] = {};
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
    if (CUserInfoDlg* open = UserWindow(user->uid)) {
        open->RestartShowTimer(CUserInfoDlg::kRaiseDelay);
        open->ShowRecord(*user);
        return open;
    }
    auto* dlg = new CUserInfoDlg(mode, &m_userInfoHost);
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
    if (CUserInfoDlg* own = UserWindow(LoginUid()))
        own->OnModifyAnswer(accepted, error);
}
