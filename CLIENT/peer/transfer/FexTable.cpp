/*
 * Keeps a table of file transfer tasks, found by kind, peer uid and channel, and runs direct,
 * relayed and offline-upload tasks on worker threads of their own. Incoming packets and server
 * answers are checked, matched to a task under the table lock and left in its event or block ring,
 * where the worker picks them up. Workers send through a replaceable transport, or over their own
 * TCP connection for an offline upload. Stop requests set an atomic value and wake the worker,
 * which then stores a final state that callers poll. FexInit must come before FexAddTask, and
 * FexShutdown or FexRemoveTask joins the workers.
 */
#include "FexTable.h"

#include "CTransferManage.h"
#include "FileExchangeRelay.h"
#include "MessageWriter.h"
#include "PathCase.h"
#include "PeerUdpChannel.h"
#include "TextDatagrams.h"
#include "TransferTrace.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <endian.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Counted in waits of 100 ms, so one direct attempt lasts up to 20 * 100 ms = 2 s. With the first
// send and 3 resends, a silent peer ends the transfer after about 8 s.
constexpr int kDirectWaitSteps = 20;
constexpr int kDirectResends = 3;
// Multiplied together: 25 * 9 = 225 waits of 100 ms, so a relayed block has about 22.5 s to be
// answered.
constexpr int kRelayWaitSteps = 25;
constexpr int kRelayRounds = 9;
// The loop counts from 0 through 30: one wait of 200 ms and thirty of 100 ms, about 3.2 s of
// silence before a direct receive fails.
constexpr int kReceiveWaits = 30;
constexpr int kRingWaits = 80;
constexpr int kConnectSteps = 76;
constexpr int kAnswerWaits = 60;
constexpr int kOflAnswerSize = 2048;

// Packet words are little-endian at any byte offset; memcpy avoids an unaligned read.
std::uint32_t ReadWord(const char* bytes, int at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes + at, sizeof value);
    return le32toh(value);
}

void WriteWord(char* bytes, int at, std::uint32_t value)
{
    value = htole32(value);
    std::memcpy(bytes + at, &value, sizeof value);
}

struct FexPacket {
    std::array<char, FEX_PACKET_SIZE> bytes{};
    int length = 0;
};

class ProgramTransport final : public FexTransport {
public:
    int SendDirect(std::uint32_t address, int port, int channel, bool fromSender, const char* packet,
                   int length) override
    {
        return SendFexDatagram(PeerChannelHolder(), address, port, channel,
                               fromSender ? FEX_DIRECTION_SEND : FEX_DIRECTION_RECEIVE, packet, length);
    }

    // Returns 1 once the packet is queued, not once it is sent; a later failure reaches the task
    // through FexSignalTask. The packet is copied because the caller's buffer may be gone by the
    // time the queued call runs.
    int SendRelayed(std::uint32_t ownUid, std::uint32_t peerUid, const char* packet, int length) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return 0;
        // The main connection belongs to the window thread. The server's answer wakes the task; a packet
        // that never went out wakes it as refused.
        QMetaObject::invokeMethod(
            app,
            [ownUid, peerUid, copy = std::string(packet, static_cast<std::size_t>(length))] {
                if (SendFileExchangeRelay(ownUid, peerUid, copy.data(), static_cast<int>(copy.size())))
                    return;
                TransferTrace(TRANSFER_TRACE_FAILURE, "%s = [%u]", "FEX: relayed block not handed to the server",
                              peerUid);
                // Kind 0 and channel 1 are the same key under which FexOnRelayedPacket looks up
                // its task.
                FexSignalTask(0, peerUid, 1, FEX_SIGNAL_NOT_HANDED);
            },
            Qt::QueuedConnection);
        return 1;
    }
};

// One transfer, shared between the table, its worker and the threads that deliver packets. The
// atomic fields are read and written without a lock; eventLock guards signalled and last, ringLock
// guards the ring fields.
struct FexTask {
    FexTaskSpec spec;
    std::string eventName;
    std::atomic<int> stopValue{ FEX_STOP_NONE };
    std::atomic<std::uint32_t> bytesDone{ 0 };
    std::atomic<int> state{ FEX_STATE_RUNNING };
    std::atomic<int> signalValue{ 1 };

    // The task's auto-reset event and the last packet or control record that set it.
    std::mutex eventLock;
    std::condition_variable event;
    bool signalled = false;
    FexPacket last;

    // Relayed receiving: the ring of received blocks.
    std::mutex ringLock;
    std::vector<FexPacket> ring;
    // True while the slot of the same index holds a block that the worker has not taken yet.
    std::vector<bool> filled;
    int writeIndex = 0;

    std::thread worker;

    // The length must fit a FexPacket, which FexOnPacket ensures by clipping. A null packet wakes
    // the worker but leaves the previous one in last. Calls made before the worker wakes merge
    // into one event, and the newest packet replaces the older ones.
    void Set(const char* packet, int length)
    {
        std::lock_guard<std::mutex> lock(eventLock);
        if (packet) {
            std::memcpy(last.bytes.data(), packet, static_cast<std::size_t>(length));
            last.length = length;
        }
        signalled = true;
        event.notify_all();
    }

    // Waits up to ms for the event and resets it; the packet that set it, if any, goes to out.
    bool Wait(int ms, FexPacket* out)
    {
        std::unique_lock<std::mutex> lock(eventLock);
        // Stopping is part of the condition so that a stop ends the wait early. It reads atomics
        // only and takes no table lock, so a thread may call Set while holding that lock.
        if (!event.wait_for(lock, milliseconds(ms), [this] { return signalled || Stopping(); }))
            return false;
        // The wait ended because of a stop, not an event; callers see false and check Stopping
        // themselves.
        if (!signalled)
            return false;
        signalled = false;
        if (out)
            *out = last;
        return true;
    }

    bool Stopping() const;
};

// The lock guards the task list and the initialised flag. It is taken before a task's ringLock or
// eventLock, never after them. The transport is borrowed, and null means the program's own.
struct FexTableState {
    std::mutex lock;
    std::list<std::shared_ptr<FexTask>> tasks;
    std::uint32_t ownUid = 0;
    bool initialised = false;
    std::atomic<bool> stopping{ false };
    FexTransport* transport = nullptr;
};

FexTableState& Table()
{
    static FexTableState table;
    return table;
}

FexTransport& Transport()
{
    FexTransport* chosen = Table().transport;
    return chosen ? *chosen : ProgramFexTransport();
}

bool FexTask::Stopping() const
{
    return stopValue != FEX_STOP_NONE || Table().stopping;
}

bool Matches(const FexTask& task, int kind, std::uint32_t peerUid, int channel)
{
    return task.spec.kind == kind && task.spec.peerUid == peerUid && task.spec.channel == channel;
}

// The caller holds the table lock. If two tasks share a key, the one added first is found.
std::shared_ptr<FexTask> Find(int kind, std::uint32_t peerUid, int channel)
{
    for (const auto& task : Table().tasks) {
        if (Matches(*task, kind, peerUid, channel))
            return task;
    }
    return nullptr;
}

// Rounds up: 2 * FEX_BLOCK_SIZE remaining bytes give 2 blocks, one byte more gives 3. The start
// offset must be below the size, or the unsigned subtraction wraps; SendBlocks and Receive check
// this first.
std::uint32_t BlockCount(const FexTaskSpec& spec)
{
    return (spec.size - spec.startOffset - 1) / FEX_BLOCK_SIZE + 1;
}

// A packet that the workers may read: type known, data within the packet and the block size, block
// index below the total.
bool WellFormed(const char* packet, int length)
{
    if (!packet || length < FEX_HEADER_SIZE)
        return false;
    const int type = static_cast<unsigned char>(packet[0]);
    if (type > FEX_PACKET_CANCEL)
        return false;
    if (type != FEX_PACKET_DATA)
        return true;
    const std::uint32_t total = ReadWord(packet, 12);
    const std::uint32_t index = ReadWord(packet, 16);
    const std::uint32_t dataLength = ReadWord(packet, 20);
    // The length is at least FEX_HEADER_SIZE here, so the subtraction cannot go negative before
    // the cast. An index below the total also rules out a total of zero.
    return index < total && dataLength <= FEX_BLOCK_SIZE && dataLength <= static_cast<std::uint32_t>(length - FEX_HEADER_SIZE);
}

// Layout: type in byte 0, three zero bytes, then little-endian words at 4 (own uid), 8 (other
// uid), 12 (block total), 16 (block index) and 20 (data length). The buffer must hold
// FEX_HEADER_SIZE bytes.
void BuildHeader(char* packet, int type, std::uint32_t own, std::uint32_t other, std::uint32_t total,
                 std::uint32_t index, std::uint32_t dataLength)
{
    std::memset(packet, 0, FEX_HEADER_SIZE);
    packet[0] = static_cast<char>(type);
    WriteWord(packet, 4, own);
    WriteWord(packet, 8, other);
    WriteWord(packet, 12, total);
    WriteWord(packet, 16, index);
    WriteWord(packet, 20, dataLength);
}

// A cancel or abort overrides whatever the worker returned, so the loops can leave with a plain
// failure when stopped. The plain FEX_STOP of a removal keeps the worker's own result.
int FinalState(const FexTask& task, int state)
{
    if (task.stopValue == FEX_STOP_CANCELLED)
        return FEX_STATE_CANCELLED;
    if (task.stopValue == FEX_STOP_ABORTED)
        return FEX_STATE_ABORTED;
    return state;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenForSending(const FexTaskSpec& spec)
{
    File file(std::fopen(spec.path.c_str(), "rb"));
    if (file && std::fseek(file.get(), static_cast<long>(spec.startOffset), SEEK_SET) != 0)
        file.reset();
    return file;
}

// A resumed receive keeps what is there up to the offset; a fresh one starts empty.
int OpenForReceiving(const FexTaskSpec& spec)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (spec.startOffset == 0 ? O_TRUNC : 0);
    const int fd = ::open(spec.path.c_str(), flags, 0644);
    if (fd >= 0 && ::lseek(fd, static_cast<off_t>(spec.startOffset), SEEK_SET) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// write may take only part of the data, so the rest is offered again until nothing is left. A zero
// or negative result counts as failure.
bool WriteAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool IsCancel(const FexPacket& packet)
{
    return packet.length >= 1 && static_cast<unsigned char>(packet.bytes[0]) == FEX_PACKET_CANCEL;
}

// ---- Direct and relayed sending ----

int SendBlocks(FexTask& task, bool relayed)
{
    const FexTaskSpec& spec = task.spec;
    if (spec.startOffset >= spec.size)
        return FEX_STATE_SENT;
    File file = OpenForSending(spec);
    if (!file)
        return FEX_STATE_SEND_FAILED;
    const std::uint32_t total = BlockCount(spec);
    const std::uint32_t own = Table().ownUid;
    for (std::uint32_t index = 0; index < total; ++index) {
        FexPacket packet;
        const std::size_t read = std::fread(packet.bytes.data() + FEX_HEADER_SIZE, 1, FEX_BLOCK_SIZE, file.get());
        // The block count comes from the announced size, so running out of data here means that
        // the file is shorter than announced.
        if (read == 0)
            return FEX_STATE_SEND_FAILED;
        BuildHeader(packet.bytes.data(), FEX_PACKET_DATA, own, spec.peerUid, total, index,
                    static_cast<std::uint32_t>(read));
        // Direct packets go out at full size even for a short last block; the tail is zero because
        // the packet is created anew for each block, and the header's data length tells how much
        // counts. Relayed packets are cut to the data.
        packet.length = relayed ? FEX_HEADER_SIZE + static_cast<int>(read) : FEX_PACKET_SIZE;
        bool acknowledged = false;
        for (int attempt = 0; !acknowledged; ++attempt) {
            if (task.Stopping())
                return FEX_STATE_SEND_FAILED;
            if (relayed) {
                if (!Transport().SendRelayed(own, spec.peerUid, packet.bytes.data(), packet.length))
                    return FEX_STATE_RELAY_REFUSED;
                // An answer that arrives during this pause is not lost: the event stays set until
                // Wait resets it.
                std::this_thread::sleep_for(milliseconds(30));
            } else if (attempt > kDirectResends) {
                return FEX_STATE_SEND_FAILED;
            } else {
                Transport().SendDirect(spec.address, spec.port, spec.channel, true, packet.bytes.data(),
                                       packet.length);
            }
            const int steps = relayed ? kRelayWaitSteps * kRelayRounds : kDirectWaitSteps;
            FexPacket answer;
            bool woke = false;
            // Short waits let the loop notice a stop between them.
            for (int step = 0; step < steps && !woke && !task.Stopping(); ++step)
                woke = task.Wait(100, &answer);
            if (!woke) {
                if (relayed)
                    return FEX_STATE_SEND_FAILED;
                continue;
            }
            // signalValue is stored before the event is set, so it is current here. Both failures
            // must be tested before the wake-up is taken as an acknowledgement.
            if (relayed && task.signalValue == FEX_SIGNAL_NOT_HANDED)
                return FEX_STATE_RELAY_REFUSED;
            if (relayed && task.signalValue == 0)
                return FEX_STATE_RELAY_NOT_ACKED;
            if (IsCancel(answer))
                return FEX_STATE_CANCELLED;
            // A relayed wake-up is the acknowledgement; a direct one must name this block or a later one.
            acknowledged = relayed || (answer.length >= FEX_HEADER_SIZE && ReadWord(answer.bytes.data(), 16) >= index);
        }
        // Counts this run's bytes only; a resumed transfer starts at 0, not at its start offset.
        task.bytesDone += static_cast<std::uint32_t>(read);
        if (relayed)
            std::this_thread::sleep_for(milliseconds(50));
    }
    return FEX_STATE_SENT;
}

// ---- Direct and relayed receiving ----

// Opens the file and runs the receiving loop on it, unless nothing is left to receive.
int Receive(FexTask& task, int (*loop)(FexTask&, int fd, std::uint32_t total))
{
    const FexTaskSpec& spec = task.spec;
    const int fd = OpenForReceiving(spec);
    if (fd < 0)
        return FEX_STATE_RECEIVE_FAILED;
    const int state = spec.startOffset >= spec.size ? FEX_STATE_RECEIVED : loop(task, fd, BlockCount(spec));
    ::close(fd);
    return state;
}

// Writes a block only when it is the next one expected. A block that was already written is
// acknowledged again without writing, because its first acknowledgement may have been lost and the
// sender would otherwise keep resending it.
int ReceiveDirect(FexTask& task, int fd, std::uint32_t total)
{
    const FexTaskSpec& spec = task.spec;
    std::uint32_t expected = 0;
    while (true) {
        FexPacket packet;
        bool woke = false;
        for (int wait = 0; wait <= kReceiveWaits && !woke && !task.Stopping(); ++wait)
            woke = task.Wait(wait == 0 ? 200 : 100, &packet);
        if (!woke)
            return FEX_STATE_RECEIVE_FAILED;
        if (IsCancel(packet))
            return FEX_STATE_CANCELLED;
        // Other packet types are skipped, and the silence count starts over.
        if (static_cast<unsigned char>(packet.bytes[0]) != FEX_PACKET_DATA)
            continue;
        const std::uint32_t index = ReadWord(packet.bytes.data(), 16);
        char ack[FEX_HEADER_SIZE];
        BuildHeader(ack, FEX_PACKET_ACK, Table().ownUid, spec.peerUid, total, index, 0);
        if (index == expected) {
            // FexOnPacket has already held this length against the block size and the received
            // bytes, so the write stays within the packet.
            const std::uint32_t length = ReadWord(packet.bytes.data(), 20);
            if (!WriteAll(fd, packet.bytes.data() + FEX_HEADER_SIZE, length))
                return FEX_STATE_RECEIVE_FAILED;
            task.bytesDone += length;
            ++expected;
        }
        // Sent after the write, so a block that could not be stored is not acknowledged.
        Transport().SendDirect(spec.address, spec.port, spec.channel, false, ack, FEX_HEADER_SIZE);
        // The smaller of the sender's total and the locally computed one ends the loop. With both
        // at 3, writing block 2 raises expected to 3 and finishes.
        if (expected >= ReadWord(packet.bytes.data(), 12) || expected >= total)
            return FEX_STATE_RECEIVED;
    }
}

// Takes blocks from the ring in the order they arrived. Reader and writer both start at slot 0 and
// advance by one per block, so block FEX_RING_SLOTS uses slot 0 again. The index in the packet is
// not consulted, so arrival order decides the order in the file.
int ReceiveRelayed(FexTask& task, int fd, std::uint32_t total)
{
    for (std::uint32_t block = 0; block < total; ++block) {
        const int slot = static_cast<int>(block % FEX_RING_SLOTS);
        FexPacket packet;
        bool got = false;
        for (int wait = 0; wait < kRingWaits && !got && !task.Stopping(); ++wait) {
            {
                // The ring is looked at before waiting, because several blocks may have arrived
                // under one event. The block is copied out so that the file write happens without
                // the lock.
                std::lock_guard<std::mutex> lock(task.ringLock);
                if (task.filled[slot]) {
                    packet = task.ring[slot];
                    task.filled[slot] = false;
                    got = true;
                }
            }
            // The event only says that something happened; the block itself comes from the ring.
            // An early wake-up also uses up one of the 80 waits, which together last at most 8 s.
            if (!got)
                task.Wait(100, nullptr);
        }
        if (!got)
            return FEX_STATE_RECEIVE_FAILED;
        if (IsCancel(packet))
            return FEX_STATE_CANCELLED;
        const std::uint32_t length = ReadWord(packet.bytes.data(), 20);
        if (!WriteAll(fd, packet.bytes.data() + FEX_HEADER_SIZE, length))
            return FEX_STATE_RECEIVE_FAILED;
        task.bytesDone += length;
    }
    return FEX_STATE_RECEIVED;
}

// ---- Offline upload ----

class Socket {
public:
    Socket() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Connects in non-blocking mode so that a stop is noticed every 100 ms; 76 steps give about 7.6 s.
// The old flags are restored once the connection is decided, as the upload expects blocking calls.
bool ConnectWithin(const Socket& socket, const FexTask& task)
{
    const int flags = ::fcntl(socket.fd(), F_GETFL);
    ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The address is already in network byte order, while the port is in host order and is
    // converted.
    address.sin_addr.s_addr = task.spec.address;
    address.sin_port = htons(static_cast<std::uint16_t>(task.spec.port));
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
        return false;
    for (int step = 0; step < kConnectSteps && !task.Stopping(); ++step) {
        pollfd wait{ socket.fd(), POLLOUT, 0 };
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
        ::fcntl(socket.fd(), F_SETFL, flags);
        return error == 0;
    }
    return false;
}

// The field's value in an answer line, empty when absent.
std::string AnswerField(const std::string& answer, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    if (!CommandMessageGetField(answer.c_str(), key, value, sizeof value))
        return {};
    return value;
}

// The server sets the pace: after the start request, each answer lets one block go, and the
// closing "ok" follows the last block. With nothing left to send, the loop is skipped and "ok"
// follows the start request directly.
int UploadOffline(FexTask& task)
{
    const FexTaskSpec& spec = task.spec;
    const std::uint32_t own = Table().ownUid;
    Socket socket;
    if (socket.fd() < 0 || !ConnectWithin(socket, task))
        return FEX_STATE_SEND_FAILED;
    File file(std::fopen(spec.path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), static_cast<long>(spec.startOffset), SEEK_SET) != 0)
        return FEX_STATE_SEND_FAILED;
    if (!SendOflStart(socket.fd(), own, spec.peerUid, spec.announcedName.c_str(), spec.size))
        return FEX_STATE_SEND_FAILED;
    std::uint32_t sent = spec.startOffset;
    while (sent < spec.size) {
        int waits = 0;
        pollfd wait{ socket.fd(), POLLIN, 0 };
        while (::poll(&wait, 1, 200) <= 0) {
            // A round without an answer takes about 250 ms (200 polling, 50 sleeping), so 60
            // rounds give up after roughly 15 s. The server is told of an abort, but not of a
            // cancel or a timeout.
            if (task.Stopping() || ++waits >= kAnswerWaits) {
                if (task.stopValue == FEX_STOP_ABORTED)
                    SendOflCancel(socket.fd(), own, spec.peerUid);
                return FEX_STATE_SEND_FAILED;
            }
            std::this_thread::sleep_for(milliseconds(50));
        }
        // One byte more than recv may fill, for the terminator that the text functions need.
        char answer[kOflAnswerSize + 1];
        const ssize_t n = ::recv(socket.fd(), answer, kOflAnswerSize, 0);
        if (n <= 0)
            return FEX_STATE_SEND_FAILED;
        answer[n] = '\0';
        const std::string text(answer);
        // Any answer that does not begin with "NAK" is a go-ahead for the next block.
        if (text.compare(0, 3, "NAK") == 0)
            return AnswerField(text, "e") == "602" ? FEX_STATE_OFFLINE_REFUSED : FEX_STATE_SEND_FAILED;
        char block[FEX_BLOCK_SIZE];
        const std::size_t read = std::fread(block, 1, sizeof block, file.get());
        if (read == 0 || !SendOflData(socket.fd(), own, spec.peerUid, block, static_cast<int>(read)))
            return FEX_STATE_SEND_FAILED;
        std::this_thread::sleep_for(milliseconds(50));
        sent += static_cast<std::uint32_t>(read);
        // sent includes the start offset and bytesDone does not: from offset 1000, a block of 500
        // bytes gives sent 1500 and bytesDone 500.
        task.bytesDone = sent - spec.startOffset;
    }
    // An abort that arrived after the last wait is still caught here, before "ok" would declare
    // the file complete.
    if (task.stopValue == FEX_STOP_ABORTED) {
        SendOflCancel(socket.fd(), own, spec.peerUid);
        return FEX_STATE_SEND_FAILED;
    }
    return SendOflOk(socket.fd(), own, spec.peerUid) ? FEX_STATE_SENT : FEX_STATE_SEND_FAILED;
}

// Runs the loop for the task's mode and direction, where direction 1 sends. The state is stored
// once, after the loop has closed its file; until then pollers read FEX_STATE_RUNNING.
void RunWorker(FexTask& task)
{
    const bool sending = task.spec.direction == 1;
    int state = FEX_STATE_SEND_FAILED;
    switch (task.spec.mode) {
    case FEX_MODE_DIRECT:
        state = sending ? SendBlocks(task, false) : Receive(task, ReceiveDirect);
        break;
    case FEX_MODE_RELAYED:
        state = sending ? SendBlocks(task, true) : Receive(task, ReceiveRelayed);
        break;
    case FEX_MODE_OFFLINE:
        state = UploadOffline(task);
        break;
    default:
        return;
    }
    task.state = FinalState(task, state);
    TransferTrace(TRANSFER_TRACE_PROGRESS, "%s = [%d]", task.eventName.c_str(), task.state.load());
}

// A task for which this is false is listed without a thread, and its state stays at
// FEX_STATE_RUNNING.
bool HasWorker(const FexTaskSpec& spec)
{
    if (spec.mode == FEX_MODE_DIRECT || spec.mode == FEX_MODE_RELAYED)
        return true;
    return spec.mode == FEX_MODE_OFFLINE && spec.direction == 1;
}

// Call without the table lock: packets and signals for other tasks need that lock while the join
// waits. It must not run on the worker itself, which cannot join its own thread.
void StopAndJoin(FexTask& task)
{
    int expected = FEX_STOP_NONE;
    // Sets FEX_STOP only if no stop was asked for yet, so an earlier cancel or abort still decides
    // the final state.
    task.stopValue.compare_exchange_strong(expected, FEX_STOP);
    task.Set(nullptr, 0);
    if (task.worker.joinable())
        task.worker.join();
}

// Sends one "OFL" request, and raw bytes after it when given; 1 when everything went out.
int SendOfl(int socket, const char* word, const char* cmd, std::uint32_t own, std::uint32_t peer,
            const std::function<void(CMessageWriter&)>& fields, const char* raw = nullptr, int rawLength = 0)
{
    char tid[32];
    std::snprintf(tid, sizeof tid, "ofl_%s_%08u", word, peer);
    char text[2048];
    CMessageWriter writer(text, sizeof text, "OFL");
    writer.Text("tid", tid).Text("cmd", cmd).Unsigned("src", own).Unsigned("dst", peer);
    if (fields)
        fields(writer);
    if (!writer.Result() || socket < 0)
        return 0;
    // Request and raw bytes share one buffer, so they leave in order; the raw part is appended by
    // length and may contain zero bytes.
    std::string out(text);
    if (raw)
        out.append(raw, static_cast<std::size_t>(rawLength));
    const char* at = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a connection closed by the other end into an error return instead of
        // a SIGPIPE that would end the process.
        const ssize_t n = ::send(socket, at, left, MSG_NOSIGNAL);
        if (n <= 0)
            return 0;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return 1;
}

} // namespace

FexTransport& ProgramFexTransport()
{
    static ProgramTransport transport;
    return transport;
}

// Null brings back the program's transport. The object is not owned and must outlive its use by
// the workers; set it before adding tasks, as they read the pointer without the lock.
void FexSetTransport(FexTransport* transport)
{
    Table().transport = transport;
}

// Sends a bare header with the cancel type straight to the transport, so no task for the peer is
// needed. With the program's transport, 1 means queued.
int FexSendCancelRecord(std::uint32_t ownUid, std::uint32_t peerUid)
{
    char record[FEX_HEADER_SIZE] = {};
    record[0] = FEX_PACKET_CANCEL;
    std::memcpy(record + 4, &ownUid, sizeof ownUid);
    std::memcpy(record + 8, &peerUid, sizeof peerUid);
    return Transport().SendRelayed(ownUid, peerUid, record, sizeof record);
}

// Uids below 1000 are refused, as for peers in FexAddTask. Clearing stopping lets the table be
// used again after FexShutdown.
int FexInit(std::uint32_t ownUid)
{
    if (ownUid < 1000)
        return 0;
    FexTableState& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    table.ownUid = ownUid;
    table.stopping = false;
    table.initialised = true;
    return 1;
}

void FexShutdown()
{
    FexTableState& table = Table();
    // Set before the lock is taken, so the workers begin to leave at once.
    table.stopping = true;
    std::list<std::shared_ptr<FexTask>> tasks;
    {
        std::lock_guard<std::mutex> lock(table.lock);
        // The list is emptied under the lock but joined outside it, so threads delivering packets
        // find no task instead of waiting for the joins.
        tasks.swap(table.tasks);
        table.initialised = false;
    }
    for (const auto& task : tasks)
        StopAndJoin(*task);
}

// Returns 1 when the task is listed, not when the transfer has succeeded; a file that cannot be
// opened shows up later in the task's state. The checks also keep out a zero size and an offline
// task without a name to announce.
int FexAddTask(const FexTaskSpec& spec)
{
    FexTableState& table = Table();
    if (spec.kind < 0 || spec.channel < 0 || spec.peerUid < 1000 || spec.size == 0 || spec.path.empty()
        || (spec.mode == FEX_MODE_OFFLINE && spec.announcedName.empty()))
        return 0;
    auto task = std::make_shared<FexTask>();
    task->spec = spec;
    char name[32];
    std::snprintf(name, sizeof name, "Evt%08u%05d", spec.peerUid, spec.channel);
    task->eventName = name;
    // Only a relayed receiver gets a ring; FexOnPacket takes an empty ring as the sign of a
    // relayed sender.
    if (spec.mode == FEX_MODE_RELAYED && spec.direction != 1) {
        task->ring.resize(FEX_RING_SLOTS);
        task->filled.assign(FEX_RING_SLOTS, false);
    }
    std::lock_guard<std::mutex> lock(table.lock);
    // Checked under the lock, so no task can slip in after FexShutdown has emptied the list.
    if (!table.initialised || table.stopping)
        return 0;
    table.tasks.push_back(task);
    // A raw pointer is enough, because FexShutdown and FexRemoveTask join the worker before they
    // drop the task.
    if (HasWorker(spec))
        task->worker = std::thread([raw = task.get()] { RunWorker(*raw); });
    return 1;
}

// Only asks the worker to stop and returns at once; the final state appears when the worker has
// left its loop. An unknown task is ignored.
void FexSetTaskValue(int kind, std::uint32_t peerUid, int channel, int stopValue)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    if (auto task = Find(kind, peerUid, channel)) {
        task->stopValue = stopValue;
        task->Set(nullptr, 0);
    }
}

void FexSignalTask(int kind, std::uint32_t peerUid, int channel, int value)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    if (auto task = Find(kind, peerUid, channel)) {
        // Stored before the event is set, so the woken worker reads the new value. For a relayed
        // sender, 0 means not acknowledged, FEX_SIGNAL_NOT_HANDED means refused, and other values
        // acknowledge the block.
        task->signalValue = value;
        task->Set(nullptr, 0);
    }
}

// Hands a checked packet to the task with this key; 1 means accepted, 0 malformed, no such task or
// not wanted by it. Relayed data goes into the ring, where several blocks can queue; the rest goes
// through the event, which keeps just the newest packet.
int FexOnPacket(int kind, std::uint32_t peerUid, int channel, const char* packet, int length)
{
    if (!WellFormed(packet, length)) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s = [%u]", "FEX: malformed packet refused", peerUid);
        return 0;
    }
    std::lock_guard<std::mutex> lock(Table().lock);
    auto task = Find(kind, peerUid, channel);
    if (!task)
        return 0;
    const bool data = static_cast<unsigned char>(packet[0]) == FEX_PACKET_DATA;
    const int copied = data ? std::min(length, FEX_PACKET_SIZE) : FEX_HEADER_SIZE;
    if (data && task->spec.mode == FEX_MODE_RELAYED && !task->ring.empty()) {
        {
            std::lock_guard<std::mutex> ringLock(task->ringLock);
            FexPacket& slot = task->ring[static_cast<std::size_t>(task->writeIndex)];
            std::memcpy(slot.bytes.data(), packet, static_cast<std::size_t>(copied));
            slot.length = copied;
            task->filled[static_cast<std::size_t>(task->writeIndex)] = true;
            task->writeIndex = (task->writeIndex + 1) % FEX_RING_SLOTS;
        }
        task->Set(nullptr, 0);
        return 1;
    }
    // Data for a relayed sender is refused, since the wake-up alone would pass for an
    // acknowledgement in SendBlocks.
    if (data && task->spec.mode == FEX_MODE_RELAYED)
        return 0;
    task->Set(packet, copied);
    return 1;
}

// Finds the peer by the datagram's source address and port, not by the uids in its header. A uid
// of 0 can stand for "not found" because FexAddTask refuses peers below 1000.
int FexOnDirectPacket(const char* packet, int length, std::uint32_t address, int port)
{
    std::uint32_t peerUid = 0;
    {
        std::lock_guard<std::mutex> lock(Table().lock);
        for (const auto& task : Table().tasks) {
            if (task->spec.kind == 0 && task->spec.channel == 1 && task->spec.mode == FEX_MODE_DIRECT
                && task->spec.address == address && task->spec.port == port) {
                peerUid = task->spec.peerUid;
                break;
            }
        }
    }
    if (peerUid == 0) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "FEX: datagram from an address no task expects refused");
        return 0;
    }
    // FexOnPacket takes the table lock itself, and the mutex is not recursive, so the lock had to
    // be released first. The task is looked up again there in case it was removed in between.
    return FexOnPacket(0, peerUid, 1, packet, length);
}

int FexOnRelayedPacket(std::uint32_t src, const char* packet, int length)
{
    {
        std::lock_guard<std::mutex> lock(Table().lock);
        auto task = Find(0, src, 1);
        // Keeps relayed packets away from a task with the same key that runs in another mode.
        if (!task || task->spec.mode != FEX_MODE_RELAYED)
            return 0;
    }
    return FexOnPacket(0, src, 1, packet, length);
}

// An unknown task gives 0 bytes and FEX_STATE_SEND_FAILED along with the return value 0. During
// shutdown the outputs are left untouched. Either pointer may be null.
int FexGetTaskResult(int kind, std::uint32_t peerUid, int channel, std::uint32_t* bytesDone, int* state)
{
    FexTableState& table = Table();
    if (table.stopping)
        return 0;
    std::lock_guard<std::mutex> lock(table.lock);
    auto task = Find(kind, peerUid, channel);
    if (bytesDone)
        *bytesDone = task ? task->bytesDone.load() : 0;
    if (state)
        *state = task ? task->state.load() : FEX_STATE_SEND_FAILED;
    return task ? 1 : 0;
}

// Blocks until the worker has ended. The task leaves the list first, so no new packet can reach
// it, and is joined after the lock is released.
void FexRemoveTask(int kind, std::uint32_t peerUid, int channel)
{
    std::shared_ptr<FexTask> task;
    {
        std::lock_guard<std::mutex> lock(Table().lock);
        auto& tasks = Table().tasks;
        for (auto it = tasks.begin(); it != tasks.end(); ++it) {
            if (Matches(**it, kind, peerUid, channel)) {
                task = *it;
                tasks.erase(it);
                break;
            }
        }
    }
    if (task)
        StopAndJoin(*task);
}

int SendOflStart(int socket, std::uint32_t ownUid, std::uint32_t peerUid, const char* fileName, std::uint32_t fileSize)
{
    // The name goes out in the form SafePeerFileName gives it; if nothing remains, no request is
    // sent.
    const std::string name = SafePeerFileName(fileName ? fileName : "");
    if (name.empty())
        return 0;
    return SendOfl(socket, "req", "start", ownUid, peerUid, [&](CMessageWriter& writer) {
        writer.Text("filename", name.c_str()).Unsigned("filesize", fileSize);
    });
}

int SendOflData(int socket, std::uint32_t ownUid, std::uint32_t peerUid, const char* data, int length)
{
    if (!data || length <= 0 || length > FEX_BLOCK_SIZE)
        return 0;
    // The block follows the request on the stream as "len" raw bytes: a binary block cannot sit in a field.
    return SendOfl(
        socket, "dat", "upload", ownUid, peerUid,
        [&](CMessageWriter& writer) { writer.Signed("len", length); }, data, length);
}

int SendOflOk(int socket, std::uint32_t ownUid, std::uint32_t peerUid)
{
    return SendOfl(socket, "oky", "ok", ownUid, peerUid, {});
}

int SendOflCancel(int socket, std::uint32_t ownUid, std::uint32_t peerUid)
{
    return SendOfl(socket, "cnl", "cancel", ownUid, peerUid, {});
}
