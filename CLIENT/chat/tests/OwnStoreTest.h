#pragma once

#include "TestSupport.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <cstdint>

// A signed-in user's stores in a home of the test's own: the user's options and message records.
class OwnStoreTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kOwn = 10001;
    static constexpr std::uint32_t kPeer = 10002;

    void SetUp() override
    {
        g_dwLoginUid = kOwn;
        VormmngStartup();
        VormmngSetRootFolder((m_home.path() + "/Users/").toUtf8().constData());
        InitUserStore(kOwn);
    }

    void TearDown() override
    {
        VormmngShutdown();
        VormmngFinish();
        g_dwLoginUid = 0;
    }

    vortest::TempHome m_home;
};
