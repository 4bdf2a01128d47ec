#pragma once

#include "InviteDlg.h"

#include <cstdint>
#include <vector>

// "邀请加入": the invite dialog's design for a group's invitees; the recipient chooser runs in its group
// mode and the accounts come back through the edit.
class CGroupInviteDlg : public CInviteDlg {
    Q_OBJECT

public:
    enum : int { IDC_GROUP_ACCOUNTS = 1536, IDC_GROUP_ADDRESS_BOOK = 1992 };

    CGroupInviteDlg(CMainDlg& main, const QString& title);

    // Reads the accounts edit: 0 and the user's own uid dropped, at most 100. False for an empty text.
    bool ParseInvitees();
    const std::vector<std::uint32_t>& Invitees() const { return m_invitees; }

private:
    std::uint32_t m_ownUid;
    std::vector<std::uint32_t> m_invitees;
};
