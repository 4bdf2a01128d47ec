#pragma once

#include "CmdStream.h"
#include "Datagram.h"
#include "ReassemblyList.h"
#include "TickCount.h"
#include "UDP.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace updater {

class TStaticBufferQueue;
class TUDPClient;

// One received message as the owner's read handler sees it. The handler may build a reply of up
// to replyCapacity bytes in replyBuffer and set replySize to have it sent back.
struct TRecvData {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    uint8_t* replyBuffer = nullptr;
    int32_t replyCapacity = 0;
    int32_t replySize = 0;
    uint32_t senderUserId = 0;
    uint32_t messageNumber = 0;
    uint32_t senderAddress = 0;
    uint16_t senderPort = 0;
    uint8_t frameType = kFrameMessage;
    uint8_t kind = 0;
    TUDP* socket = nullptr;
};

// A worker of the client: checks, reassembles and dispatches queued datagrams.
class TUDPWorkThread {
public:
    TCmdStream& CmdStream() { return m_stream; }

private:
    friend class TUDPClient;
    explicit TUDPWorkThread(TUDPClient& client);
    void Run();

    TUDPClient& m_client;
    TCmdStream m_stream;
    std::vector<uint8_t> m_reply;
    std::atomic<bool> m_terminated{false};
    std::thread m_thread;
};

struct TUDPClientCounters {
    uint64_t dropped = 0;
    uint64_t badCheck = 0;
    uint64_t bytesReceived = 0;
    uint64_t bytesSent = 0;
    uint64_t failedSends = 0;
    uint64_t datagramsReceived = 0;
    uint64_t datagramsSent = 0;
    uint64_t datagramsProcessed = 0;
};

// Owns one or more sockets, queues what they receive, checks and reassembles it on worker threads,
// matches replies to waiting requests and hands every other message to its owner.
// Addresses are IPv4 in network byte order; ports are host order.
class TUDPClient {
public:
    using TUDPClientReadEvent = std::function<void(TUDPWorkThread& sender, TRecvData& data)>;
    using TUDPClientFTPDataEvent = std::function<void(TUDP& sender, const uint8_t* buffer, int32_t length,
                                                      uint32_t peerAddress, uint16_t peerPort)>;
    using TErrorNotifyEvent = std::function<void(TUDPClient& sender, const std::string& message)>;
    using TAddressSource = std::function<std::vector<uint32_t>()>;

    static constexpr int kNodeSize = 1312;
    static constexpr int kNodeDataSize = 1300;
    static constexpr int kRefreshWaitMs = 500;
    static constexpr int kRefreshWaits = 601;
    static constexpr size_t kMaxLocalAddresses = 10;

    TUDPClient();
    ~TUDPClient();
    TUDPClient(const TUDPClient&) = delete;
    TUDPClient& operator=(const TUDPClient&) = delete;

    bool Active() const { return m_active; }
    // Opening raises EUDPError when a socket cannot be opened. Not to be called from a read handler.
    void SetActive(bool active);

    uint32_t UserID() const { return m_userId; }
    void SetUserID(uint32_t id) { m_userId = id; }
    int DefaultPort() const { return m_defaultPort; }
    void SetDefaultPort(int port);
    bool ServerMode() const { return m_serverMode; }
    void SetServerMode(bool on) { m_serverMode = on; }
    bool UsedMulIPBind() const { return m_usedMulIPBind; }
    void SetUsedMulIPBind(bool on) { m_usedMulIPBind = on; }
    int MaxBufferCount() const { return m_maxBufferCount; }
    void SetMaxBufferCount(int count) { m_maxBufferCount = count; }
    int WorkThreadCount() const { return m_workThreadCount; }
    void SetWorkThreadCount(int count) { m_workThreadCount = count; }

    // Address of the single socket (0, any address, unless a caller such as a test pins it).
    void SetBindAddress(uint32_t address) { m_bindAddress = address; }
    // The host's own addresses for one socket each; the host name's addresses unless replaced.
    void SetLocalAddressSource(TAddressSource source) { m_addressSource = std::move(source); }
    // Clock of the reassembly deadlines; set before activation.
    void SetTickSource(TickSource ticks);
    // The owner's closing flag: waits end when it is set.
    void SetStopFlag(const std::atomic<bool>* flag) { m_stopFlag = flag; }

    void SetOnUDPClientRead(TUDPClientReadEvent handler) { m_onRead = std::move(handler); }
    void SetOnUDPClientFTPData(TUDPClientFTPDataEvent handler) { m_onFtpData = std::move(handler); }
    void SetOnUDPClientError(TErrorNotifyEvent handler) { m_onError = std::move(handler); }

    TUDP* DefaultSocket();
    size_t SocketCount() const { return m_sockets.size(); }

    // A one-way message; no reply is awaited.
    bool SendTo(uint32_t address, uint16_t port, const uint8_t* data, int32_t size);
    // Sends a request and waits for the reply from the address and port it went to.
    // userId 0 means our own; messageNumber 0 means a new random one.
    bool Request(uint32_t address, uint16_t port, const uint8_t* sendData, int32_t sendSize, uint8_t* replyBuffer,
                 int32_t replyCapacity, int32_t& replySize, uint32_t userId = 0, uint32_t messageNumber = 0,
                 uint32_t timeoutMs = 5000);
    // One ready datagram, through the given socket or the one chosen for the address.
    bool SendDatagram(uint32_t address, uint16_t port, TUDP* socket, const uint8_t* bytes, int32_t count);

    TUDPClientCounters Counters() const;
    const TReassemblyList& Reassembly() const { return *m_reassembly; }

private:
    friend class TUDPWorkThread;

    struct PendingRequest {
        uint32_t messageNumber = 0;
        uint32_t address = 0;
        uint16_t port = 0;
        uint8_t* buffer = nullptr;
        int32_t capacity = 0;
        int32_t replySize = 0;
        bool replied = false;
    };

    void Open();
    void Close();
    std::vector<uint32_t> LocalAddresses();
    void OpenSocket(uint32_t address, int index);
    void RefreshLoop();
    void OnSocketRead(TUDP& socket, uint32_t index);
    void ProcessNode(TUDPWorkThread& worker, const uint8_t* node);
    void Dispatch(TUDPWorkThread& worker, const DatagramHeader& header, const uint8_t* data, size_t size,
                  uint32_t address, uint16_t port, uint32_t socketIndex);
    void MatchReply(const DatagramHeader& header, const uint8_t* data, size_t size, uint32_t address,
                    uint16_t port);
    bool SendMessage(uint8_t kind, uint32_t userId, uint32_t messageNumber, const uint8_t* data, size_t size,
                     uint32_t address, uint16_t port, TUDP* socket);
    bool SendRaw(TUDP* socket, uint32_t address, uint16_t port, const uint8_t* bytes, size_t count);
    TUDP* ChooseSocket(uint32_t address);
    uint32_t NextMessageNumber();
    bool StopRequested() const;
    void ReportError(const std::string& message);
    bool WaitForNode(std::chrono::milliseconds timeout);

    std::atomic<bool> m_active{false};
    std::atomic<uint32_t> m_userId;
    int m_defaultPort = 2010;
    bool m_serverMode = false;
    bool m_usedMulIPBind = false;
    int m_maxBufferCount = 256;
    int m_workThreadCount = 5;
    uint32_t m_bindAddress = 0;
    TAddressSource m_addressSource;
    const std::atomic<bool>* m_stopFlag = nullptr;

    TUDPClientReadEvent m_onRead;
    TUDPClientFTPDataEvent m_onFtpData;
    TErrorNotifyEvent m_onError;

    std::shared_mutex m_socketsLock;
    std::vector<std::unique_ptr<TUDP>> m_sockets;
    std::unique_ptr<TStaticBufferQueue> m_queue;
    std::vector<std::unique_ptr<TUDPWorkThread>> m_workers;
    std::mutex m_nodeLock;
    std::condition_variable m_nodeReady;

    std::thread m_refresh;
    std::mutex m_refreshLock;
    std::condition_variable m_refreshWake;
    bool m_refreshStop = false;

    std::mutex m_pendingLock;
    std::condition_variable m_replied;
    std::list<std::shared_ptr<PendingRequest>> m_pending;

    std::unique_ptr<TReassemblyList> m_reassembly;

    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_badCheck{0};
    std::atomic<uint64_t> m_bytesReceived{0};
    std::atomic<uint64_t> m_bytesSent{0};
    std::atomic<uint64_t> m_failedSends{0};
    std::atomic<uint64_t> m_datagramsReceived{0};
    std::atomic<uint64_t> m_datagramsSent{0};
    std::atomic<uint64_t> m_datagramsProcessed{0};
};

} // namespace updater
