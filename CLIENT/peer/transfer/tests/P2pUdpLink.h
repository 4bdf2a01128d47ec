#pragma once

// One end of a UDP file transfer for the loopback tests: a datagram socket on 127.0.0.1 that carries the
// object's transfer datagrams to a target port and hands what arrives to the object on a reader thread,
// as the channel would: what is queued is taken and sent in batches. The receiving end's "pOk" calls onOk
// (the test finishes the sender there).

#include "CP2pTranFile.h"
#include "TransferTestFiles.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace transfertest {

class P2pUdpLink final : public P2pTransferHost {
public:
    explicit P2pUdpLink(double dropRate = 0.0, unsigned seed = 1)
        : m_fd(BindLoopbackDatagram(m_port)), m_dropRate(dropRate), m_random(seed), m_buffers(kBatch)
    {
    }

    ~P2pUdpLink() override
    {
        StopReading();
        ::close(m_fd);
    }

    int port() const { return m_port; }
    void SetTarget(int port) { m_target = Address(port); }

    // Feeds the object from now on; the object must outlive StopReading().
    void StartReading(CP2pTranFile* file)
    {
        m_file = file;
        m_reading = true;
        m_reader = std::thread([this] { Read(); });
    }

    void StopReading()
    {
        m_reading = false;
        if (m_reader.joinable())
            m_reader.join();
    }

    int SendTransferDatagram(void* entry, std::uint32_t uid, std::uint32_t serial, const char* bytes,
                             int length) override
    {
        const TransferDatagram one{bytes, length};
        return SendTransferDatagrams(entry, uid, serial, &one, 1) == 1 ? length : -1;
    }

    // A dropped datagram counts as sent, as the sender cannot tell.
    int SendTransferDatagrams(void*, std::uint32_t, std::uint32_t, const TransferDatagram* datagrams,
                              int count) override
    {
        for (int done = 0; done < count;) {
            std::array<mmsghdr, kBatch> messages{};
            // A datagram's header and the data that may lie apart from it.
            std::array<std::array<iovec, 2>, kBatch> parts{};
            std::array<int, kBatch> origin{};
            int kept = 0;
            for (; done < count && kept < kBatch; ++done) {
                if (Dropped() || !Passes())
                    continue;
                const TransferDatagram& datagram = datagrams[done];
                parts[kept][0] = {const_cast<char*>(datagram.bytes), static_cast<std::size_t>(datagram.length)};
                parts[kept][1] = {const_cast<char*>(datagram.rest), static_cast<std::size_t>(datagram.restLength)};
                messages[kept].msg_hdr.msg_iov = parts[kept].data();
                messages[kept].msg_hdr.msg_iovlen = 2;
                messages[kept].msg_hdr.msg_name = &m_target;
                messages[kept].msg_hdr.msg_namelen = sizeof m_target;
                origin[kept++] = done;
            }
            const int sent = kept > 0 ? ::sendmmsg(m_fd, messages.data(), static_cast<unsigned>(kept), 0) : 0;
            if (sent < kept)
                return origin[std::max(sent, 0)];
        }
        return count;
    }

    void SendNftOk(void*, std::uint32_t, std::uint32_t) override
    {
        ++okCount;
        if (onOk)
            onOk();
    }

    void SendNftError(void*, std::uint32_t, std::uint32_t, const char*, int error) override { lastError = error; }

    std::function<void()> onOk;
    // How many more datagrams may go out; beyond it they are dropped. Negative: no limit.
    std::atomic<int> passLimit{-1};
    std::atomic<int> okCount{ 0 };
    std::atomic<int> lastError{ 0 };

private:
    static sockaddr_in Address(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    bool Dropped()
    {
        std::lock_guard<std::mutex> lock(m_randomLock);
        return m_dropRate > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < m_dropRate;
    }

    bool Passes()
    {
        int left = passLimit.load();
        while (left > 0 && !passLimit.compare_exchange_weak(left, left - 1)) {}
        return left != 0;
    }

    void Read()
    {
        std::array<mmsghdr, kBatch> messages{};
        std::array<iovec, kBatch> parts{};
        std::array<TransferDatagram, kBatch> batch{};
        for (int i = 0; i < kBatch; ++i) {
            parts[i] = {m_buffers[static_cast<std::size_t>(i)].data(), m_buffers[static_cast<std::size_t>(i)].size()};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        while (m_reading) {
            pollfd wait{ m_fd, POLLIN, 0 };
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            // Everything queued is taken before the next poll, as a busy channel would.
            for (int n = 0; m_reading && (n = ::recvmmsg(m_fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr)) > 0;) {
                for (int i = 0; i < n; ++i)
                    batch[i] = {m_buffers[static_cast<std::size_t>(i)].data(), static_cast<int>(messages[i].msg_len)};
                m_file->OnDatagrams(batch.data(), n);
            }
        }
    }

    static constexpr int kBatch = 64;

    int m_port = 0;
    int m_fd = -1;
    sockaddr_in m_target{};
    double m_dropRate;
    std::mutex m_randomLock;
    std::mt19937 m_random;
    std::vector<std::array<char, 2048>> m_buffers;
    CP2pTranFile* m_file = nullptr;
    std::atomic<bool> m_reading{ false };
    std::thread m_reader;
};

} // namespace transfertest
