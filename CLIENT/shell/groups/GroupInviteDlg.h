#pragma once

#include "InviteDlg.h"

// "邀请加入": the invite dialog's design for a group's invitees; the recipient chooser runs in its group
// mode and the title given becomes the caption.
class CGroupInviteDlg : public CInviteDlg {
    Q_OBJECT

public:
    enum : int { IDC_GROUP_ACCOUNTS = 1536, IDC_GROUP_ADDRESS_BOOK = 1992 };

    CGroupInviteDlg(const CContactTreeHost& contacts, const QString& title);
};
