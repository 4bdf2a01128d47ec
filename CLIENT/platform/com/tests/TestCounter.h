/*
 * Gives the plug-in and its tests the same ids and interface to agree on.
 */
#pragma once

#include "ComBase.h"

// The interface and class of the test plug-in.
inline constexpr CLSID CLSID_TestCounter = {0x1C0FFEE1, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
inline constexpr IID IID_ITestCounter = {0x2C0FFEE2, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF7}};
inline constexpr const char* kTestCounterProgId = "VorTest.Counter.1";

struct ITestCounter : IUnknown {
    virtual int Next() = 0;

protected:
    // Protected, so callers cannot delete through the interface and must use Release.
    ~ITestCounter() = default;
};
