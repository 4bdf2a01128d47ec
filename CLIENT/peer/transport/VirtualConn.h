#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CPeerUdpManager;
class CTickTimer;

// A connection between two clients carried as packets over the one UDP socket of the peer channel:
// a three-way handshake with retries, a heartbeat that also reports the receive rate, a close message,
// a silence time-out, a small ring of sent packets and a ring of received packets that the owner drains.
// Data is neither acknowledged nor retransmitted.
//
// Virtual header: byte 0 the sender's short id, byte 1 the receiver's, byte 2 the packet type, byte 3 a
// value; kind 1 pads the header to 12 bytes, kind 2 uses 4. Data follows the header (type 16 only).

constexpr int VIR_CONN_KIND_TCP = 1;
constexpr int VIR_CONN_KIND_UDP = 2;

constexpr unsigned char VIR_PKT_CONNECT = 10;
constexpr unsigned char VIR_PKT_ACCEPT = 11;
constexpr unsigned char VIR_PKT_REFUSE = 12;
constexpr unsigned char VIR_PKT_REDIRECT = 13;
constexpr unsigned char VIR_PKT_ACCEPT_ACK = 14;
constexpr unsigned char VIR_PKT_FIN = 15;
constexpr unsigned char VIR_PKT_DATA = 16;
constexpr unsigned char VIR_PKT_RATE_FIRST = 17;
constexpr unsigned char VIR_PKT_RATE_LAST = 22;

constexpr int VIR_CONN_EVENT_CONNECTED = 1;
constexpr int VIR_CONN_EVENT_FAILED = 2;
constexpr int VIR_CONN_EVENT_DATA = 3;
constexpr int VIR_CONN_EVENT_CLOSED = 5;
constexpr int VIR_CONN_EVENT_ACCEPTED = 6;

// The value of event 2: the connect attempts ran out; a refusal carries its own value byte (1).
constexpr int VIR_CONN_FAILED_NO_ANSWER = 2;
constexpr int VIR_CONN_FAILED_NO_REDIRECT = 3;

constexpr int VIR_CONN_STATUS_NEW = 1;
constexpr int VIR_CONN_STATUS_ACCEPTING = 2;
constexpr int VIR_CONN_STATUS_CONNECTED = 3;
constexpr int VIR_CONN_STATUS_CONN_MY_FIN = 4;
constexpr int VIR_CONN_STATUS_PEER_FIN = 5;

constexpr int VIR_CONN_MODE_PASSIVE = 1;
constexpr int VIR_CONN_MODE_ACTIVE = 2;

// Data bytes one packet carries at most.
constexpr int VIR_CONN_MAX_DATA = 699;
constexpr std::uint32_t VIR_CONN_CONNECT_RETRY_MS = 2000;
constexpr int VIR_CONN_CONNECT_SENDS = 3;
constexpr std::uint32_t VIR_CONN_SILENCE_MS = 10000;
constexpr unsigned VIR_CONN_TICK_MS = 50;
constexpr std::uint32_t VIR_CONN_REPORT_MS = 3000;
constexpr std::uint32_t VIR_CONN_REPORT_BUSY_MS = 500;
constexpr std::uint32_t VIR_CONN_SMOOTHING_MS = 10000;
constexpr std::uint32_t VIR_CONN_SAMPLE_MS = 500;

// The owner's callback: (connection id, event, a, b, c); b and c are always 0. Called on the
// user-interface thread; the owner may close the connection from inside it.
using VirConnCallback = std::function<void(std::uint32_t connId, int event, int a, int b, int c)>;

// Where an owner that takes each data packet as it arrives gets it: (connection id, data, length), the
// data valid for the call and followed by a zero. User-interface thread; the owner may close the
// connection from inside it.
using VirConnDataHandler = std::function<void(std::uint32_t connId, const char* data, int length)>;

// One payload of several sent together: its bytes, and what follows them on the wire where the sender keeps
// that apart (the data behind a header), so the two are not copied together before the socket's one copy.
struct VirConnPayload {
    const char* bytes = nullptr;
    int length = 0;
    const char* rest = nullptr;
    int restLength = 0;

    int Size() const { return length + restLength; }
    // The payload in one piece: bytes when nothing follows them, else the two copied into into (room for
    // Size() bytes).
    const char* Joined(char* into) const
    {
        if (restLength < 1)
            return bytes;
        std::memcpy(into, bytes, static_cast<std::size_t>(length));
        std::memcpy(into + length, rest, static_cast<std::size_t>(restLength));
        return into;
    }
};

struct VirConnPeerInfo {
    std::uint32_t address = 0; // network byte order
    std::uint16_t port = 0;    // host byte order
    std::uint32_t reserved = 0;
    int localShortId = 0;
    int peerShortId = 0;
};

// The behaviour of both kinds; they differ only in their sizes (see VirtualConnKinds.h). Owners reach a
// connection by its id through the handle API (VirConnApi.h); the manager keeps it alive.
class CVorlanVirtualConn : public std::enable_shared_from_this<CVorlanVirtualConn> {
public:
    virtual ~CVorlanVirtualConn();
    CVorlanVirtualConn(const CVorlanVirtualConn&) = delete;
    CVorlanVirtualConn& operator=(const CVorlanVirtualConn&) = delete;

    // Allocates both rings; 0 when memory runs out.
    int AllocateWindows();
    // Gives the connection its manager, id and owner callback; the mode becomes the kind.
    void Attach(const std::shared_ptr<CPeerUdpManager>& manager, std::uint32_t id, VirConnCallback callback);

    // The data of the oldest waiting packet and a zero byte after it: min(packet, bufferLength) minus the
    // header length bytes are copied; 0 when nothing waits or the connection is closed.
    int Receive(char* buffer, int bufferLength);
    // Sends one data packet (1 to 699 bytes) on a connected active connection; the bytes the socket
    // took, or 0. Any thread.
    int Send(const char* bytes, int length);
    // Sends one data packet per payload, each the prefix (at most 16 bytes) followed by the payload, in one
    // call of the socket, on a connected active connection. Unlike Send it keeps no copy in the send ring:
    // sent data is never read back. Stops at the first packet that would pass 699 bytes of data or that the
    // socket did not take; how many went. Any thread.
    int SendBatch(const char* prefix, int prefixLength, const VirConnPayload* payloads, int count);
    // From now on data packets go straight to handler, not into the receive ring, and so do those of the
    // connections this listener accepts. Set before data flows.
    void SetDataHandler(VirConnDataHandler handler);
    // Closes the connection (sends a FIN when there is a peer). With notify, the owner hears event 5
    // unless the connection had ended already, and the manager forgets the connection.
    int CloseMyConnect(int ignored, bool notify);
    // 1, or 0 when the short id is 0 or another listener holds it.
    int Bind(int localShortId);
    // 0, or -3 when unbound.
    int Listen(int value);
    // Starts the handshake (active mode) to the peer's short id at the address; 0 when no local short
    // id is free or the connection has ended, else the result of the first send (passive mode: 1).
    int Connect(std::uint32_t peerAddress, int peerPort, int peerShortId);
    // A packet the manager routed here, with its sender.
    void OnPacket(const unsigned char* bytes, int length, std::uint32_t peerAddress, int peerPort);
    // 1, or 0 when closed.
    int GetPeerInfo(VirConnPeerInfo& info) const;
    // The smoothed rate of sent bytes and the smoothed rate the peer reported; 1, or 0 when closed.
    int GetRates(std::uint32_t& sentRate, std::uint32_t& reportedRate);
    // The send rate of the last 500 ms sample and the average of the samples above 0, both in the
    // granularity of the rate report.
    std::uint32_t SendRate();
    std::uint32_t SendRateAverage();
    // One tick of the connection's timer.
    void ProcessElapseTmout();
    void StopTimer();

    std::uint32_t Id() const { return m_id; }
    int Kind() const { return m_kind; }
    int HeaderLength() const { return m_headerLength; }
    int Mode() const { return m_mode; }
    int Status() const { return m_nConnectStatus.load(); }
    bool IsClosed() const { return m_closed.load(); }
    bool IsListening() const { return m_listening; }
    int LocalShortId() const { return m_localShortId; }
    int PeerShortId() const { return m_peerShortId; }
    std::uint32_t PeerAddress() const { return m_peerAddress; }
    int PeerPort() const { return m_peerPort; }
    bool Matches(int localShortId, int peerShortId, std::uint32_t peerAddress, int peerPort) const;
    // The manager the connection was made by (compared, never used).
    const CPeerUdpManager* Owner() const { return m_owner; }

protected:
    CVorlanVirtualConn(int kind, int headerLength, int sendSlots, int receiveSlots, const char* className);
    // A connection of the same kind, for a listener to accept a peer with.
    virtual std::shared_ptr<CVorlanVirtualConn> MakeSibling() const = 0;

private:
    struct SendSlot {
        std::uint32_t lastSend = 0;
        std::uint32_t retransmitMs = 0;
        std::uint16_t tries = 0;
        bool inUse = false;
        std::uint32_t address = 0;
        int port = 0;
        int length = 0;
        std::array<char, 712> packet{};
    };
    struct ReceiveSlot {
        std::uint32_t arrival = 0;
        bool filled = false;
        int length = 0; // header included
        std::array<char, 1028> data{};
    };

    void Raise(int event, int a);
    void Trace(const char* before, const char* after) const;
    int SendControl(unsigned char type, unsigned char value, std::uint32_t address, int port);
    void StartTimer();
    void StampAll(std::uint32_t now);

    void OnConnectRequest(const unsigned char* bytes, std::uint32_t peerAddress, int peerPort);
    void AcceptPeer(int peerShortId, std::uint32_t peerAddress, int peerPort);
    void OnAccept();
    void OnRefuse(unsigned char value);
    void OnRedirect(unsigned char value, int senderShortId);
    void OnAcceptAck();
    void ProcessVirUdpFin();
    void OnData(const unsigned char* bytes, int length);
    void OnRateReport(int type, unsigned char value);

    void TickConnecting(std::uint32_t now);
    void TickConnected(std::uint32_t now);
    void SendRateReport(std::uint32_t now);
    void SampleSendRate(std::uint32_t now);
    void SmoothStatistics(std::uint32_t now);

    const int m_kind;
    const int m_headerLength;
    const int m_sendSlotCount;
    const int m_receiveSlotCount;
    const char* const m_className;

    std::weak_ptr<CPeerUdpManager> m_manager;
    const CPeerUdpManager* m_owner = nullptr;
    VirConnCallback m_callback;
    VirConnDataHandler m_dataHandler;
    std::uint32_t m_id = 0;
    int m_mode = VIR_CONN_MODE_ACTIVE;
    bool m_listening = false;
    int m_localShortId = 0;
    int m_peerShortId = 0;
    std::uint32_t m_peerAddress = 0;
    int m_peerPort = 0;
    std::atomic<int> m_nConnectStatus{VIR_CONN_STATUS_NEW};
    std::atomic<bool> m_closed{false};
    std::unique_ptr<CTickTimer> m_timer;

    std::mutex m_sendLock;
    std::vector<SendSlot> m_sendRing;
    int m_sendIndex = 0;

    std::mutex m_receiveLock;
    std::vector<ReceiveSlot> m_receiveRing;
    int m_readIndex = 0;
    int m_writeIndex = 0;
    int m_waiting = 0;

    std::uint32_t m_lastHeard = 0;
    std::uint32_t m_lastData = 0;
    std::uint32_t m_lastReport = 0;
    std::uint32_t m_reportInterval = VIR_CONN_REPORT_MS;
    std::uint64_t m_bytesSinceReport = 0;

    std::mutex m_statsLock;
    std::uint32_t m_lastSmoothing = 0;
    std::uint64_t m_bytesSinceSmoothing = 0;
    std::uint64_t m_reportedHalves = 0;
    std::uint32_t m_reportsSinceSmoothing = 0;
    std::uint32_t m_smoothedSent = 0;
    std::uint32_t m_smoothedReported = 0;
    std::uint32_t m_lastSample = 0;
    std::uint64_t m_bytesSinceSample = 0;
    std::uint32_t m_sendRate = 0;
    std::uint64_t m_sendRateSum = 0;
    std::uint32_t m_sendRateCount = 0;
    std::uint32_t m_sendRateAverage = 0;
};
