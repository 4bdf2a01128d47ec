/*
 * Checks how the server parameters move between the configuration file, the parameter store,
 * g_Settings and the protocol's own port and service number fields. Loading fills g_Settings and
 * writes built-in values back to the store where needed. Saving goes to the store and the protocol
 * fields but leaves the addresses and ports in g_Settings alone until a later load. The proxy
 * settings are saved separately, and their password needs a protection object to be set first.
 */
#include "ServerParameters.h"

#include "SettingsTestSupport.h"
#include "UserOptions.h"

#include <QFile>

#include <cstdio>

namespace {

class ServerParametersTest : public SettingsTest {
protected:
    // The base set-up comes first. The global configuration is loaded before each test because its
    // bFixedServerHost switch decides which host LoadServerParameters uses.
    void SetUp() override
    {
        SettingsTest::SetUp();
        LoadGlobalConfiguration();
        g_ProtocolServerFields = {&m_tcp, &m_udp, &m_sms};
    }
    void TearDown() override
    {
        // The global holds pointers to this fixture's members, so it must be cleared before the
        // fixture is destroyed, or later code would write through dangling pointers.
        g_ProtocolServerFields = {};
        SettingsTest::TearDown();
    }
    void WriteIni(const char* text)
    {
        QFile ini(m_home.file("VorlanConfig.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    }

    // These receive the values handed to the protocol through g_ProtocolServerFields, which lets
    // the tests see what was applied.
    std::uint16_t m_tcp = 0;
    std::uint16_t m_udp = 0;
    std::uint32_t m_sms = 0;
};

} // namespace

// With nothing stored, each listed key is created with its built-in value, and the service number
// also reaches the protocol field. Of the proxy keys the type is written, but the proxy address
// stays missing.
TEST_F(ServerParametersTest, FirstStartWritesTheBuiltInValues)
{
    ASSERT_TRUE(LoadServerParameters(0));
    const std::pair<const char*, std::string> expected[] = {
        {"more_server_ip", kBuiltInServerHost}, {"my_tcp_port", "6218"},      {"my_udp_port", "6238"},
        {"proxy_server_type", "0"},             {"sms_srv_sn", "100046"},     {"Mcu_server_ipaddr", kBuiltInServerHost},
        {"Mcu_server_port", "6228"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(Stored(0, key), value) << key;
    EXPECT_STREQ(g_Settings.szServerHost, kBuiltInServerHost);
    EXPECT_STREQ(g_Settings.szConferenceHost, kBuiltInServerHost);
    EXPECT_EQ(g_Settings.nTcpPort, 6218);
    EXPECT_EQ(g_Settings.nUdpPort, 6238);
    EXPECT_EQ(g_Settings.dwSmsSerial, 100046u);
    EXPECT_EQ(g_Settings.nConferencePort, 6228);
    EXPECT_EQ(m_sms, 100046u);
    EXPECT_EQ(Stored(0, "proxy_server_ip"), "<missing>");
}

// The stored port is only a copy of the one in use. After the first load the store holds 7000, yet
// the second load, with no default_port in the file, goes back to 6218 and overwrites it.
TEST_F(ServerParametersTest, TcpPortComesFromTheConfigurationFileAtEveryStart)
{
    WriteIni("[netconfig]\r\ndefault_port=7000\r\n");
    ASSERT_TRUE(LoadServerParameters(0));
    EXPECT_EQ(g_Settings.nTcpPort, 7000);
    EXPECT_EQ(Stored(0, "my_tcp_port"), "7000");

    WriteIni("[netconfig]\r\n");
    ASSERT_TRUE(LoadServerParameters(0));
    EXPECT_EQ(g_Settings.nTcpPort, 6218);
    EXPECT_EQ(Stored(0, "my_tcp_port"), "6218");
}

// While bFixedServerHost is 1, the stored host is ignored but not overwritten, so it takes effect
// once the switch is 0. The conference host and the UDP port come from the store regardless of the
// switch.
TEST_F(ServerParametersTest, StoredValuesAreTakenAndTheHostOnlyWithoutTheFixedHost)
{
    ASSERT_TRUE(SetTextParam(0, "more_server_ip", "10.9.8.7"));
    ASSERT_TRUE(SetTextParam(0, "my_udp_port", "7777"));
    ASSERT_TRUE(SetTextParam(0, "sms_srv_sn", "abc"));
    ASSERT_TRUE(SetTextParam(0, "Mcu_server_ipaddr", "meet.host"));
    ASSERT_TRUE(LoadServerParameters(0));
    EXPECT_STREQ(g_Settings.szServerHost, kBuiltInServerHost);
    EXPECT_EQ(g_Settings.nUdpPort, 7777);
    // A service number that is no number falls back to the built-in one, which replaces it in the store.
    EXPECT_EQ(g_Settings.dwSmsSerial, 100046u);
    EXPECT_EQ(Stored(0, "sms_srv_sn"), "100046");
    EXPECT_STREQ(g_Settings.szConferenceHost, "meet.host");
    EXPECT_EQ(Stored(0, "more_server_ip"), "10.9.8.7");

    g_ClientSettings.bFixedServerHost = 0;
    ASSERT_TRUE(LoadServerParameters(0));
    EXPECT_STREQ(g_Settings.szServerHost, "10.9.8.7");
}

TEST_F(ServerParametersTest, AStoreThatCannotOpenFailsTheLoadAndTheSave)
{
    // Ends access to the store, so both calls below must report failure.
    VormmngFinish();
    EXPECT_FALSE(LoadServerParameters(0));
    EXPECT_FALSE(SaveServerParameters("h", "6218", "6238", nullptr));
}

TEST_F(ServerParametersTest, SaveAppliesPortsAndStoresAllButTheTcpPort)
{
    struct Case {
        const char* tcp;
        const char* udp;
        const char* sms;
        bool ok;
    };
    const Case cases[] = {
        {"70000", "6238", nullptr, false}, {"-1", "6238", nullptr, false}, {"6218", "65536", nullptr, false},
        // A port is all digits: nothing, or anything after the number, is refused.
        {"", "6238", nullptr, false},      {"80x", "6238", nullptr, false}, {"6218", " ", nullptr, false},
        // Port 0 is no server port; a service number is digits only, at most seven.
        {"0", "6238", nullptr, false},     {"6218", "0", nullptr, false},   {"6218", "6238", "12a", false},
        {"6218", "6238", "12345678", false},
        {"6300", "6400", nullptr, true},   {"6301", "6401", "100099", true},
    };
    g_Settings.nTcpPort = 6218;
    std::snprintf(g_Settings.szServerHost, sizeof g_Settings.szServerHost, "configured.host");
    for (const Case& c : cases) {
        // Cleared for each case, so a value applied by an earlier case cannot pass for this one.
        m_tcp = m_udp = 0;
        EXPECT_EQ(SaveServerParameters("srv.host", c.tcp, c.udp, c.sms), c.ok) << c.tcp << " " << c.udp;
        EXPECT_EQ(g_Settings.nTcpPort, 6218);
        EXPECT_STREQ(g_Settings.szServerHost, "configured.host");
        if (!c.ok) {
            // One bad argument refuses the whole save: with a valid TCP port and UDP port 65536,
            // the TCP port must not be applied either.
            EXPECT_EQ(m_tcp, 0) << c.tcp;
            continue;
        }
        EXPECT_EQ(m_tcp, std::atoi(c.tcp));
        EXPECT_EQ(m_udp, std::atoi(c.udp));
        EXPECT_EQ(Stored(0, "more_server_ip"), "srv.host");
        EXPECT_EQ(Stored(0, "my_udp_port"), c.udp);
    }
    // The TCP port is applied but not stored, since each load takes it from the configuration file
    // or the built-in value.
    EXPECT_EQ(Stored(0, "my_tcp_port"), "<missing>");
    EXPECT_EQ(Stored(0, "sms_srv_sn"), "100099");
    EXPECT_EQ(m_sms, 100099u);
}

// Without a protection object the save fails and no password reaches the store, in plain form or
// otherwise.
TEST_F(ServerParametersTest, ProxyPasswordIsStoredOnlyProtected)
{
    g_Settings.nProxyType = 1;
    std::snprintf(g_Settings.szProxyHost, sizeof g_Settings.szProxyHost, "proxy.lan");
    g_Settings.nProxyPort = 3128;
    std::snprintf(g_Settings.szProxyUser, sizeof g_Settings.szProxyUser, "me");
    std::snprintf(g_Settings.szProxyPassword, sizeof g_Settings.szProxyPassword, "secret");

    EXPECT_FALSE(SaveProxySettings());
    EXPECT_EQ(Stored(0, "proxy_password"), "<missing>");

    FakeProtection protection;
    SetPasswordProtection(&protection);
    ASSERT_TRUE(SaveProxySettings());
    // FakeProtection's sealed form is a prefix and the reversed password, so the stored text
    // visibly differs from the plain one.
    EXPECT_EQ(Stored(0, "proxy_password"), "sealed:terces");
    EXPECT_EQ(Stored(0, "proxy_server_port"), "3128");

    // Clearing the settings ensures that the values checked next come from the store.
    g_Settings = GlobalSettings();
    ASSERT_TRUE(LoadServerParameters(0));
    EXPECT_EQ(g_Settings.nProxyType, 1);
    EXPECT_STREQ(g_Settings.szProxyHost, "proxy.lan");
    EXPECT_EQ(g_Settings.nProxyPort, 3128);
    EXPECT_STREQ(g_Settings.szProxyUser, "me");
    EXPECT_STREQ(g_Settings.szProxyPassword, "secret");

    // A stored form that does not read back means no password.
    ASSERT_TRUE(SetTextParam(0, "proxy_password", "garbage"));
    ASSERT_TRUE(LoadServerParameters(0));
    EXPECT_STREQ(g_Settings.szProxyPassword, "");
}
