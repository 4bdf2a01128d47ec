#pragma once

#include <cstdint>
#include <vector>

class CChatDlg;

// The chat windows that are open, one per user.
class IOpenChatWindows {
public:
    // The user's window, else null.
    virtual CChatDlg* FindChatWindow(std::uint32_t uid) const = 0;
    // Every open chat window, in the order of the main window's list.
    virtual std::vector<CChatDlg*> ChatWindows() const = 0;

protected:
    ~IOpenChatWindows() = default;
};
