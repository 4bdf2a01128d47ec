#pragma once

#include <cstdint>

// The main window's list of side windows (notice viewers, received short messages) by key.
class ISideWindows {
public:
    // A side window leaves the list as it closes.
    virtual void ForgetSideWindow(std::uint32_t key) = 0;

protected:
    ~ISideWindows() = default;
};
