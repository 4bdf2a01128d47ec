// UDP echo and TCP stream on loopback through a thread-owned loop, next to a bare poll() loop
// doing the same work, so the loop's own cost shows.
#include "orb_box.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDatagram = 64;
constexpr int kChunk = 65536;

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

int boundSocket(int type, uint16_t* port)
{
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

uint16_t freePort(int type)
{
    uint16_t port = 0;
    close(boundSocket(type, &port));
    return port;
}

// The far side: a loop that echoes datagrams and counts stream bytes.
class Server {
public:
    virtual ~Server() = default;
    uint16_t udpPort = 0;
    uint16_t tcpPort = 0;
    std::atomic<long> streamBytes{0};
};

class OrbServer : public Server {
public:
    OrbServer()
    {
        h = orbx_ThreadBox_create();
        udpPort = freePort(SOCK_DGRAM);
        tcpPort = freePort(SOCK_STREAM);
        orb_box_NewUdpServer(h, "127.0.0.1", udpPort, echo, nullptr);
        orb_box_NewTcpServer(h, "127.0.0.1", tcpPort, accepted, this);
    }
    ~OrbServer() override
    {
        orbx_ThreadBox_destroy(h);
        while (orbx_box_IsValid(h))
            std::this_thread::yield();
    }

private:
    static void echo(void*, void*, int fd, char* bytes, int length, m2_peer_addr* peer)
    {
        m2_sock_write_ByAddr(fd, bytes, length, peer);
    }
    static void counted(void*, void* user, int, char*, int length)
    {
        static_cast<Server*>(user)->streamBytes += length;
    }
    static void accepted(void* h, void* user, int, int fd, const char*, uint16_t)
    {
        orb_box_AcceptTcpClient(static_cast<orb_box*>(h), fd, counted, user, nullptr, nullptr);
    }
    orb_box* h = nullptr;
};

class PollServer : public Server {
public:
    PollServer()
    {
        udp = boundSocket(SOCK_DGRAM, &udpPort);
        listener = boundSocket(SOCK_STREAM, &tcpPort);
        listen(listener, 4);
        if (pipe(stopPipe) != 0)
            return;
        worker = std::thread([this] { run(); });
    }
    ~PollServer() override
    {
        if (worker.joinable() && write(stopPipe[1], "x", 1) == 1)
            worker.join();
        for (int fd : {udp, listener, conn, stopPipe[0], stopPipe[1]}) {
            if (fd >= 0)
                close(fd);
        }
    }

private:
    void run()
    {
        char buffer[M2_BOX_READ_SIZE + 1];
        for (;;) {
            pollfd p[4] = {{stopPipe[0], POLLIN, 0}, {udp, POLLIN, 0}, {listener, POLLIN, 0}, {conn, POLLIN, 0}};
            poll(p, conn >= 0 ? 4 : 3, -1);
            if (p[0].revents)
                return;
            if (p[1].revents & POLLIN) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                auto n = recvfrom(udp, buffer, M2_BOX_READ_SIZE, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n > 0)
                    sendto(udp, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
            if (p[2].revents & POLLIN)
                conn = accept(listener, nullptr, nullptr);
            if (conn >= 0 && (p[3].revents & POLLIN)) {
                auto n = recv(conn, buffer, M2_BOX_READ_SIZE, 0);
                if (n > 0)
                    streamBytes += n;
            }
        }
    }
    int udp = -1;
    int listener = -1;
    int conn = -1;
    int stopPipe[2] = {-1, -1};
    std::thread worker;
};

template <typename S>
void BM_UdpEcho(benchmark::State& state)
{
    S server;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = loopback(server.udpPort);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char out[kDatagram] = {1};
    char in[kDatagram];
    for (auto _ : state) {
        send(fd, out, sizeof out, 0);
        recv(fd, in, sizeof in, 0);
    }
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * kDatagram);
    close(fd);
}

template <typename S>
void BM_TcpStream(benchmark::State& state)
{
    S server;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = loopback(server.tcpPort);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::vector<char> chunk(kChunk, 'v');
    long sent = 0;
    for (auto _ : state) {
        for (size_t off = 0; off < chunk.size();) {
            auto n = send(fd, chunk.data() + off, chunk.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            off += static_cast<size_t>(n);
        }
        sent += kChunk;
        while (server.streamBytes.load() < sent)
            std::this_thread::yield();
    }
    state.SetBytesProcessed(state.iterations() * kChunk);
    close(fd);
}

BENCHMARK_TEMPLATE(BM_UdpEcho, OrbServer)->UseRealTime();
BENCHMARK_TEMPLATE(BM_UdpEcho, PollServer)->UseRealTime();
BENCHMARK_TEMPLATE(BM_TcpStream, OrbServer)->UseRealTime();
BENCHMARK_TEMPLATE(BM_TcpStream, PollServer)->UseRealTime();

} // namespace
