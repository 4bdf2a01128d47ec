/*
 * Checks the mapping from virtual key codes to X key symbols, and that without an X11 display
 * registering fails and leaves no id behind.
 */
#include "GlobalHotKeys.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

TEST(GlobalHotKeysTest, VirtualKeysNameTheirKeySymbols)
{
    // F1 to F24 are the codes 112 to 135, so the neighbours 111 and 136 must give 0.
    const std::pair<UINT, unsigned long> cases[] = {
        {'X', XK_x}, {'A', XK_a}, {'0', XK_0}, {120, XK_F9}, {112, XK_F1}, {135, XK_F24}, {97, XK_KP_1},
        {105, XK_KP_9}, {13, 0},   {111, 0},   {136, 0},
    };
    for (const auto& [virtualKey, keysym] : cases)
        EXPECT_EQ(KeySymOfVirtualKey(virtualKey), keysym) << virtualKey;
}

TEST(GlobalHotKeysTest, WithoutADisplayEveryKeyIsUnavailable)
{
    // The tests run offscreen: there is no X11 display to grab keys on.
    CGlobalHotKeys keys(0);
    EXPECT_FALSE(keys.Register(1002, MOD_CONTROL | MOD_ALT, 120));
    EXPECT_FALSE(keys.IsRegistered(1002));
    EXPECT_FALSE(keys.Unregister(1002));
}
