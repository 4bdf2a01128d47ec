#pragma once

#include <cstdint>

// The automatic away of the main window: its idle-monitor fields and the decision that the one-second
// idle check takes from them. Ticks are milliseconds that wrap at 2^32.
struct IdleAwayState {
    int bIdleHooks = 0;              // what installing the input hooks answered
    std::uint32_t dwIdleCheckTick = 0; // tick of the last check that read the idle time
    char szSavedStatus[11] = {};     // the keyword when the monitor started or when away was switched on
    int bAutoAway = 0;               // 1 while the program itself has set "away"
};

enum class IdleAwayCommand { None, Away, Online };

struct IdleCheckInput {
    bool signedIn;            // the main window's online flag
    bool awayOnIdle;          // option "is_set_leave_idle"
    int idleMinutes;          // option "tm_of_leave_idle"
    std::uint32_t now;        // the tick count now
    std::uint32_t lastInput;  // the idle monitor's last-input tick
    const char* loginStatus;  // the own presence keyword
};

// When the main window opens, after installing the input hooks.
void StartIdleAway(IdleAwayState& state, int hooksInstalled, std::uint32_t now, const char* loginStatus);

// One idle check: updates the state and tells which status command the main window runs. Only "online"
// turns to "away"; the return after input always goes to "online".
IdleAwayCommand CheckIdleAway(IdleAwayState& state, const IdleCheckInput& in);
