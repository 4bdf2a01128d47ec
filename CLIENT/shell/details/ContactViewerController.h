#pragma once

#include "WinTypes.h"

#include <cstdint>
#include <functional>

class CUserLists;
struct ContactRemarkRecord;
struct UserRecord;

// The personal settings library's viewer of a user's details, and what the viewer asks of the program:
// a user's details anew, a contact's remark stored on the server.
class CContactViewerController {
public:
    using RemarkSender = std::function<int(const ContactRemarkRecord*)>;
    // The viewers open over the window of owner.
    CContactViewerController(const CUserLists& lists, HWND owner, RemarkSender sendRemark);

    // The viewer of a contact; nothing for a uid that is no contact.
    void ShowContact(std::uint32_t uid);
    void Show(UserRecord* record, int mode);
    // Fresh details of a user go to the user's open viewer.
    void PassDetails(const UserRecord& record);
    // A request of the viewer (WM_PARA_NOTIFY).
    LRESULT OnParaRequest(WPARAM kind, LPARAM value);

private:
    const CUserLists& m_lists;
    HWND m_owner;
    RemarkSender m_sendRemark;
};
