/*
 * Loads the server parameters from a settings store into g_Settings, and checks, applies and
 * stores the ones the user enters. Loading goes through ServerKeys key by key and writes defaults
 * back for some missing keys, so even a load can change the store. Saving changes the running
 * values first and the store of uid 0 afterwards. The short-message number, and on saving the
 * ports too, are also copied to the protocol layer through the pointers in g_ProtocolServerFields.
 */
#include "ServerParameters.h"

#include "AppFolder.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "PasswordProtection.h"
#include "PrivateProfile.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

// Each pointer is tested before use, so loading and saving also work before start-up has set them.
ProtocolServerFields g_ProtocolServerFields;

namespace {

constexpr int kDefaultTcpPort = 6218;
constexpr int kDefaultUdpPort = 6238;
constexpr std::uint32_t kDefaultSmsSerial = 100046;
constexpr int kDefaultConferencePort = 6228;

// Reads and writes the server keys of one open settings store.
class ServerKeys {
public:
    explicit ServerKeys(std::uint32_t uid) : m_uid(uid) {}

    // Each read reuses m_text, so what text() returns must be copied or parsed before the next key
    // is read.
    bool Read(const char* key) { return VormmngGetValue(m_uid, key, m_text, sizeof m_text); }
    const char* text() const { return m_text; }
    bool Write(const char* key, const char* value) { return VormmngSetValue(m_uid, key, value); }
    bool WriteNumber(const char* key, long long value)
    {
        // The longest value, -9223372036854775808, takes 20 characters and a terminator, so 24
        // bytes are enough.
        char text[24];
        std::snprintf(text, sizeof text, "%lld", value);
        return Write(key, text);
    }
    // The stored number, else the default, which is then stored.
    bool NumberOrDefault(const char* key, int fallback, int& target)
    {
        if (Read(key)) {
            target = StoredTextToInt(m_text);
            return true;
        }
        // The target is set before the write, so it holds the default even when storing it fails
        // and false is returned.
        target = fallback;
        return WriteNumber(key, fallback);
    }

private:
    std::uint32_t m_uid;
    char m_text[512] = {};
};

// The port comes from default_port in the ini file beside the application's own files; a missing
// or empty entry gives kDefaultTcpPort.
int ConfiguredTcpPort()
{
    const std::string ini = GetAppPath("VorlanConfig.ini");
    char text[64] = {};
    GetPrivateProfileString("netconfig", "default_port", "", text, sizeof text, ini.c_str());
    return text[0] ? StoredTextToInt(text) : kDefaultTcpPort;
}

// A decimal number of at most maxDigits digits and nothing else, from 1 to maxValue.
bool ParseDecimal(const char* text, std::size_t maxDigits, unsigned long maxValue, unsigned long& value)
{
    if (!text || !*text)
        return false;
    std::size_t digits = 0;
    for (const char* c = text; *c; ++c, ++digits) {
        // Signs, spaces and letters are refused here, which strtoul alone would let through. The
        // digit limit also keeps the number far below overflow: with five digits allowed, "065535"
        // is refused for its length, while "65536" passes this loop and fails the range test
        // below.
        if (*c < '0' || *c > '9' || digits >= maxDigits)
            return false;
    }
    value = std::strtoul(text, nullptr, 10);
    return value >= 1 && value <= maxValue;
}

// A port is 1..65535; port 0 would mean "any port" to the socket layer.
bool ParsePort(const char* text, std::uint16_t& port)
{
    unsigned long value = 0;
    if (!ParseDecimal(text, 5, 65535, value)) {
        std::fprintf(stderr, "error: settings: \"%s\" is not a port number\n", text ? text : "");
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

// The short-message service number is also a record folder: digits only, at most 7 of them.
bool ParseSmsSerial(const char* text, std::uint32_t& serial)
{
    // Seven digits reach exactly 9999999, so beyond the digit limit the range test only refuses
    // zero, such as "0" or "000".
    unsigned long value = 0;
    if (!ParseDecimal(text, 7, 9999999, value)) {
        std::fprintf(stderr, "error: settings: \"%s\" is not a short-message service number\n", text ? text : "");
        return false;
    }
    serial = static_cast<std::uint32_t>(value);
    return true;
}

// Reads the keys in a fixed order, because the conference host falls back to the server host set
// at the start. It returns false at the first failed write, and the fields filled up to then keep
// their new values.
bool ReadSettings(ServerKeys& keys)
{
    GlobalSettings& s = g_Settings;

    const bool storedHost = keys.Read("more_server_ip");
    if (storedHost && !g_ClientSettings.bFixedServerHost)
        GbkSafeCopy(s.szServerHost, sizeof s.szServerHost, keys.text());
    else
        GbkSafeCopy(s.szServerHost, sizeof s.szServerHost, kBuiltInServerHost);
    // The built-in host is written only when the key is missing. With a fixed server host, a
    // stored one is ignored for this run but stays in the store.
    if (!storedHost && !keys.Write("more_server_ip", kBuiltInServerHost))
        return false;

    // The TCP port is never read from the store: the configured one is written over my_tcp_port at
    // each load.
    s.nTcpPort = ConfiguredTcpPort();
    if (!keys.WriteNumber("my_tcp_port", s.nTcpPort))
        return false;
    if (!keys.NumberOrDefault("my_udp_port", kDefaultUdpPort, s.nUdpPort))
        return false;
    if (!keys.NumberOrDefault("proxy_server_type", 0, s.nProxyType))
        return false;

    // The proxy keys have no stored default: when one is missing, its field keeps the value it
    // already had.
    if (keys.Read("proxy_server_ip"))
        GbkSafeCopy(s.szProxyHost, sizeof s.szProxyHost, keys.text());
    if (keys.Read("proxy_server_port"))
        s.nProxyPort = StoredTextToInt(keys.text());
    if (keys.Read("proxy_username"))
        GbkSafeCopy(s.szProxyUser, sizeof s.szProxyUser, keys.text());
    if (keys.Read("proxy_password")) {
        // A stored password that cannot be read back counts as none.
        std::string clear;
        PasswordProtection* protection = GetPasswordProtection();
        // An empty stored password skips the decryption and stays empty.
        if (keys.text()[0] && (!protection || !protection->Unprotect(keys.text(), clear)))
            clear.clear();
        GbkSafeCopy(s.szProxyPassword, sizeof s.szProxyPassword, clear);
    }

    if (!keys.Read("sms_srv_sn") || !ParseSmsSerial(keys.text(), s.dwSmsSerial)) {
        // A missing or broken number is replaced by the built-in one.
        s.dwSmsSerial = kDefaultSmsSerial;
        if (!keys.WriteNumber("sms_srv_sn", kDefaultSmsSerial))
            return false;
    }
    if (g_ProtocolServerFields.smsSerial)
        *g_ProtocolServerFields.smsSerial = s.dwSmsSerial;

    if (keys.Read("Mcu_server_ipaddr")) {
        GbkSafeCopy(s.szConferenceHost, sizeof s.szConferenceHost, keys.text());
    } else {
        // The fallback is the host chosen above, and writing it makes it permanent: a later change
        // of the server host no longer moves the conference host.
        GbkSafeCopy(s.szConferenceHost, sizeof s.szConferenceHost, s.szServerHost);
        if (!keys.Write("Mcu_server_ipaddr", s.szServerHost))
            return false;
    }
    return keys.NumberOrDefault("Mcu_server_port", kDefaultConferencePort, s.nConferencePort);
}


} // namespace

bool LoadServerParameters(std::uint32_t uid)
{
    if (!OpenUserStore(uid))
        return false;
    ServerKeys keys(uid);
    // The store is closed on both paths, but after a failed read the result of the close no longer
    // matters.
    if (!ReadSettings(keys)) {
        CloseUserStore(uid);
        return false;
    }
    return CloseUserStore(uid);
}

// False can mean two things. A refused value returns before any change; a failure of the store
// returns after the protocol fields and g_Settings already hold the new values, which then last
// only for this run.
bool SaveServerParameters(const char* host, const char* tcpPortText, const char* udpPortText,
                          const char* smsSerialText)
{
    std::uint16_t tcpPort = 0;
    std::uint16_t udpPort = 0;
    std::uint32_t serial = 0;
    // Everything is checked before anything changes, so a refused value leaves all as it was.
    if (!host || !ParsePort(tcpPortText, tcpPort) || !ParsePort(udpPortText, udpPort))
        return false;
    // A null serial skips the check and leaves the number alone everywhere; an empty string is not
    // null and is refused.
    if (smsSerialText && !ParseSmsSerial(smsSerialText, serial))
        return false;
    if (g_ProtocolServerFields.tcpPort)
        *g_ProtocolServerFields.tcpPort = tcpPort;
    if (g_ProtocolServerFields.udpPort)
        *g_ProtocolServerFields.udpPort = udpPort;
    // The configured host and TCP port stay: every login tries its ports from the configured one again.
    g_Settings.nUdpPort = udpPort;
    if (smsSerialText) {
        g_Settings.dwSmsSerial = serial;
        if (g_ProtocolServerFields.smsSerial)
            *g_ProtocolServerFields.smsSerial = serial;
    }

    if (!OpenUserStore(0))
        return false;
    // The texts are stored as entered, not rebuilt from the parsed numbers, so "06238" keeps its
    // leading zero. The first failed write skips those after it.
    bool written = VormmngSetValue(0, "more_server_ip", host) && VormmngSetValue(0, "my_udp_port", udpPortText);
    if (written && smsSerialText)
        written = VormmngSetValue(0, "sms_srv_sn", smsSerialText);
    if (!written)
        std::fprintf(stderr, "error: settings: the server parameters could not be stored\n");
    // Closing comes before the test of written, so the store is closed after a failed write too.
    return CloseUserStore(0) && written;
}
