#pragma once

#include "GbkText.h"
#include "VorparaApi.h"

#include <cstdint>
#include <string>

// A stand-in for the personal settings library's emoticon picker: it answers what the case set in g_pick
// and notes what it was asked.
struct FakePick {
    int result = kPickFaceNothing;
    std::int32_t index = 0;
    std::string file;
    std::uint32_t uid = 0;
    ParaRect button{};
    int calls = 0;
};

inline FakePick g_pick;

inline int FakePickFace(HWND, std::int32_t* index, char* file, std::uint32_t uid, ParaRect button)
{
    ++g_pick.calls;
    g_pick.uid = uid;
    g_pick.button = button;
    if (g_pick.result == kPickFaceBuiltin)
        *index = g_pick.index;
    if (g_pick.result == kPickFaceCustom)
        GbkSafeCopy(file, kPickFacePathSize, g_pick.file);
    return g_pick.result;
}
