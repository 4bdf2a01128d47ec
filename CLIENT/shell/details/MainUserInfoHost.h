/*
 * Declares the adapter through which detail windows reach the main dialog without knowing its
 * type.
 */
#pragma once

#include "UserInfoHost.h"

class CMainDlg;

// The main window as the user detail windows see it.
class CMainUserInfoHost final : public IUserInfoHost {
public:
    explicit CMainUserInfoHost(CMainDlg& main) : m_main(main) {}

    std::uint32_t LoginUid() const override;
    int RequestUserDetails(std::uint32_t uid) override;
    int SendOwnProfile(const ProfileValues& profile) override;
    bool IsLoginPassword(const char* typed) const override;
    void AdoptNewPassword(const char* password) override;
    void UserWindowClosed(std::uint32_t uid) override;

private:
    // Held by reference, so the main dialog must outlive this host, and the host the windows that
    // point to it.
    CMainDlg& m_main;
};
