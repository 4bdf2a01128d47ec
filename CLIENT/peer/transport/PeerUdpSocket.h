#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <mutex>

class CPeerUdpManager;
class QSocketNotifier;

// The channel's one datagram socket. Receiving runs on the user-interface thread: at each notification
// the socket reads what is queued, many datagrams a call, and hands each to the manager, inside one
// receive batch (ReceiveBatch.h) per read. Sends may come from any thread and are serialised; several
// datagrams to one address go out in one call, those of one size in one call the system cuts into
// datagrams (UDP segmentation) where it can.
class CPeerUdpSocket {
public:
    // Datagrams longer than this are cut.
    static constexpr int kReceiveSize = 4096;
    // Messages one read takes at most (a message may hold many datagrams of one size).
    static constexpr int kReceiveBatch = 32;

    CPeerUdpSocket();
    ~CPeerUdpSocket();
    CPeerUdpSocket(const CPeerUdpSocket&) = delete;
    CPeerUdpSocket& operator=(const CPeerUdpSocket&) = delete;

    // Binds the first free port of up to 1000 from *port (port 0: one the system picks) on bindAddress
    // (network byte order) and writes the bound port back; 1, or 0 when none could be bound.
    int Create(CPeerUdpManager* manager, int* port, std::uint32_t bindAddress);
    // Bytes sent, or -1 when the socket is not ready or the send failed.
    int SendTo(const char* bytes, int length, const sockaddr_in& to);
    // Sends count datagrams to one address, each made of partsEach consecutive parts; stops at the first
    // the system does not take. How many went (0 when the socket is not ready).
    int SendParts(const iovec* parts, int partsEach, int count, const sockaddr_in& to);
    // Stops receiving and closes the socket; sends fail from then on. User-interface thread.
    void Close();
    int LocalPort() const { return m_localPort; }

    // Datagrams to send: each made of partsEach consecutive parts.
    struct Outgoing {
        const iovec* parts;
        int partsEach;
        const sockaddr_in& to;
        const iovec* Datagram(int i) const { return parts + static_cast<std::ptrdiff_t>(i) * partsEach; }
        std::size_t Size(int i) const
        {
            std::size_t size = 0;
            for (int k = 0; k < partsEach; ++k)
                size += Datagram(i)[k].iov_len;
            return size;
        }
    };

private:
    struct Receiving;
    static constexpr int kMaxPartsEach = 4;

    void OnReceive();
    // Reads at most one batch and hands it on; the number of datagrams read.
    int ReceiveBatch();
    // A notification while a batch is being handed on (a handler waits in an event loop of its own): one
    // message, in a buffer of its own, so the batch's buffers stay as they are.
    void ReceiveOne();
    // The datagrams of one message read: segment is the size of those the system put together, 0 for one.
    void HandOnMessage(char* bytes, int length, int segment, const sockaddr_in& from);
    void HandOn(char* bytes, int length, const sockaddr_in& from);
    static int SegmentSize(const msghdr& header);
    // The datagrams which names, in one call of the system each (SendEach: how many went) or all in one
    // call the system cuts into datagrams (SendSegmented).
    int SendEach(const Outgoing& out, const int* which, int count);
    int SendSegmented(const Outgoing& out, const int* which, int count);

    CPeerUdpManager* m_manager = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<Receiving> m_receiving;
    bool m_handingOn = false;
    mutable std::mutex m_sendLock;
    // A segmented send's datagrams copied into one part, under the send lock.
    std::unique_ptr<char[]> m_joined;
    int m_fd = -1;
    bool m_ready = false;
    int m_localPort = 0;
};

// Tests and benchmarks: every datagram any channel socket sends from now on is dropped with this
// probability (from a generator seeded with seed), as on a lossy link; the sender still counts it as sent.
// 0 ends it.
void SetPeerUdpSendLoss(double probability, unsigned seed);
