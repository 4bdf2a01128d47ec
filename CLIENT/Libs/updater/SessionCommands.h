#pragma once

#include "MD4.h"
#include "TickCount.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace updater {

class TServerAddrManager;
class TSysOpt;
class TUDPClient;
struct TRecvData;

#pragma pack(push, 1)
// The installation's presence on its servers, as the download messages carry it.
struct ClientSession {
    uint32_t UserId = 0;
    uint32_t PublicAddress = 0;
    uint16_t PublicPort = 0;
    uint32_t LocalAddress = 0;
    uint16_t LocalPort = 0;
    uint32_t NetMask = 0;
    uint32_t ServerAddress = 0;
    uint16_t ServerPort = 0;
    uint16_t ClientVersion = 0;
    uint8_t NatType = 0;
};
#pragma pack(pop)
static_assert(sizeof(ClientSession) == 29);

// The library's own session with its servers: user id from the boot server, login, keep-alive, logout,
// server list refresh, and the server's status, NAT type, probe and broadcast messages.
// Messages that change the session are taken only from the server the session is logged in to.
class TSessionCommands {
public:
    static constexpr uint16_t kClientVersion = 1088;
    static constexpr uint32_t kRequestTimeoutMs = 5000;
    static constexpr int32_t kMaxMissedKeepAlives = 5;

    using TSleep = std::function<void(uint32_t ms)>;

    TSessionCommands(TUDPClient& udp, TSysOpt& options, TServerAddrManager& servers, const TMD4Digest& clientId);

    // Addresses in network order, ports in host order. NatType starts at 0 for a public address, else 3.
    void InitSession(uint32_t localAddress, uint16_t localPort, uint32_t netMask);
    // The user id the settings hold, taken before the first login.
    void SetUserId(uint32_t userId);
    // The local port once the socket is open.
    void SetLocalPort(uint16_t port);
    void NoteFailedLogin() { ++m_failedLogins; }
    ClientSession Session() const;

    uint32_t GetClientUserId(bool force);
    uint32_t RequestClientUserId();
    void RequestServerList();
    bool LoginToServer();
    void LogoutFromServer();
    void ReconnectServer();
    void SendKeepAlive();
    void RequestBroadcasts();
    void CheckNewVersion();

    // Routes a received body by its command code; false when it is not a session message.
    bool HandleMessage(const TRecvData& data);
    void OnSessionStatus(const TRecvData& data);
    void OnNatType(const TRecvData& data);
    void OnServerProbe(const TRecvData& data);
    void OnBroadcastMessages(const TRecvData& data);

    bool Online() const { return m_online; }
    int32_t FailedLogins() const { return m_failedLogins; }
    int32_t MissedKeepAlives() const { return m_missedKeepAlives; }
    uint32_t SessionNumber() const { return m_sessionNumber; }
    uint16_t NewestVersion() const { return m_newestVersion; }
    std::string UpdateAddress() const;
    // The server's clock in seconds since 1970, advanced by the ticks since it was set.
    int64_t ServerTime() const;

    void SetClosing(bool closing) { m_closing = closing; }
    // Clock and sleep of the keep-alive wait and of the reconnect passes; set before the session runs.
    void SetClock(TickSource ticks, TSleep sleep);
    // The session record changed (the data module hands it on).
    void SetOnApplySession(std::function<void(const ClientSession&)> handler) { m_onApply = std::move(handler); }
    // Handlers are set before the session runs.
    // The server asks for the shared files to be published again.
    void SetOnRepublish(std::function<void()> handler) { m_onRepublish = std::move(handler); }
    // The registration form's notice of a newer client version; unset while there is no form.
    void SetOnNewVersion(std::function<void()> handler) { m_onNewVersion = std::move(handler); }
    void SetUpdateDownloadStarted(bool started) { m_updateStarted = started; }
    bool UpdateDownloadStarted() const { return m_updateStarted; }
    // The dotted address of the registration server, empty when it cannot be resolved.
    void SetRegistrationResolver(std::function<std::string()> resolver) { m_resolveRegistration = std::move(resolver); }

private:
    bool UserServer(uint16_t& port, uint32_t& address) const;
    void SendSessionCommand(uint16_t command);
    bool FromSessionServer(const TRecvData& data) const;
    void BuildLoginBody(uint8_t* body, int32_t capacity, uint16_t command) const;
    bool WaitForStatus(uint32_t timeoutMs);
    void ApplySession();
    void SetServerTime(int64_t seconds);

    TUDPClient& m_udp;
    TSysOpt& m_options;
    TServerAddrManager& m_servers;
    TMD4Digest m_clientId;

    mutable std::mutex m_sessionLock;
    ClientSession m_session;
    std::atomic<uint32_t> m_sessionNumber{0};
    std::atomic<bool> m_online{false};
    std::atomic<bool> m_replySeen{false};
    std::atomic<int32_t> m_failedLogins{0};
    std::atomic<int32_t> m_missedKeepAlives{0};
    std::atomic<uint16_t> m_newestVersion{0};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_updateStarted{false};

    mutable std::mutex m_textLock;
    std::string m_updateAddress;
    int64_t m_serverTime = 0;
    uint32_t m_serverTimeTick = 0;

    TickSource m_ticks;
    TSleep m_sleep;
    std::function<void(const ClientSession&)> m_onApply;
    std::function<void()> m_onRepublish;
    std::function<void()> m_onNewVersion;
    std::function<std::string()> m_resolveRegistration;
};

} // namespace updater
