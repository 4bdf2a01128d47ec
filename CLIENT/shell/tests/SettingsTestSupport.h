#pragma once

#include "ClientSettings.h"
#include "PasswordProtection.h"
#include "TestSupport.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <string>

// A program home with a fresh store under its "Users" folder and fresh settings records.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Settings = GlobalSettings();
        g_ClientSettings = ClientSettings();
        g_dwLoginUid = 0;
        SetPasswordProtection(nullptr);
        VormmngStartup();
        VormmngSetRootFolder((m_home.path() + "/Users/").toUtf8().constData());
    }
    void TearDown() override
    {
        VormmngShutdown();
        VormmngFinish();
        SetPasswordProtection(DefaultPasswordProtection());
    }

    // The stored text of a key, or "<missing>".
    static std::string Stored(std::uint32_t uid, const char* key)
    {
        char text[512];
        return GetTextParam(uid, key, text, sizeof text) ? std::string(text) : std::string("<missing>");
    }

    vortest::TempHome m_home;
};

// Reversible and visibly not the clear text.
class FakeProtection : public PasswordProtection {
public:
    bool Protect(std::string_view clear, std::string& stored) override
    {
        stored = "sealed:" + std::string(clear.rbegin(), clear.rend());
        return true;
    }
    bool Unprotect(std::string_view stored, std::string& clear) override
    {
        if (stored.substr(0, 7) != "sealed:")
            return false;
        clear.assign(stored.rbegin(), stored.rend() - 7);
        return true;
    }
};
