// A file moved by two UDP file transfer objects over two real sockets on 127.0.0.1, with the sending path
// dropping 1% of the datagrams (seeded). The anchor, the median of three runs around the transfer, is a
// raw blast of 671-byte datagrams (the largest transfer datagram with its link header) between two
// loopback sockets.
// Goals: the best three seconds of bytes written in order at the receiver reach half the anchor's
// throughput, and the average over the whole file a quarter of it. The sender starts at 6000 datagrams a
// second and doubles its rate every few round trips while the acknowledgements keep up with what it sent.

#include "BenchRow.h"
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
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using transfertest::P2pUdpLink;

constexpr int kAnchorDatagram = 671;
constexpr int kAnchorCount = 200000;
// The whole-file row's file; the steady row's is larger, so that a loopback transfer lasts well past its
// start and the best window is all steady sending.
constexpr std::uint32_t kFileSize = 256 * 1024 * 1024;
constexpr std::uint32_t kSteadyFileSize = 1024u * 1024 * 1024;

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

struct TransferResult {
    double seconds = 0;
    double sustained = 0; // bytes per second written in order over the best window
};

// The best average over kWindow of the write position sampled at even steps; a transfer over sooner
// has its whole average.
double BestWindowRate(const std::vector<std::pair<Clock::time_point, std::uint32_t>>& samples)
{
    constexpr std::chrono::seconds kWindow(3);
    if (samples.size() < 2)
        return 0;
    const double whole = std::chrono::duration<double>(samples.back().first - samples.front().first).count();
    if (whole < 2.9)
        return whole > 0 ? (samples.back().second - samples.front().second) / whole : 0;
    double best = 0;
    std::size_t first = 0;
    for (std::size_t last = 0; last < samples.size(); ++last) {
        while (samples[last].first - samples[first].first > kWindow)
            ++first;
        const double span = std::chrono::duration<double>(samples[last].first - samples[first].first).count();
        if (span >= 2.9)
            best = std::max(best, (samples[last].second - samples[first].second) / span);
    }
    return best;
}

// From start to the receiver's "pOk", with the best window of bytes written in order on the way.
TransferResult Transfer(const std::string& from, const std::string& to, std::uint32_t size)
{
    P2pUdpLink sendEnd(0.01, 47);
    P2pUdpLink recvEnd;
    sendEnd.SetTarget(recvEnd.port());
    recvEnd.SetTarget(sendEnd.port());
    auto sender = std::make_unique<CP2pTranFile>();
    auto receiver = std::make_unique<CP2pTranFile>();
    sender->SetIdentity(1001, 1002, 9, from, size);
    sender->SetDirection(P2P_DIRECTION_SEND);
    sender->SetManager(&sendEnd, &sendEnd);
    receiver->SetIdentity(1002, 1001, 9, to, size);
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
    std::vector<std::pair<Clock::time_point, std::uint32_t>> samples;
    while (!done && receiver->State() == P2P_STATE_RUNNING) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        samples.emplace_back(Clock::now(), receiver->WritePosition());
    }
    TransferResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.sustained = BestWindowRate(samples);
    sendEnd.StopReading();
    recvEnd.StopReading();
    CP2pTranFile::DelayedDelete(std::move(sender));
    CP2pTranFile::DelayedDelete(std::move(receiver));
    ReapPending();
    return result;
}

void BM_P2pTransferVersusRawBlast(benchmark::State& state)
{
    const std::string from = MakeFile("vor-p2p-from", kFileSize);
    const std::string steadyFrom = MakeFile("vor-p2p-steady", kSteadyFileSize);
    const std::string to = from + ".out";
    double anchor = 0;
    TransferResult whole;
    TransferResult steady;
    for (auto _ : state) {
        std::vector<double> anchors{ AnchorThroughput(), AnchorThroughput() };
        whole = Transfer(from, to, kFileSize);
        steady = Transfer(steadyFrom, to, kSteadyFileSize);
        anchors.push_back(AnchorThroughput());
        std::sort(anchors.begin(), anchors.end());
        anchor = anchors[1];
        state.SetIterationTime(whole.seconds);
    }
    const double wholeRate = kFileSize / whole.seconds;
    ReportRows(state,
               {{"raw UDP blast (median of 3)", "MB/s", steady.sustained / 1e6, anchor / 1e6, steady.sustained / anchor,
                 0.5, false, "steady state"},
                {"raw UDP blast (median of 3)", "MB/s", wholeRate / 1e6, anchor / 1e6, wholeRate / anchor, 0.25, false,
                 "whole file"}});
    std::remove(from.c_str());
    std::remove(steadyFrom.c_str());
    std::remove(to.c_str());
}

BENCHMARK(BM_P2pTransferVersusRawBlast)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
