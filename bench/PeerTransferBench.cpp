// A file moved the way the program moves it: two signed-in sides, each a process of its own
// (bench-tools/transfer_peer) with its peer UDP channel, direct link and transfer manager, the sender
// dropping 1% of its datagrams (seeded) once the file starts; this program passes their "NTFile" messages
// as the server would. Side 0's processor runs the sender, side 1's the receiver (BenchCpus.h).
//
// Anchors, on the same two processors in the same run, before and after the transfer:
// - a plain TCP copy of the same file over loopback (read and send 256 KiB at a time; receive and write);
// - a raw UDP blast of the file in datagrams of the transfer's wire size (675 bytes, 653 of them file
//   bytes), read and sent 64 to a sendmmsg call, received 64 to a recvmmsg call and written; nothing is
//   acknowledged or sent again.
// Rows: the whole file from the start to the receiver's "pOk" against the TCP copy (goal: half its rate);
// each side's processor time per GB of file against the blast's (goal: at most twice).
// VOR_TRANSFER_BENCH_MB sets the file's size (1024 by default).

#include "BenchCpus.h"
#include "BenchRow.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFileBytesPerDatagram = 653;
constexpr int kWireDatagram = 4 + 6 + 12 + kFileBytesPerDatagram;
constexpr int kBatch = 64;
constexpr std::size_t kCopyChunk = 256 * 1024;
constexpr std::uint32_t kSenderUid = 10001;
constexpr std::uint32_t kReceiverUid = 10002;

std::uint32_t FileSize()
{
    const char* mb = std::getenv("VOR_TRANSFER_BENCH_MB");
    const long value = mb ? std::atol(mb) : 1024;
    return static_cast<std::uint32_t>(std::clamp<long>(value, 1, 4000)) * 1024u * 1024u;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

int BoundSocket(int type, int* port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int size = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    sockaddr_in local = Loopback(0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    *port = ntohs(local.sin_port);
    return fd;
}

// The files live in memory (/dev/shm where there is one, or VOR_TRANSFER_BENCH_DIR): written to a disk,
// each side's speed would be the disk's writing back, which other programs share.
std::string FileFolder()
{
    if (const char* folder = std::getenv("VOR_TRANSFER_BENCH_DIR"))
        return folder;
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

std::string MakeFile(std::uint32_t size)
{
    const std::string path = FileFolder() + "/vor-transfer-bench-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t done = 0; done < size;) {
        for (std::uint64_t& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const std::size_t bytes = std::min<std::size_t>(block.size() * sizeof(std::uint64_t), size - done);
        std::fwrite(block.data(), 1, bytes, file);
        done += static_cast<std::uint32_t>(bytes);
    }
    std::fclose(file);
    return path;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::FILE* x = std::fopen(a.c_str(), "rb");
    std::FILE* y = std::fopen(b.c_str(), "rb");
    bool same = x && y;
    std::vector<char> p(1 << 20);
    std::vector<char> q(1 << 20);
    while (same) {
        const std::size_t n = std::fread(p.data(), 1, p.size(), x);
        same = std::fread(q.data(), 1, q.size(), y) == n && std::memcmp(p.data(), q.data(), n) == 0;
        if (n == 0)
            break;
    }
    if (x)
        std::fclose(x);
    if (y)
        std::fclose(y);
    return same;
}

struct SidesResult {
    double seconds = 0;
    double senderCpu = 0;
    double receiverCpu = 0;
    bool whole = false;
};

void WriteAll(int fd, const char* bytes, std::size_t length)
{
    for (std::size_t done = 0; done < length;) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// ---- Anchor: plain TCP copy ----

SidesResult TcpCopy(const BenchCpus& cpus, const std::string& from, const std::string& to, std::uint32_t size)
{
    int port = 0;
    const int listener = BoundSocket(SOCK_STREAM, &port);
    ::listen(listener, 1);
    SidesResult result;
    const Clock::time_point start = Clock::now();
    std::thread receiver([&] {
        BenchCpus::PinThreadTo(cpus.Of(1));
        const double cpu0 = ThreadSeconds();
        const int fd = ::accept(listener, nullptr, nullptr);
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char> buffer(kCopyChunk);
        std::uint64_t got = 0;
        for (ssize_t n; got < size && (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
            WriteAll(out, buffer.data(), static_cast<std::size_t>(n));
            got += static_cast<std::uint64_t>(n);
        }
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.receiverCpu = ThreadSeconds() - cpu0;
        result.whole = got == size;
        ::close(out);
        ::close(fd);
    });
    std::thread sender([&] {
        BenchCpus::PinThreadTo(cpus.Of(0));
        const double cpu0 = ThreadSeconds();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = Loopback(port);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(kCopyChunk);
        for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t off = 0; off < n;) {
                const ssize_t sent = ::send(fd, buffer.data() + off, static_cast<std::size_t>(n - off), MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                off += sent;
            }
        }
        result.senderCpu = ThreadSeconds() - cpu0;
        ::close(in);
        ::close(fd);
    });
    sender.join();
    receiver.join();
    ::close(listener);
    return result;
}

// ---- Anchor: raw UDP blast of the file ----

struct BlastResult {
    double senderCpuPerGb = 0;
    double receiverCpuPerGb = 0;
};

// The file's bytes in datagrams of the transfer's wire size, nothing acknowledged or sent again: the
// sender reads the file in blocks and sends 64 datagrams (a header and 653 bytes of the block) to a
// sendmmsg call; the receiver takes 64 to a recvmmsg call and writes the data to a file in pieces of
// 128 KiB. Processor time per GB of file each side handled.
BlastResult Blast(const BenchCpus& cpus, const std::string& from, const std::string& to, std::uint32_t size)
{
    int fromPort = 0;
    int toPort = 0;
    const int out = BoundSocket(SOCK_DGRAM, &fromPort);
    const int in = BoundSocket(SOCK_DGRAM, &toPort);
    const timeval wait{0, 200000};
    ::setsockopt(in, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    constexpr int kHeader = kWireDatagram - kFileBytesPerDatagram;
    constexpr std::size_t kPiece = 128 * 1024;
    std::atomic<bool> sending{true};
    double receiverCpu = 0;
    std::uint64_t received = 0;
    std::thread receiver([&] {
        BenchCpus::PinThreadTo(cpus.Of(1));
        const double cpu0 = ThreadSeconds();
        const int file = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<std::array<char, 2048>> buffers(kBatch);
        std::array<mmsghdr, kBatch> messages{};
        std::array<iovec, kBatch> parts{};
        for (int i = 0; i < kBatch; ++i) {
            parts[i] = {buffers[static_cast<std::size_t>(i)].data(), buffers[static_cast<std::size_t>(i)].size()};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        std::vector<char> pending(kPiece + 2048);
        std::size_t filled = 0;
        for (;;) {
            const int n = ::recvmmsg(in, messages.data(), kBatch, MSG_WAITFORONE, nullptr);
            if (n <= 0 && !sending)
                break;
            for (int i = 0; i < n; ++i) {
                const std::size_t data = messages[static_cast<std::size_t>(i)].msg_len - kHeader;
                std::memcpy(pending.data() + filled, buffers[static_cast<std::size_t>(i)].data() + kHeader, data);
                filled += data;
                received += data;
                if (filled >= kPiece) {
                    WriteAll(file, pending.data(), filled);
                    filled = 0;
                }
            }
        }
        WriteAll(file, pending.data(), filled);
        ::close(file);
        // The last wait for a datagram that never came is no work.
        receiverCpu = ThreadSeconds() - cpu0;
    });
    double senderCpu = 0;
    std::thread sender([&] {
        BenchCpus::PinThreadTo(cpus.Of(0));
        const double cpu0 = ThreadSeconds();
        const sockaddr_in target = Loopback(toPort);
        const int file = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> block(4 * 1024 * 1024);
        std::array<char, kHeader> header{};
        std::array<mmsghdr, kBatch> messages{};
        std::array<iovec, 2 * kBatch> parts{};
        for (ssize_t got; (got = ::read(file, block.data(), block.size())) > 0;) {
            for (ssize_t at = 0; at < got;) {
                int count = 0;
                for (; count < kBatch && at < got; ++count, at += kFileBytesPerDatagram) {
                    const auto data = static_cast<std::size_t>(std::min<ssize_t>(kFileBytesPerDatagram, got - at));
                    parts[static_cast<std::size_t>(2 * count)] = {header.data(), header.size()};
                    parts[static_cast<std::size_t>(2 * count + 1)] = {block.data() + at, data};
                    msghdr& message = messages[static_cast<std::size_t>(count)].msg_hdr;
                    message.msg_iov = &parts[static_cast<std::size_t>(2 * count)];
                    message.msg_iovlen = 2;
                    message.msg_name = const_cast<sockaddr_in*>(&target);
                    message.msg_namelen = sizeof target;
                }
                for (int sent = 0; sent < count;) {
                    const int n = ::sendmmsg(out, messages.data() + sent, static_cast<unsigned>(count - sent), 0);
                    if (n > 0)
                        sent += n;
                }
            }
        }
        ::close(file);
        senderCpu = ThreadSeconds() - cpu0;
        sending = false;
    });
    sender.join();
    receiver.join();
    ::close(out);
    ::close(in);
    BlastResult result;
    result.senderCpuPerGb = senderCpu / (size / 1e9);
    result.receiverCpuPerGb = receiverCpu / (std::max<double>(static_cast<double>(received), 1) / 1e9);
    return result;
}

// ---- The product: two transfer_peer processes ----

class PeerProcess {
public:
    PeerProcess(int cpu, const std::vector<std::string>& args)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            if (cpu >= 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                ::sched_setaffinity(0, sizeof one, &one);
            }
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }

    ~PeerProcess()
    {
        if (m_in >= 0)
            ::close(m_in);
        if (m_out >= 0)
            ::close(m_out);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int Output() const { return m_out; }

    void Say(const std::string& line)
    {
        const std::string text = line + "\n";
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    // The complete lines that arrived since the last call; empty at the end of the output.
    std::vector<std::string> Lines(bool& ended)
    {
        char buffer[65536];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        ended = n <= 0;
        if (n > 0)
            m_pending.append(buffer, static_cast<std::size_t>(n));
        std::vector<std::string> lines;
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            lines.push_back(m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
        }
        return lines;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};

std::string Rest(const std::string& line)
{
    const std::size_t blank = line.find(' ');
    return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

// From GO to the receiver's "pOk", each side's process time in that span, and whether the file came
// whole; seconds 0 when the run failed.
SidesResult Transfer(const BenchCpus& cpus, const std::string& from, const std::string& to, std::uint32_t size)
{
    const std::string program = VOR_TRANSFER_PEER;
    const std::string length = std::to_string(size);
    PeerProcess receiver(cpus.Of(1),
                         {program, std::to_string(kReceiverUid), std::to_string(kSenderUid), "9", to, length, "recv"});
    PeerProcess sender(
        cpus.Of(0),
        {program, std::to_string(kSenderUid), std::to_string(kReceiverUid), "9", from, length, "send", "0.01"});
    PeerProcess* sides[2] = {&sender, &receiver};
    int ports[2] = {0, 0};
    int links = 0;
    // A side is through once it told its processor time or its output ended.
    bool through[2] = {false, false};
    bool started = false;
    bool done = false;
    SidesResult result;
    Clock::time_point start;
    const Clock::time_point limit = Clock::now() + std::chrono::minutes(10);
    while (!(through[0] && through[1]) && Clock::now() < limit) {
        pollfd wait[2] = {{sender.Output(), POLLIN, 0}, {receiver.Output(), POLLIN, 0}};
        if (::poll(wait, 2, 1000) <= 0)
            continue;
        for (int side = 0; side < 2; ++side) {
            if (!(wait[side].revents & (POLLIN | POLLHUP)))
                continue;
            bool ended = false;
            for (const std::string& line : sides[side]->Lines(ended)) {
                if (line.rfind("PORT ", 0) == 0) {
                    ports[side] = std::atoi(Rest(line).c_str());
                    if (ports[0] != 0 && ports[1] != 0) {
                        receiver.Say("PEER " + std::to_string(ports[0]));
                        sender.Say("PEER " + std::to_string(ports[1]));
                    }
                } else if (line == "LINK 1" && ++links == 2 && !started) {
                    started = true;
                    start = Clock::now();
                    receiver.Say("GO");
                    sender.Say("GO");
                } else if (line.rfind("NFT ", 0) == 0) {
                    sides[1 - side]->Say(line);
                } else if (line == "DONE" && !done) {
                    done = true;
                    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
                    sender.Say("QUIT");
                    receiver.Say("QUIT");
                } else if (line.rfind("CPU ", 0) == 0) {
                    (side == 0 ? result.senderCpu : result.receiverCpu) = std::atof(Rest(line).c_str());
                    through[side] = true;
                }
            }
            if (ended && !through[side] && !done) {
                // A side that went before the file came ends the run.
                sender.Say("QUIT");
                receiver.Say("QUIT");
            }
            through[side] = through[side] || ended;
        }
    }
    if (!done) {
        sender.Say("QUIT");
        receiver.Say("QUIT");
        result.seconds = 0;
    }
    result.whole = done && SameFile(from, to);
    return result;
}

void BM_FileTransferAgainstTcpAndBlast(benchmark::State& state)
{
    const BenchCpus cpus;
    const std::uint32_t size = FileSize();
    const std::string from = MakeFile(size);
    const std::string copied = from + ".tcp";
    const std::string received = from + ".out";
    const double gb = size / 1e9;
    SidesResult transfer;
    std::vector<double> tcpRates;
    std::vector<double> tcpSender;
    std::vector<double> tcpReceiver;
    std::vector<double> blastSender;
    std::vector<double> blastReceiver;
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            const SidesResult tcp = TcpCopy(cpus, from, copied, size);
            tcpRates.push_back(tcp.whole && tcp.seconds > 0 ? size / tcp.seconds / 1e6 : 0);
            tcpSender.push_back(tcp.senderCpu / gb);
            tcpReceiver.push_back(tcp.receiverCpu / gb);
            std::remove(copied.c_str());
            const BlastResult blast = Blast(cpus, from, copied, size);
            blastSender.push_back(blast.senderCpuPerGb);
            blastReceiver.push_back(blast.receiverCpuPerGb);
            std::remove(copied.c_str());
            if (round == 0) {
                transfer = Transfer(cpus, from, received, size);
                std::remove(received.c_str());
                std::remove((received + ".part").c_str());
            }
        }
        state.SetIterationTime(transfer.seconds > 0 ? transfer.seconds : 1);
    }
    std::remove(from.c_str());
    if (!transfer.whole || transfer.seconds <= 0) {
        state.SkipWithError("the file did not arrive whole");
        return;
    }
    const auto mean = [](const std::vector<double>& v) { return (v.front() + v.back()) / 2; };
    const double rate = size / transfer.seconds / 1e6;
    const double tcpRate = mean(tcpRates);
    const double senderPerGb = transfer.senderCpu / gb;
    const double receiverPerGb = transfer.receiverCpu / gb;
    // For the reader: what the TCP copy's sides spend per GB, reading or writing the file included.
    state.counters["tcp_sender_s_per_gb"] = mean(tcpSender);
    state.counters["tcp_receiver_s_per_gb"] = mean(tcpReceiver);
    ReportRows(state,
               {{"plain TCP copy of the file, loopback", "MB/s", rate, tcpRate, rate / tcpRate, 0.5, false,
                 "whole file, 1% loss"},
                {"raw UDP blast of the file, read and sendmmsg of 64", "s CPU/GB", senderPerGb, mean(blastSender),
                 mean(blastSender) / senderPerGb, 0.5, false, "sender's processor time"},
                {"raw UDP blast of the file, recvmmsg of 64 and write", "s CPU/GB", receiverPerGb, mean(blastReceiver),
                 mean(blastReceiver) / receiverPerGb, 0.5, false, "receiver's processor time"}});
}

BENCHMARK(BM_FileTransferAgainstTcpAndBlast)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
