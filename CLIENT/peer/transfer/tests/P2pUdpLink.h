#pragma once

// One end of a UDP file transfer for the loopback tests: a datagram socket on 127.0.0.1 that carries the
// object's transfer datagrams to a target port and hands what arrives to the object on a reader thread,
// as the channel would. The receiving end's "pOk" calls onOk (the test finishes the sender there).

#include "CP2pTranFile.h"
#include "TransferTestFiles.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace transfertest {

class P2pUdpLink final : public P2pTransferHost {
public:
    explicit P2pUdpLink(double dropRate = 0.0, unsigned seed = 1)
        : m_fd(BindLoopbackDatagram(m_port)), m_dropRate(dropRate), m_random(seed)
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

    int SendTransferDatagram(void*, std::uint32_t, std::uint32_t, const char* bytes, int length) override
    {
        {
            std::lock_guard<std::mutex> lock(m_randomLock);
            if (m_dropRate > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < m_dropRate)
                return length;
        }
        const ssize_t n = ::sendto(m_fd, bytes, static_cast<std::size_t>(length), 0,
                                   reinterpret_cast<const sockaddr*>(&m_target), sizeof m_target);
        return n < 0 ? -1 : static_cast<int>(n);
    }

    void SendNftOk(void*, std::uint32_t, std::uint32_t) override
    {
        ++okCount;
        if (onOk)
            onOk();
    }

    void SendNftError(void*, std::uint32_t, std::uint32_t, const char*, int error) override { lastError = error; }

    std::function<void()> onOk;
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

    void Read()
    {
        char buffer[2048];
        while (m_reading) {
            pollfd wait{ m_fd, POLLIN, 0 };
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            // Everything queued is taken before the next poll, as a busy channel would.
            for (ssize_t n = 0; m_reading && (n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                m_file->OnDatagram(buffer, static_cast<int>(n));
        }
    }

    int m_port = 0;
    int m_fd = -1;
    sockaddr_in m_target{};
    double m_dropRate;
    std::mutex m_randomLock;
    std::mt19937 m_random;
    CP2pTranFile* m_file = nullptr;
    std::atomic<bool> m_reading{ false };
    std::thread m_reader;
};

} // namespace transfertest
