// The deployment's switches in "VorlanConfig.ini": read at start-up, each bad value logged and replaced by
// the built-in one.

#include "ClientSettings.h"
#include "DeploymentSwitches.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Ties a configuration key to its settings member through a pointer to member, so one loop can set
// or check all the switches. The value in other must be valid and differ from builtIn, or a test
// could not tell a loaded value from a default.
struct Switch {
    const char* key;
    int ClientSettings::*field;
    int builtIn;
    int other;
};

// For example, nShopLinkMode accepts 0 to 2 and is built in as 2, so 0 serves as its other value.
// A new switch added here is covered by the three tests that loop over this table.
const Switch kSwitches[] = {
    {"bMenuExtras", &ClientSettings::bMenuExtras, 0, 1},
    {"bWebLinksOn", &ClientSettings::bWebLinksOn, 0, 1},
    {"bMenuOptionA", &ClientSettings::bMenuOptionA, 1, 0},
    {"bMenuOptionB", &ClientSettings::bMenuOptionB, 0, 1},
    {"bMenuOptionC", &ClientSettings::bMenuOptionC, 1, 0},
    {"bCardOptionA", &ClientSettings::bCardOptionA, 1, 0},
    {"bCardOptionB", &ClientSettings::bCardOptionB, 1, 0},
    {"bChatOptionA", &ClientSettings::bChatOptionA, 1, 0},
    {"bChatOptionB", &ClientSettings::bChatOptionB, 1, 0},
    {"bPanelOptionA", &ClientSettings::bPanelOptionA, 1, 0},
    {"bWebOption", &ClientSettings::bWebOption, 1, 0},
    {"bWebLinkOption", &ClientSettings::bWebLinkOption, 1, 0},
    {"nConferenceOption", &ClientSettings::nConferenceOption, 0, 1},
    {"bExtraWindow", &ClientSettings::bExtraWindow, 0, 1},
    {"bNoticePopupOff", &ClientSettings::bNoticePopupOff, 0, 1},
    {"nShopLinkMode", &ClientSettings::nShopLinkMode, 2, 0},
    {"bFixedServerHost", &ClientSettings::bFixedServerHost, 1, 0},
    {"bChargeOn", &ClientSettings::bChargeOn, 0, 1},
};

class DeploymentSwitchesTest : public ::testing::Test {
protected:
    void SetUp() override { g_ClientSettings = ClientSettings(); }
    // Fixture members are destroyed after TearDown, so this last load still runs while m_home
    // exists.
    void TearDown() override
    {
        g_ClientSettings = ClientSettings();
        LoadGlobalConfiguration();
    }

    // Truncate replaces what an earlier loop pass wrote. The file is closed, and so flushed, when
    // it goes out of scope, before the caller starts the load. A failed ASSERT_TRUE leaves only
    // this helper, not the calling test.
    void WriteConfiguration(const QByteArray& text)
    {
        QFile file(m_home.file(QStringLiteral("VorlanConfig.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    vortest::TempHome m_home;
};

} // namespace

TEST_F(DeploymentSwitchesTest, EverySwitchIsTakenFromTheConfigurationFile)
{
    QByteArray text = "[ClientSettings]\n";
    for (const Switch& s : kSwitches)
        text += QByteArray(s.key) + "=" + QByteArray::number(s.other) + "\n";
    WriteConfiguration(text);
    // Capturing starts just before the load, so the check for no "switch" line concerns this load.
    vortest::LogCapture log;
    LoadGlobalConfiguration();
    for (const Switch& s : kSwitches)
        EXPECT_EQ(g_ClientSettings.*s.field, s.other) << s.key;
    EXPECT_TRUE(log.lines(QStringLiteral("switch")).isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(DeploymentSwitchesTest, TheShippedConfigurationHoldsTheBuiltInValuesOfEverySwitch)
{
    // QFile::copy does not overwrite, so the copy succeeds only while the temporary home has no
    // configuration file yet.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VOR_BIN_DIR "/VorlanConfig.ini"), m_home.file(QStringLiteral("VorlanConfig.ini"))));
    // Starting from the other values shows that the load really writes each switch; with the
    // defaults in place, a key missing from the shipped file would be harder to notice.
    for (const Switch& s : kSwitches)
        g_ClientSettings.*s.field = s.other;
    vortest::LogCapture log;
    LoadGlobalConfiguration();
    for (const Switch& s : kSwitches)
        EXPECT_EQ(g_ClientSettings.*s.field, s.builtIn) << s.key;
    EXPECT_TRUE(log.lines(QStringLiteral("switch")).isEmpty()) << "every key is there";
}

// Each case gives one faulty line, the value expected after the load and the message expected in
// the log. 99999999999 does not fit an int, so it is reported as no number and not as out of
// range. The last case sets a different key from the one it checks, which makes bMenuOptionA a
// missing key.
TEST_F(DeploymentSwitchesTest, ABadValueGivesTheBuiltInOneAndALogLine)
{
    const struct {
        const char* line;
        int ClientSettings::*field;
        int expected;
        const char* logged;
    } cases[] = {
        {"bMenuExtras=yes", &ClientSettings::bMenuExtras, 0, "switch bMenuExtras is no number: yes"},
        {"bMenuExtras=1x", &ClientSettings::bMenuExtras, 0, "switch bMenuExtras is no number: 1x"},
        {"bMenuExtras=2", &ClientSettings::bMenuExtras, 0, "switch bMenuExtras out of range 0 to 1 : 2"},
        {"bWebOption=-1", &ClientSettings::bWebOption, 1, "switch bWebOption out of range 0 to 1 : -1"},
        {"nShopLinkMode=3", &ClientSettings::nShopLinkMode, 2, "switch nShopLinkMode out of range 0 to 2 : 3"},
        {"bFixedServerHost=99999999999", &ClientSettings::bFixedServerHost, 1,
         "switch bFixedServerHost is no number: 99999999999"},
        {"bMenuOptionC=", &ClientSettings::bMenuOptionC, 1, "switch bMenuOptionC not set, built-in value 1"},
        {"bMenuOptionB=1", &ClientSettings::bMenuOptionA, 1, "switch bMenuOptionA not set, built-in value 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteConfiguration(QByteArray("[ClientSettings]\n") + c.line + "\n");
        // 7 is neither an expected value nor in any switch's range, so it cannot survive unnoticed
        // if the load leaves the field alone.
        g_ClientSettings.*c.field = 7;
        vortest::LogCapture log;
        LoadGlobalConfiguration();
        EXPECT_EQ(g_ClientSettings.*c.field, c.expected);
        EXPECT_EQ(log.lines(QString::fromLatin1(c.logged)).size(), 1) << log.lines().join('\n').toStdString();
    }
}

// The first pass has a file without the section, the second removes that file. Both must log a
// single summary line, not one line for each switch.
TEST_F(DeploymentSwitchesTest, WithoutTheSectionOrTheFileEverySwitchIsBuiltInWithOneLine)
{
    for (const QByteArray& text : {QByteArray("[netconfig]\ndefault_port=6218\n"), QByteArray()}) {
        if (text.isEmpty())
            QFile::remove(m_home.file(QStringLiteral("VorlanConfig.ini")));
        else
            WriteConfiguration(text);
        for (const Switch& s : kSwitches)
            g_ClientSettings.*s.field = s.other;
        vortest::LogCapture log;
        LoadGlobalConfiguration();
        for (const Switch& s : kSwitches)
            EXPECT_EQ(g_ClientSettings.*s.field, s.builtIn) << s.key;
        EXPECT_EQ(log.lines(QStringLiteral("every switch keeps its built-in value")).size(), 1);
    }
}
