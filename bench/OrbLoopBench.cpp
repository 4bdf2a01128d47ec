// UDP echo and TCP stream on loopback through a thread-owned loop, next to bare poll() and epoll loops
// doing the same work, so the loop's own cost shows. The echo rows time echoes turn about with 0, 64, 512
// and (epoll) 4096 idle sockets in each loop, counting the processor time the servers spend per echo; the
// stream rows pass 128 MiB a round, on a new connection each, into the loop and into a plain reader that
// takes 256 KiB a call.
#include "BenchCpus.h"
#include "BenchRow.h"
#include "orb_box.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <memory>
#include <string>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDatagram = 64;
constexpr int kChunk = 65536;
// What the anchors' stream reads take per call.
constexpr size_t kStreamRead = 256 * 1024;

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

// Socket pairs of which the loops watch one end that never becomes readable.
class IdleSockets {
public:
    explicit IdleSockets(int count)
    {
        // Thousands of pairs need more handles than a shell gives by default.
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        for (int i = 0; i < count; ++i) {
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
                break;
            m_watched.push_back(pair[0]);
            m_other.push_back(pair[1]);
        }
    }
    ~IdleSockets()
    {
        for (int fd : m_watched)
            close(fd);
        for (int fd : m_other)
            close(fd);
    }
    const std::vector<int>& watched() const { return m_watched; }

private:
    std::vector<int> m_watched;
    std::vector<int> m_other;
};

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
    explicit OrbServer(int idle = 0) : m_idle(idle)
    {
        h = orbx_ThreadBox_create();
        udpPort = freePort(SOCK_DGRAM);
        tcpPort = freePort(SOCK_STREAM);
        orb_box_NewUdpServer(h, "127.0.0.1", udpPort, echo, nullptr);
        orb_box_NewTcpServer(h, "127.0.0.1", tcpPort, accepted, this);
        for (int fd : m_idle.watched())
            orbx_box_ImportSockId_ForRead(h, fd, [](void*) {}, nullptr);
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
    static void closed(void* h, void*, int fd) { orb_box_DeleteSock(static_cast<orb_box*>(h), fd); }
    static void accepted(void* h, void* user, int, int fd, const char*, uint16_t)
    {
        orb_box_AcceptTcpClient(static_cast<orb_box*>(h), fd, counted, user, closed, nullptr);
    }
    IdleSockets m_idle;
    orb_box* h = nullptr;
};

class PollServer : public Server {
public:
    explicit PollServer(int idle = 0) : m_idle(idle)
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
        char buffer[M2_BOX_DATAGRAM_READ_SIZE + 1];
        std::vector<char> stream(kStreamRead);
        for (;;) {
            std::vector<pollfd> p = {{stopPipe[0], POLLIN, 0}, {udp, POLLIN, 0}, {listener, POLLIN, 0}, {conn, POLLIN, 0}};
            for (int fd : m_idle.watched())
                p.push_back({fd, POLLIN, 0});
            poll(p.data(), p.size(), -1);
            if (p[0].revents)
                return;
            if (p[1].revents & POLLIN) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                auto n = recvfrom(udp, buffer, M2_BOX_DATAGRAM_READ_SIZE, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n > 0)
                    sendto(udp, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
            if (p[2].revents & POLLIN)
                conn = accept(listener, nullptr, nullptr);
            if (conn >= 0 && (p[3].revents & POLLIN)) {
                auto n = recv(conn, stream.data(), stream.size(), 0);
                if (n > 0)
                    streamBytes += n;
            }
        }
    }
    IdleSockets m_idle;
    int udp = -1;
    int listener = -1;
    int conn = -1;
    int stopPipe[2] = {-1, -1};
    std::thread worker;
};

class EpollServer : public Server {
public:
    explicit EpollServer(int idle = 0) : m_idle(idle)
    {
        udp = boundSocket(SOCK_DGRAM, &udpPort);
        listener = boundSocket(SOCK_STREAM, &tcpPort);
        listen(listener, 4);
        epfd = epoll_create1(EPOLL_CLOEXEC);
        if (pipe(stopPipe) != 0 || epfd < 0)
            return;
        for (int fd : {stopPipe[0], udp, listener})
            add(fd);
        for (int fd : m_idle.watched())
            add(fd);
        worker = std::thread([this] { run(); });
    }
    ~EpollServer() override
    {
        if (worker.joinable() && write(stopPipe[1], "x", 1) == 1)
            worker.join();
        for (int fd : {udp, listener, conn, stopPipe[0], stopPipe[1], epfd}) {
            if (fd >= 0)
                close(fd);
        }
    }

private:
    void add(int fd)
    {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
    }
    void closeConn()
    {
        if (conn < 0)
            return;
        epoll_ctl(epfd, EPOLL_CTL_DEL, conn, nullptr);
        close(conn);
        conn = -1;
    }
    void run()
    {
        char buffer[M2_BOX_DATAGRAM_READ_SIZE + 1];
        std::vector<char> stream(kStreamRead);
        epoll_event events[16];
        for (;;) {
            const int n = epoll_wait(epfd, events, 16, -1);
            for (int k = 0; k < n; ++k) {
                const int fd = events[k].data.fd;
                if (fd == stopPipe[0])
                    return;
                if (fd == udp) {
                    sockaddr_in from{};
                    socklen_t len = sizeof from;
                    auto got =
                        recvfrom(udp, buffer, M2_BOX_DATAGRAM_READ_SIZE, 0, reinterpret_cast<sockaddr*>(&from), &len);
                    if (got > 0)
                        sendto(udp, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&from), len);
                } else if (fd == listener) {
                    closeConn();
                    conn = accept(listener, nullptr, nullptr);
                    if (conn >= 0)
                        add(conn);
                } else if (fd == conn) {
                    auto got = recv(conn, stream.data(), stream.size(), 0);
                    if (got > 0)
                        streamBytes += got;
                    else
                        closeConn();
                }
            }
        }
    }
    IdleSockets m_idle;
    int udp = -1;
    int listener = -1;
    int conn = -1;
    int epfd = -1;
    int stopPipe[2] = {-1, -1};
    std::thread worker;
};

double ProcessCpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A socket connected to a loopback port, closed when it goes.
class LoopbackClient {
public:
    LoopbackClient(int type, uint16_t port) : m_fd(socket(AF_INET, type, 0))
    {
        sockaddr_in to = loopback(port);
        connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ~LoopbackClient() { close(m_fd); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// A client of one server's echo.
class EchoClient {
public:
    explicit EchoClient(uint16_t port) : m_socket(SOCK_DGRAM, port) {}
    void Echo()
    {
        char out[kDatagram] = {1};
        char in[kDatagram];
        send(m_socket.fd(), out, sizeof out, 0);
        recv(m_socket.fd(), in, sizeof in, 0);
    }

private:
    LoopbackClient m_socket;
};

// Server processor time per echo: the process's time less this (the client's) thread's.
template <typename S>
double ServerCpuPerEcho(EchoClient& client, int echoes)
{
    const double process0 = ProcessCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double own0 = ProcessCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < echoes; ++i)
        client.Echo();
    const double process1 = ProcessCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double own1 = ProcessCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    return ((process1 - process0) - (own1 - own0)) / echoes;
}

// The product's loop against one anchor loop, both with the same idle sockets, echoes turn about. The
// servers run on side 0's processor, the client on side 1's.
template <typename Anchor>
void EchoRow(benchmark::State& state, const char* anchorName, double goal)
{
    const int idle = static_cast<int>(state.range(0));
    const BenchCpus cpus;
    std::unique_ptr<PinnedSide> serverSide = std::make_unique<PinnedSide>(cpus, 0);
    OrbServer product(idle);
    Anchor anchor(idle);
    serverSide.reset();
    const PinnedSide clientSide(cpus, 1);
    EchoClient toProduct(product.udpPort);
    EchoClient toAnchor(anchor.udpPort);
    std::vector<double> productCpu;
    std::vector<double> anchorCpu;
    constexpr int kEchoes = 2000;
    // One round each first, so neither pays for cold caches or a processor still waking up.
    ServerCpuPerEcho<OrbServer>(toProduct, kEchoes);
    ServerCpuPerEcho<Anchor>(toAnchor, kEchoes);
    for (auto _ : state) {
        productCpu.push_back(ServerCpuPerEcho<OrbServer>(toProduct, kEchoes));
        anchorCpu.push_back(ServerCpuPerEcho<Anchor>(toAnchor, kEchoes));
    }
    const double productUs = MedianOf(productCpu) * 1e6;
    const double anchorUs = MedianOf(anchorCpu) * 1e6;
    ReportRow(state,
              {anchorName, "us CPU/echo", productUs, anchorUs, anchorUs / std::max(productUs, 1e-9), goal, false,
               std::to_string(idle) + " idle sockets"});
}

// With idle sockets poll looks at every one on every wait, and the loop must be cheaper for it. With none,
// both loops make the same three system calls an echo, and the row tells what the loop's own bookkeeping
// adds to them: a twentieth at most.
void BM_EchoAgainstPoll(benchmark::State& state)
{
    EchoRow<PollServer>(state, "bare poll loop", state.range(0) == 0 ? 0.95 : 1.0);
}

// Past the 1,024 handles a select() set holds, the loop must keep up with epoll.
void BM_EchoAgainstEpoll(benchmark::State& state)
{
    EchoRow<EpollServer>(state, "bare epoll loop", state.range(0) > 1024 ? 0.9 : 0.8);
}

// Seconds until the server has counted chunks more chunks sent on a new connection to it.
double StreamSeconds(Server& server, long& sent, const std::vector<char>& chunk, int chunks)
{
    const LoopbackClient client(SOCK_STREAM, server.tcpPort);
    const auto t0 = std::chrono::steady_clock::now();
    for (int c = 0; c < chunks; ++c) {
        for (size_t off = 0; off < chunk.size();) {
            auto n = send(client.fd(), chunk.data() + off, chunk.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                return 0;
            off += static_cast<size_t>(n);
        }
        sent += static_cast<long>(chunk.size());
    }
    while (server.streamBytes.load() < sent)
        std::this_thread::yield();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Stream throughput into the product's loop against a plain reader that takes 256 KiB a call, turn about;
// the readers on side 0's processor, the writer on side 1's. Each round takes a new connection on each side:
// how a loopback stream cuts into segments, and so how often its reader wakes, settles early in a connection
// and differs between connections (one reader's cost per megabyte comes in two levels a fifth apart). The
// rows are totals over all rounds, what the readers' many connections cost on the whole; the median of a
// two-level spread falls on either level by chance. Two rows: the rate, and the readers' processor time per
// megabyte (the process's less the writer's).
void BM_StreamAgainstPlainReader(benchmark::State& state)
{
    const BenchCpus cpus;
    std::unique_ptr<PinnedSide> serverSide = std::make_unique<PinnedSide>(cpus, 0);
    OrbServer product;
    EpollServer anchor;
    serverSide.reset();
    const PinnedSide clientSide(cpus, 1);
    std::vector<char> chunk(kChunk, 'v');
    long sentProduct = 0;
    long sentAnchor = 0;
    constexpr int kChunks = 2048;
    double productSeconds = 0;
    double anchorSeconds = 0;
    double productCpu = 0;
    double anchorCpu = 0;
    const auto timeRound = [&](Server& server, long& sent, double& seconds, double& cpu) {
        const double process0 = ProcessCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double own0 = ProcessCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        seconds += StreamSeconds(server, sent, chunk, kChunks);
        cpu += (ProcessCpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0)
            - (ProcessCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own0);
    };
    for (auto _ : state) {
        timeRound(product, sentProduct, productSeconds, productCpu);
        timeRound(anchor, sentAnchor, anchorSeconds, anchorCpu);
    }
    const double mb = static_cast<double>(kChunk) * kChunks * static_cast<double>(state.iterations()) / 1e6;
    const double productRate = mb / std::max(productSeconds, 1e-9);
    const double anchorRate = mb / std::max(anchorSeconds, 1e-9);
    const double productMs = productCpu / mb * 1e3;
    const double anchorMs = anchorCpu / mb * 1e3;
    ReportRows(
        state,
        {{"plain 256 KiB recv reader", "MB/s", productRate, anchorRate, productRate / anchorRate, 0.9, false, "rate"},
         {"plain 256 KiB recv reader", "ms CPU/MB", productMs, anchorMs, anchorMs / std::max(productMs, 1e-9), 0.9,
          false, "reader's processor time"}});
}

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
BENCHMARK(BM_EchoAgainstPoll)->Arg(0)->Arg(64)->Arg(512)->Iterations(15)->UseRealTime();
BENCHMARK(BM_EchoAgainstEpoll)->Arg(0)->Arg(64)->Arg(512)->Arg(4096)->Iterations(15)->UseRealTime();
BENCHMARK(BM_StreamAgainstPlainReader)->Iterations(25)->UseRealTime();

} // namespace
