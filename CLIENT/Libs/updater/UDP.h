#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace updater {

class TDWORDBloomFilter;
class TSocks5Relay;

class EUDPError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Windows socket error: %s (%d), on API '%s'" with the system's text of err.
std::string SocketErrorText(int err, const char* api);

// SetActive of a datagram endpoint: nothing when it already is so; off closes; on opens, and an open that
// fails closes what it had made before its error goes on.
template <class Open, class Close>
void SwitchActive(bool active, bool current, Open open, Close close)
{
    if (active == current)
        return;
    if (!active) {
        close();
        return;
    }
    try {
        open();
    } catch (...) {
        close();
        throw;
    }
}

// One datagram socket with its own receive thread and optional relaying through a SOCKS5 proxy.
// Addresses are IPv4 in network byte order, as the socket layer holds them; ports are host order.
class TUDP {
public:
    using TUDPReadEvent = std::function<void(TUDP& sender)>;
    using TUDPErrorEvent = std::function<void(TUDP& sender, const std::string& message)>;

    static constexpr int kProxyWaiting = 0;
    static constexpr int kProxyReady = 1;
    static constexpr int kProxyFailed = 2;
    static constexpr uint32_t kPeerFilterCapacity = 100000;

    TUDP();
    ~TUDP();
    TUDP(const TUDP&) = delete;
    TUDP& operator=(const TUDP&) = delete;

    bool Active() const { return m_active; }
    // Opening raises EUDPError on failure; closing joins the receive thread.
    void SetActive(bool active);

    uint32_t DefaultIP() const { return m_defaultIP; }
    void SetDefaultIP(uint32_t address) { m_defaultIP = address; }
    uint16_t DefaultPort() const { return m_defaultPort; }
    void SetDefaultPort(uint16_t port) { m_defaultPort = port; }
    bool AutoIncPort() const { return m_autoIncPort; }
    void SetAutoIncPort(bool on) { m_autoIncPort = on; }
    bool EnableBroadcast() const { return m_enableBroadcast; }
    void SetEnableBroadcast(bool on) { m_enableBroadcast = on; }
    int BufferSize() const { return m_bufferSize; }
    void SetBufferSize(int size) { m_bufferSize = size; }
    int SendBufSize() const { return m_sendBufSize; }
    void SetSendBufSize(int size);
    int RecvBufSize() const { return m_recvBufSize; }
    void SetRecvBufSize(int size);
    int EventIndex() const { return m_eventIndex; }
    void SetEventIndex(int index) { m_eventIndex = index; }
    // The port the socket is bound to, 0 while unbound.
    uint16_t BoundPort() const;

    void SetProxyServer(const std::string& address, uint16_t port, const std::string& user,
                        const std::string& password);
    bool ProxyEnabled() const { return m_proxyEnabled; }
    // While open, True connects to the proxy and waits up to 5000 ms for the relay.
    void SetProxyEnabled(bool on);
    int ProxyState() const;

    void SetOnUDPRead(TUDPReadEvent handler) { m_onRead = std::move(handler); }
    void SetOnUDPError(TUDPErrorEvent handler) { m_onError = std::move(handler); }

    // One read of at most min(capacity, BufferSize) bytes; a longer datagram is discarded (size 0).
    bool ReceiveFrom(uint8_t* buffer, int capacity, int& size, uint32_t& address, uint16_t& port);
    bool SendTo(uint32_t address, uint16_t port, const uint8_t* bytes, int count);

    bool IsKnownPeer(uint32_t address);
    void RememberPeer(uint32_t address);
    void RefreshPeerFilter();

private:
    void Open();
    void Close();
    void BindWithRetries();
    void ApplyBufferSize(int option, int size, const char* api);
    void ListenLoop();
    void ReportError(int err, const char* api);
    void ConnectProxy();
    void CloseProxy();

    std::atomic<bool> m_active{false};
    uint32_t m_defaultIP = 0;
    uint16_t m_defaultPort = 0;
    bool m_autoIncPort = false;
    bool m_enableBroadcast = false;
    int m_bufferSize = 4088;
    int m_sendBufSize = 32768;
    int m_recvBufSize = 32768;
    int m_eventIndex = 0;

    std::string m_proxyAddress;
    uint16_t m_proxyPort = 0;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    std::atomic<bool> m_proxyEnabled{false};
    std::shared_ptr<TSocks5Relay> m_relay;
    mutable std::mutex m_relayLock;

    int m_socket = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_listener;

    std::mutex m_filterLock;
    std::unique_ptr<TDWORDBloomFilter> m_filter;

    TUDPReadEvent m_onRead;
    TUDPErrorEvent m_onError;
};

} // namespace updater
