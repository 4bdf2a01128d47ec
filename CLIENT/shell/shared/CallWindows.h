#pragma once

class CChatDlg;
struct UserRecord;

// Opens the chat window of a user on its call page.
class ICallWindows {
public:
    // The window, made when none was open; null when none can be.
    virtual CChatDlg* OpenCallWindow(UserRecord* user) = 0;

protected:
    ~ICallWindows() = default;
};
