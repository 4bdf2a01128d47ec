// A file moved by two UDP file transfer objects over two real sockets on 127.0.0.1, with the sending path
// dropping 1% of the datagrams (seeded). The anchor, measured in the same run, is a raw blast of
// 671-byte datagrams (the largest transfer datagram with its link header) between two loopback sockets.
// Goal: the transfer reaches at least a quarter of the anchor's throughput. The objects pace themselves,
// starting at 6000 datagrams a second and growing with the acknowledgements, so both the average over the
// whole file and the best second the receiver reported are given.

#include "CP2pTranFile.h"
#include "P2pUdpLink.h"
#include "TransferReaper.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using transfertest::P2pUdpLink;

constexpr int kAnchorDatagram = 671;
constexpr int kAnchorCount = 200000;
constexpr std::uint32_t kFileSize = 256 * 1024 * 1024;

int BoundSocket(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int size = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    *port = ntohs(local.sin_port);
    return fd;
}

// Bytes per second that reach the receiving socket while the sender blasts as fast as it can.
double AnchorThroughput()
{
    int fromPort = 0;
    int toPort = 0;
    const int from = BoundSocket(&fromPort);
    const int to = BoundSocket(&toPort);
    std::atomic<bool> sending{ true };
    std::atomic<long long> received{ 0 };
    std::thread reader([&] {
        char buffer[2048];
        for (;;) {
            pollfd wait{ to, POLLIN, 0 };
            if (::poll(&wait, 1, 50) <= 0) {
                if (!sending)
                    return;
                continue;
            }
            const ssize_t n = ::recv(to, buffer, sizeof buffer, 0);
            if (n > 0)
                received += n;
        }
    });
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(static_cast<std::uint16_t>(toPort));
    const std::vector<char> datagram(kAnchorDatagram, 'x');
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kAnchorCount; ++i)
        ::sendto(from, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    sending = false;
    reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(from);
    ::close(to);
    return static_cast<double>(received.load()) / seconds;
}

std::string MakeFile(const char* name, std::uint32_t size)
{
    const std::string path = std::string("/tmp/") + name + "-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::mt19937 random(5);
    std::vector<char> block(1 << 20);
    for (std::uint32_t done = 0; done < size; done += static_cast<std::uint32_t>(block.size())) {
        for (char& ch : block)
            ch = static_cast<char>(random() & 0xFF);
        std::fwrite(block.data(), 1, std::min<std::size_t>(block.size(), size - done), file);
    }
    std::fclose(file);
    return path;
}

// Seconds the whole file takes from start to the receiver's "pOk"; *bestRate the best bytes per second the
// receiver reported on the way.
double TransferSeconds(const std::string& from, const std::string& to, double* bestRate)
{
    P2pUdpLink sendEnd(0.01, 47);
    P2pUdpLink recvEnd;
    sendEnd.SetTarget(recvEnd.port());
    recvEnd.SetTarget(sendEnd.port());
    auto sender = std::make_unique<CP2pTranFile>();
    auto receiver = std::make_unique<CP2pTranFile>();
    sender->SetIdentity(1001, 1002, 9, from, kFileSize);
    sender->SetDirection(P2P_DIRECTION_SEND);
    sender->SetManager(&sendEnd, &sendEnd);
    receiver->SetIdentity(1002, 1001, 9, to, kFileSize);
    receiver->SetDirection(P2P_DIRECTION_RECV);
    receiver->SetManager(&recvEnd, &recvEnd);
    std::atomic<bool> done{ false };
    recvEnd.onOk = [&] {
        sender->Finish();
        done = true;
    };
    sendEnd.StartReading(sender.get());
    recvEnd.StartReading(receiver.get());
    const Clock::time_point start = Clock::now();
    sender->Start();
    receiver->Start();
    *bestRate = 0;
    while (!done && receiver->State() == P2P_STATE_RUNNING) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        *bestRate = std::max(*bestRate, static_cast<double>(receiver->Rate()));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sendEnd.StopReading();
    recvEnd.StopReading();
    CP2pTranFile::DelayedDelete(std::move(sender));
    CP2pTranFile::DelayedDelete(std::move(receiver));
    ReapPending();
    return seconds;
}

void BM_P2pTransferVersusRawBlast(benchmark::State& state)
{
    const std::string from = MakeFile("vor-p2p-from", kFileSize);
    const std::string to = from + ".out";
    double anchor = 0;
    double transfer = 0;
    double best = 0;
    for (auto _ : state) {
        anchor = AnchorThroughput();
        const double seconds = TransferSeconds(from, to, &best);
        transfer = kFileSize / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["anchor_MBps"] = anchor / 1e6;
    state.counters["transfer_MBps"] = transfer / 1e6;
    state.counters["best_second_MBps"] = best / 1e6;
    state.counters["share_of_anchor"] = transfer / anchor;
    state.counters["best_share_of_anchor"] = best / anchor;
    state.counters["share_goal"] = 0.25;
    std::remove(from.c_str());
    std::remove(to.c_str());
}

BENCHMARK(BM_P2pTransferVersusRawBlast)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
