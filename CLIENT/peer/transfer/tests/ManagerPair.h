#pragma once

// Two signed-in users' transfer managers in one test program: their NFT and control messages reach each
// other as the server relays them, their transfer datagrams go over two loopback sockets.

#include "CTransferManage.h"
#include "ReceiveBatch.h"
#include "FixtureLog.h"
#include "RelayedControl.h"
#include "RelayedPeerHandlers.h"
#include "ServerEvents.h"
#include "TestSupport.h"
#include "TransferReaper.h"
#include "TransferTestFiles.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace transfertest {

constexpr std::uint32_t kUidA = 10001;
constexpr std::uint32_t kUidB = 10002;

using Relayed = std::variant<NtFileRecord, DirectTransferRecord>;

// What one manager sends: its NFT texts and relayed control messages, kept for the other side and for
// the test to read. Any thread may send.
class Outbox final : public TransferManageHost {
public:
    int SendNftText(const char* text) override
    {
        NtFileRecord record;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (refuse)
                return 0;
            if (!ReadNtFileRecord(text, record))
                return 0;
            m_pending.push_back(record);
            sent.push_back(record);
        }
        if (onSent)
            onSent(record);
        return 1;
    }

    void RequestPeerLink(std::uint32_t uid) override { linkRequests.push_back(uid); }
    int IsPeerReached(std::uint32_t) override { return reached; }
    void PingPeer(std::uint32_t uid) override { pinged.push_back(uid); }

    void Control(const DirectTransferMessage& message)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.push_back(ToRecord(message));
    }

    // What waits for the other side, in the order it was sent (the server keeps that order).
    std::vector<Relayed> Take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<Relayed> out(m_pending.begin(), m_pending.end());
        m_pending.clear();
        return out;
    }

    std::string LastName()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return sent.empty() ? std::string() : sent.back().fname;
    }

    // "subcmd go|back mode" of every text sent so far, e.g. "arrange go tcp".
    std::vector<std::string> Sent()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<std::string> out;
        for (const NtFileRecord& record : sent)
            out.push_back(std::string(record.subcmd) + (record.isGo ? " go " : " back ") + record.mode);
        return out;
    }

    bool refuse = false;
    int reached = 0;
    // Called on the sending thread with each text that went out; set before any transfer starts.
    std::function<void(const NtFileRecord&)> onSent;
    std::vector<std::uint32_t> linkRequests;
    std::vector<std::uint32_t> pinged;

private:
    std::mutex m_lock;
    std::deque<Relayed> m_pending;
    std::vector<NtFileRecord> sent;
};

// A datagram socket on 127.0.0.1 that stands for one side's virtual connection to the other.
class DatagramEnd {
public:
    DatagramEnd() : m_fd(transfertest::BindLoopbackDatagram(m_port, SOCK_NONBLOCK)) {}
    ~DatagramEnd() { ::close(m_fd); }
    DatagramEnd(const DatagramEnd&) = delete;
    DatagramEnd& operator=(const DatagramEnd&) = delete;

    int port() const { return m_port; }
    void SetTarget(int port) { m_target = Address(port); }

    // The datagrams of the record in their order; how many went.
    int Send(const TransferSendRecord& record)
    {
        if (!up)
            return -1;
        int sent = 0;
        for (; sent < record.count; ++sent) {
            const TransferDatagram& datagram = record.datagrams[sent];
            std::array<char, VIR_CONN_MAX_DATA> joined;
            if (::sendto(m_fd, datagram.Joined(joined.data()), static_cast<std::size_t>(datagram.Size()), 0,
                         reinterpret_cast<const sockaddr*>(&m_target), sizeof m_target)
                < 0)
                break;
        }
        return sent;
    }

    // Hands what arrived to the manager, as the channel does on the window thread: the datagrams read
    // together are handed on inside one receive batch.
    bool Drain(CTransferManage& manager, std::uint32_t from)
    {
        bool any = false;
        for (int round = 0; round < 64; ++round) {
            int count = 0;
            std::array<int, kSlots> lengths{};
            for (; count < kSlots; ++count) {
                const ssize_t n = ::recv(m_fd, Slot(count), kSlotSize, 0);
                if (n <= 0)
                    break;
                lengths[static_cast<std::size_t>(count)] = static_cast<int>(n);
            }
            if (count == 0)
                break;
            any = true;
            const CReceiveBatch batch(Slot(0), Slot(kSlots));
            for (int i = 0; i < count && up; ++i)
                manager.OnTransferDatagram(Slot(i), lengths[static_cast<std::size_t>(i)], from);
        }
        return any;
    }

    std::atomic<bool> up{ true };

private:
    static sockaddr_in Address(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    static constexpr int kSlots = 64;
    static constexpr int kSlotSize = 2048;

    char* Slot(int i) { return m_slots.data() + static_cast<std::size_t>(i) * kSlotSize; }

    int m_port = 0;
    int m_fd = -1;
    sockaddr_in m_target{};
    std::vector<char> m_slots = std::vector<char>(static_cast<std::size_t>(kSlots) * kSlotSize);
};

// Two signed-in users' managers: their NFT and control messages reach each other as the server relays
// them, their transfer datagrams go over two loopback sockets (directly or through lossy_udp.py).
class ManagerPair {
public:
    explicit ManagerPair(int relayPort)
    {
        a.Init(kUidA, "127.0.0.1", relayPort, &outA);
        b.Init(kUidB, "127.0.0.1", relayPort, &outB);
        Wire(a, endA, outA);
        Wire(b, endB, outB);
    }

    ~ManagerPair()
    {
        a.Stop();
        b.Stop();
        while (!ReapIdle())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    void Direct()
    {
        endA.SetTarget(endB.port());
        endB.SetTarget(endA.port());
    }

    // Delivers what is waiting, once; true when something moved.
    bool Pump()
    {
        bool moved = Deliver(outA.Take(), b);
        moved = Deliver(outB.Take(), a) || moved;
        moved = endA.Drain(a, kUidB) || moved;
        moved = endB.Drain(b, kUidA) || moved;
        return moved;
    }

    bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
    {
        return vortest::WaitFor(
            [&] {
                Pump();
                return done();
            },
            timeoutMs);
    }

    Outbox outA;
    Outbox outB;
    DatagramEnd endA;
    DatagramEnd endB;
    CTransferManage a;
    CTransferManage b;

private:
    static bool Deliver(const std::vector<Relayed>& messages, CTransferManage& to)
    {
        for (const Relayed& message : messages) {
            if (const auto* nft = std::get_if<NtFileRecord>(&message))
                to.OnNftMessage(*nft);
            else
                to.ProcessTcpTransPacket(std::get<DirectTransferRecord>(message));
        }
        return !messages.empty();
    }

    static void Wire(CTransferManage& manager, DatagramEnd& end, Outbox& out)
    {
        manager.SetSendCallback([&end](int event, const TransferSendRecord& record) {
            if (event == TRANSFER_EVENT_LINK_UP)
                return end.up ? 1 : -1;
            return event == TRANSFER_EVENT_DATAGRAM ? end.Send(record) : -1;
        });
        manager.SetSessionSender([&out](const DirectTransferMessage& message) {
            out.Control(message);
            return 1;
        });
    }
};

} // namespace transfertest
