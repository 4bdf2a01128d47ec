#include "PeerUdpSocket.h"

#include "PeerTrace.h"
#include "PeerUdpManager.h"
#include "ReceiveBatch.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kBindAttempts = 1000;
// A busy link brings datagrams faster than the window thread may come back to the socket: the queue
// holds a few milliseconds of them (the system caps it at its own limit).
constexpr int kSocketBuffer = 4 * 1024 * 1024;
// Batches one notification reads at most before the window thread gets back to its other work.
constexpr int kBatchesPerNotification = 8;
// Datagrams one send call takes at most.
constexpr int kSendBatch = 128;
// A message read may hold many datagrams of one size that the system put together (UDP receive
// offload): as many as one UDP message holds.
constexpr int kMessageSize = 65536;
constexpr int kSlotSize = kMessageSize + 1;

// Datagrams one segmented send carries at most, and its bytes. Older systems take at most 64.
constexpr int kMaxSegments = 128;
constexpr int kOlderMaxSegments = 64;
constexpr std::size_t kMaxSegmentedBytes = 65000;

// Whether the system cuts one send into datagrams of one size; off for good after it refused one of no
// more than the older limit. And how many it takes in one send.
std::atomic<bool> g_segmentation{true};
std::atomic<int> g_maxSegments{kMaxSegments};

std::atomic<double> g_sendLoss{0.0};
std::mutex g_lossLock;
// A cheap generator: the draw is made for every datagram sent.
std::minstd_rand g_lossRandom;

// Which of the datagrams from done on, up to a batch, go out (their indices into kept); how many. Drawn
// under one lock a batch.
int KeptAfterSendLoss(double probability, int done, int count, int* kept)
{
    int n = 0;
    if (probability <= 0) {
        for (; done < count && n < kSendBatch; ++done)
            kept[n++] = done;
        return n;
    }
    // One draw a datagram, against the share of the generator's range that is dropped.
    constexpr auto kLeast = std::minstd_rand::min();
    const double range = static_cast<double>(std::minstd_rand::max() - kLeast) + 1.0;
    const auto dropped = static_cast<std::uint64_t>(std::min(probability, 1.0) * range);
    std::lock_guard<std::mutex> lock(g_lossLock);
    for (; done < count && n < kSendBatch; ++done) {
        if (g_lossRandom() - kLeast >= dropped)
            kept[n++] = done;
    }
    return n;
}

int BindDatagramSocket(int port, std::uint32_t bindAddress)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    local.sin_addr.s_addr = bindAddress;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// The first datagrams of which, up to count, that are all of one size and together fit one segmented send.
int RunOfOneSize(const CPeerUdpSocket::Outgoing& out, const int* which, int count)
{
    const std::size_t size = out.Size(which[0]);
    int run = 1;
    const int most = g_maxSegments;
    while (run < count && run < most && (run + 1) * size <= kMaxSegmentedBytes && out.Size(which[run]) == size)
        ++run;
    return run;
}

// The datagrams which names, one after the other from into; their bytes.
std::size_t JoinDatagrams(const CPeerUdpSocket::Outgoing& out, const int* which, int count, char* into)
{
    char* at = into;
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < out.partsEach; ++k) {
            const iovec& part = out.Datagram(which[i])[k];
            if (part.iov_len == 0)
                continue;
            std::memcpy(at, part.iov_base, part.iov_len);
            at += part.iov_len;
        }
    }
    return static_cast<std::size_t>(at - into);
}

} // namespace

void SetPeerUdpSendLoss(double probability, unsigned seed)
{
    std::lock_guard<std::mutex> lock(g_lossLock);
    g_lossRandom.seed(seed);
    g_sendLoss = probability;
}

// The buffers of one read: a slot per message, each with room for the zero put behind it, and the control
// data that tells the size of the datagrams the system put together.
struct CPeerUdpSocket::Receiving {
    Receiving() : block(std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(kReceiveBatch) * kSlotSize))
    {
        for (int i = 0; i < kReceiveBatch; ++i) {
            parts[i] = {Slot(i), static_cast<std::size_t>(kMessageSize)};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_control = controls[i].bytes;
        }
    }

    char* Slot(int i) const { return block.get() + static_cast<std::size_t>(i) * kSlotSize; }
    const char* End() const { return Slot(kReceiveBatch); }

    struct Control {
        alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(int))];
    };

    std::unique_ptr<char[]> block;
    std::array<mmsghdr, kReceiveBatch> messages{};
    std::array<iovec, kReceiveBatch> parts{};
    std::array<sockaddr_in, kReceiveBatch> senders{};
    std::array<Control, kReceiveBatch> controls{};
};

CPeerUdpSocket::CPeerUdpSocket() : m_joined(std::make_unique<char[]>(kMaxSegmentedBytes))
{
}

CPeerUdpSocket::~CPeerUdpSocket()
{
    Close();
}

int CPeerUdpSocket::Create(CPeerUdpManager* manager, int* port, std::uint32_t bindAddress)
{
    if (!port || *port < 0 || *port > 0xFFFF)
        return 0;
    const int attempts = *port == 0 ? 1 : kBindAttempts;
    int fd = -1;
    for (int i = 0; i < attempts && fd < 0 && *port + i <= 0xFFFF; ++i)
        fd = BindDatagramSocket(*port + i, bindAddress);
    if (fd < 0) {
        PeerTrace(PEER_TRACE_FAILURE, "no UDP port free from %d on", *port);
        return 0;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    *port = ntohs(bound.sin_port);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    // Datagrams of one size sent together may come as one message (where the system can): fewer to read.
    const int together = 1;
    ::setsockopt(fd, SOL_UDP, UDP_GRO, &together, sizeof together);

    m_manager = manager;
    m_localPort = *port;
    m_receiving = std::make_unique<Receiving>();
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { OnReceive(); });
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_fd = fd;
    m_ready = true;
    return 1;
}

int CPeerUdpSocket::SendTo(const char* bytes, int length, const sockaddr_in& to)
{
    if (!bytes || length <= 0)
        return -1;
    const iovec part{const_cast<char*>(bytes), static_cast<std::size_t>(length)};
    return SendParts(&part, 1, 1, to) == 1 ? length : -1;
}

int CPeerUdpSocket::SendParts(const iovec* parts, int partsEach, int count, const sockaddr_in& to)
{
    const double loss = g_sendLoss;
    std::lock_guard<std::mutex> lock(m_sendLock);
    if (!m_ready || !parts || partsEach < 1 || count < 1)
        return 0;
    const Outgoing out{parts, partsEach, to};
    const bool segmenting = partsEach <= kMaxPartsEach;
    std::array<int, kSendBatch> kept{};
    for (int done = 0; done < count;) {
        const int first = done;
        done = std::min(count, done + kSendBatch);
        const int n = KeptAfterSendLoss(loss, first, done, kept.data());
        for (int at = 0; at < n;) {
            const bool segmented = segmenting && g_segmentation;
            const int run = segmented ? RunOfOneSize(out, kept.data() + at, n - at) : n - at;
            const int went =
                run > 1 && segmented ? SendSegmented(out, kept.data() + at, run) : SendEach(out, kept.data() + at, run);
            if (went < 0) {
                if (run > kOlderMaxSegments)
                    g_maxSegments = kOlderMaxSegments;
                else
                    g_segmentation = false;
                continue;
            }
            const int stopped = at + went;
            if (went < run)
                return kept[static_cast<std::size_t>(stopped)];
            at += run;
        }
    }
    return count;
}

int CPeerUdpSocket::SendEach(const Outgoing& out, const int* which, int count)
{
    std::array<mmsghdr, kSendBatch> messages{};
    for (int i = 0; i < count; ++i) {
        msghdr& header = messages[static_cast<std::size_t>(i)].msg_hdr;
        header.msg_name = const_cast<sockaddr_in*>(&out.to);
        header.msg_namelen = sizeof out.to;
        header.msg_iov = const_cast<iovec*>(out.Datagram(which[i]));
        header.msg_iovlen = static_cast<std::size_t>(out.partsEach);
    }
    int sent = 0;
    while (sent < count) {
        const int n = ::sendmmsg(m_fd, messages.data() + sent, static_cast<unsigned>(count - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return sent;
        sent += n;
    }
    return sent;
}

// One call the system cuts into datagrams of one size: far less work than a call per datagram. They go
// copied into one part: the system takes each part it is given at a cost well above copying it. All of
// them went or none; -1 when the system cannot cut datagrams on this road.
int CPeerUdpSocket::SendSegmented(const Outgoing& out, const int* which, int count)
{
    const std::size_t size = out.Size(which[0]);
    iovec joined{m_joined.get(), JoinDatagrams(out, which, count, m_joined.get())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
    msghdr header{};
    header.msg_name = const_cast<sockaddr_in*>(&out.to);
    header.msg_namelen = sizeof out.to;
    header.msg_iov = &joined;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* segment = CMSG_FIRSTHDR(&header);
    segment->cmsg_level = SOL_UDP;
    segment->cmsg_type = UDP_SEGMENT;
    segment->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
    const auto segmentSize = static_cast<std::uint16_t>(size);
    std::memcpy(CMSG_DATA(segment), &segmentSize, sizeof segmentSize);
    for (;;) {
        if (::sendmsg(m_fd, &header, MSG_NOSIGNAL) >= 0)
            return count;
        if (errno == EINTR)
            continue;
        return errno == EIO || errno == EINVAL || errno == ENOPROTOOPT || errno == EOPNOTSUPP ? -1 : 0;
    }
}

void CPeerUdpSocket::Close()
{
    m_notifier.reset();
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_ready = false;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void CPeerUdpSocket::OnReceive()
{
    if (m_handingOn) {
        ReceiveOne();
        return;
    }
    if (!m_manager)
        return;
    // Whatever a handler closes (this socket, the manager) lives until the last batch is through.
    const std::shared_ptr<CPeerUdpManager> keep = m_manager->shared_from_this();
    m_handingOn = true;
    int batches = 0;
    while (ReceiveBatch() == kReceiveBatch && ++batches < kBatchesPerNotification)
        continue;
    m_handingOn = false;
}

int CPeerUdpSocket::ReceiveBatch()
{
    if (m_fd < 0)
        return 0;
    Receiving& in = *m_receiving;
    for (mmsghdr& message : in.messages) {
        message.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        message.msg_hdr.msg_controllen = sizeof(Receiving::Control);
        message.msg_hdr.msg_flags = 0;
    }
    const int count = ::recvmmsg(m_fd, in.messages.data(), kReceiveBatch, MSG_DONTWAIT, nullptr);
    if (count <= 0)
        return 0;
    const CReceiveBatch batch(in.Slot(0), in.End());
    // A handler may close the socket: the datagrams after that are dropped with it.
    for (int i = 0; i < count && m_fd >= 0; ++i) {
        const mmsghdr& message = in.messages[static_cast<std::size_t>(i)];
        HandOnMessage(in.Slot(i), static_cast<int>(message.msg_len), SegmentSize(message.msg_hdr),
                      in.senders[static_cast<std::size_t>(i)]);
    }
    return count;
}

void CPeerUdpSocket::ReceiveOne()
{
    if (m_fd < 0)
        return;
    std::vector<char> buffer(kSlotSize);
    Receiving::Control control{};
    sockaddr_in from{};
    iovec part{buffer.data(), static_cast<std::size_t>(kMessageSize)};
    msghdr header{};
    header.msg_name = &from;
    header.msg_namelen = sizeof from;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control.bytes;
    header.msg_controllen = sizeof control;
    const ssize_t received = ::recvmsg(m_fd, &header, 0);
    if (received >= 0)
        HandOnMessage(buffer.data(), static_cast<int>(received), SegmentSize(header), from);
}

// The datagrams of one message, one by one: each is followed by a zero while it is handed on, and the
// byte that zero covers (the next datagram's first) is put back after.
void CPeerUdpSocket::HandOnMessage(char* bytes, int length, int segment, const sockaddr_in& from)
{
    if (segment <= 0 || segment >= length) {
        HandOn(bytes, std::min(length, kReceiveSize), from);
        return;
    }
    for (int at = 0; at < length && m_fd >= 0; at += segment) {
        const int handed = std::min({segment, length - at, kReceiveSize});
        char* after = bytes + at + handed;
        const char kept = *after;
        HandOn(bytes + at, handed, from);
        *after = kept;
    }
}

int CPeerUdpSocket::SegmentSize(const msghdr& header)
{
    for (cmsghdr* control = CMSG_FIRSTHDR(&header); control;
         control = CMSG_NXTHDR(const_cast<msghdr*>(&header), control)) {
        if (control->cmsg_level == SOL_UDP && control->cmsg_type == UDP_GRO) {
            int size = 0;
            std::memcpy(&size, CMSG_DATA(control), sizeof size);
            return size;
        }
    }
    return 0;
}

void CPeerUdpSocket::HandOn(char* bytes, int length, const sockaddr_in& from)
{
    // One spare byte: every datagram handed on is followed by a zero.
    bytes[length] = '\0';
    if (length == 0) {
        PeerTrace(PEER_TRACE_FAILURE, "empty datagram dropped");
        return;
    }
    if (m_manager)
        m_manager->OnDatagram(bytes, length, from);
}
