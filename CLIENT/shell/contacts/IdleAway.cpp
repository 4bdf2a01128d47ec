/*
 * Decides from the idle time when the program sets "away" by itself and when it returns to
 * "online"; bAutoAway links the two, so a status it did not set brings no return.
 */
#include "IdleAway.h"

#include <cstdio>
#include <cstring>

namespace {

void Save(IdleAwayState& state, const char* status)
{
    // Holds ten characters and the terminator; longer text is cut.
    std::snprintf(state.szSavedStatus, sizeof state.szSavedStatus, "%s", status ? status : "");
}

IdleAwayCommand BackOnline(IdleAwayState& state)
{
    if (!state.bAutoAway)
        return IdleAwayCommand::None;
    state.bAutoAway = 0;
    return IdleAwayCommand::Online;
}

} // namespace

void StartIdleAway(IdleAwayState& state, int hooksInstalled, std::uint32_t now, const char* loginStatus)
{
    state.bIdleHooks = hooksInstalled;
    state.dwIdleCheckTick = now;
    Save(state, loginStatus);
    state.bAutoAway = 0;
}

IdleAwayCommand CheckIdleAway(IdleAwayState& state, const IdleCheckInput& in)
{
    if (!in.signedIn)
        return IdleAwayCommand::None;
    if (!state.bIdleHooks || !in.awayOnIdle)
        return BackOnline(state);
    // Unsigned subtraction keeps the difference right when the tick count wrapped in between.
    std::uint32_t idle = (in.now - in.lastInput) / 60000;
    state.dwIdleCheckTick = in.now;
    // A negative limit never turns to away.
    if (in.idleMinutes < 0 || idle < static_cast<std::uint32_t>(in.idleMinutes))
        return BackOnline(state);
    if (state.bAutoAway || !in.loginStatus || std::strcmp(in.loginStatus, "online") != 0)
        return IdleAwayCommand::None;
    Save(state, in.loginStatus);
    state.bAutoAway = 1;
    return IdleAwayCommand::Away;
}
