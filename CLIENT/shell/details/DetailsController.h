#pragma once

#include "KeyedPtrList.h"
#include "UserDetailWindows.h"
#include "UserInfoHost.h"

#include <cstdint>

class CUserInfoDlg;
class CUserLists;
class QWidget;
struct UserRecord;

// The user detail windows of the main window, one per uid, raised when open; mode 1 edits the signed-in
// user's own profile. The windows reach the program through this controller.
class CDetailsController final : public IUserInfoHost, public IUserDetailWindows {
public:
    explicit CDetailsController(const CUserLists& lists);

    CUserInfoDlg* OpenUserWindow(const UserRecord* user, int mode);
    CUserInfoDlg* OpenOwnDetails();
    void ViewUserDetails(const UserRecord& user) override;
    CUserInfoDlg* UserWindow(std::uint32_t uid) const;
    // The server's answer to the own profile sent ("MOD").
    void OnProfileAnswer(bool accepted, int error);
    KeyedPtrList<QWidget>& Windows() { return m_windows; }

    std::uint32_t LoginUid() const override;
    int RequestUserDetails(std::uint32_t uid) override;
    int SendOwnProfile(const ProfileValues& profile) override;
    bool IsLoginPassword(const char* typed) const override;
    void AdoptNewPassword(const char* password) override;
    void UserWindowClosed(std::uint32_t uid) override;

private:
    const CUserLists& m_lists;
    KeyedPtrList<QWidget> m_windows;
};
