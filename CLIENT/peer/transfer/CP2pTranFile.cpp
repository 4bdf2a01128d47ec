#include "CP2pTranFile.h"

#include "ReceivedFileWrite.h"

#include "TimerSource.h"
#include "TransferReaper.h"
#include "TransferTrace.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kPeriodMs = 1000;
// The start's steps: long enough for the acknowledgements of a step to come back within it.
constexpr std::uint32_t kFirstStepMs = 50;
constexpr std::uint32_t kShortestStepMs = 8;
// A start step whose acknowledgements kept up doubles the rate; one that also used nearly all its budget
// multiplies it by eight, so that a near link's two million datagrams a second is found in four steps, not
// nine.
constexpr int kFastStartGrowth = 8;
constexpr std::uint32_t kStepRoundTrips = 8;
// Fewer sendings than this in a step say nothing about the link.
constexpr int kStepSample = 20;
// Past the start a period is as many round trips long, within a tenth of a second and a second: on a
// fast link the rate follows the acknowledgements within a few tenths, not a few seconds.
constexpr std::uint32_t kShortestPeriodMs = 100;
// A period longer than this says more about the sending thread than about the link.
constexpr std::uint32_t kLongPeriodMs = 1050;
// Every so often the rate goes back to the highest that got through, as a lost burst may have cut it.
constexpr std::uint32_t kCycleMs = 5000;
constexpr int kUnackedLimit = 500;
// Datagrams out and not yet acknowledged at most: twice what the rate carries over the path's least round
// trip, and never less than this, well within what the receiver's socket queues (4 MB). A receiver that
// falls behind holds the sender back within a round trip, not only at the end of a period, by which time
// a fast sender would have overrun its socket and lost thousands of datagrams.
constexpr int kLeastFlight = 4096;
// Later sendings acknowledged before an unacknowledged one counts as lost: some batches' worth, as
// datagrams may pass each other on the way.
constexpr std::int32_t kPassedSendings = 128;
// Once the file is all out an unacknowledged datagram with no later sending answered goes again after a
// few round trips: within 10 ms on a near link, never later than the 40 ms of a far one.
constexpr std::uint32_t kShortestTailMs = 10;
constexpr std::uint32_t kLongestTailMs = 40;
constexpr std::uint32_t kResendRequestGapMs = 200;
// A longer wait for an acknowledgement says nothing more about the link, and the average stays in range.
constexpr std::uint32_t kLongestTripMs = 60000;
constexpr std::uint32_t kSliceMs = 10;
// What one write of the received file takes at most: the system takes a few pieces of this size for
// less than one several times as large.
constexpr std::size_t kWritePiece = std::size_t{128} * 1024;
constexpr int kMaxDatagram = P2P_HEADER_SIZE + P2P_MAX_DATA;

// An unacknowledged datagram goes again a few round trips after its sending: at least a tenth of a second,
// at most the 1.2 s of a far link, 2 s over a link slower than 800 ms. A busy receiver's queue adds some
// tens of milliseconds to a near link's round trip: a lost datagram still goes again within a tenth.
std::uint32_t ResendIntervalMs(std::uint32_t roundTrip)
{
    if (roundTrip > 800)
        return 2000;
    return std::clamp<std::uint32_t>(4 * roundTrip, 100, 1200);
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t ReadU32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8)
        | (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void WriteHeader(char* out, int role, int kind, std::uint32_t number, std::uint32_t serial)
{
    std::memset(out, 0, P2P_HEADER_SIZE);
    out[0] = static_cast<char>(role);
    out[1] = static_cast<char>(kind);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    out[8] = static_cast<char>(serial & 0xFF);
    out[9] = static_cast<char>((serial >> 8) & 0xFF);
}

} // namespace

CP2pTranFile::CP2pTranFile()
{
    if (!m_reader.Ready())
        TransferTrace(TRANSFER_TRACE_FAILURE, "初始化错误.\n");
}

CP2pTranFile::~CP2pTranFile()
{
    m_sendStop = 1;
    m_recvStop = 1;
    if (m_thread.joinable())
        m_thread.join();
    TransferTrace(TRANSFER_TRACE_PROGRESS, "%s", m_direction == P2P_DIRECTION_SEND ? "PTP发送对像被销毁" : "PTP接收对像被销毁");
}

void CP2pTranFile::SetIdentity(std::uint32_t ownUid, std::uint32_t peerUid, std::uint32_t serial,
                               const std::string& path, std::uint32_t length)
{
    m_ownUid = ownUid;
    m_peerUid = peerUid;
    m_serial = serial;
    m_path = path;
    m_length = length;
    ShapeWindow();
}

void CP2pTranFile::SetStartOffset(std::uint32_t offset)
{
    m_startOffset = offset;
    ShapeWindow();
}

// A receiver takes the bytes from the start offset to the length, in the datagrams they are cut into.
void CP2pTranFile::ShapeWindow()
{
    std::lock_guard<std::mutex> lock(m_tableLock);
    m_window.Shape(m_length > m_startOffset ? m_length - m_startOffset : 0);
}

void CP2pTranFile::SetManager(P2pTransferHost* host, void* peerEntry)
{
    std::lock_guard<std::mutex> lock(m_hostLock);
    m_host = host;
    m_peerEntry = peerEntry;
}

int CP2pTranFile::Start()
{
    if (m_thread.joinable())
        return -1;
    // Set before the thread runs: datagrams, and the peer's "pOk", may arrive before it has started.
    m_bytesDone = m_startOffset;
    m_writePosition = m_startOffset;
    m_error = P2P_ERROR_NONE;
    m_state = P2P_STATE_RUNNING;
    if (m_direction == P2P_DIRECTION_SEND) {
        m_sendStop = 0;
        m_sendThreadState = 1;
        m_thread = std::thread(&CP2pTranFile::SendThreadProc, this);
        return 0;
    }
    if (m_direction == P2P_DIRECTION_RECV) {
        m_recvStop = 0;
        m_recvThreadState = 1;
        m_thread = std::thread(&CP2pTranFile::RecvThreadProc, this);
        return 0;
    }
    return -1;
}

void CP2pTranFile::Stop()
{
    m_recvStop = 1;
    m_sendStop = 1;
}

void CP2pTranFile::Finish()
{
    // The receiver holds every byte, whichever acknowledgements were lost on the way.
    m_bytesDone = m_length;
    m_sendStop = 1;
    m_state = P2P_STATE_DONE;
    m_error = P2P_ERROR_NONE;
}

void CP2pTranFile::PeerFailed()
{
    m_sendStop = 1;
    m_recvStop = 1;
    m_error = P2P_ERROR_PEER;
    m_state = P2P_STATE_FAILED;
}

std::string CP2pTranFile::Failure() const
{
    std::lock_guard<std::mutex> lock(m_failureLock);
    return m_failure;
}

void CP2pTranFile::KeepFailure(const std::string& reason)
{
    std::lock_guard<std::mutex> lock(m_failureLock);
    if (m_failure.empty())
        m_failure = reason;
}

void CP2pTranFile::DelayedDelete(std::unique_ptr<CP2pTranFile> file)
{
    if (!file)
        return;
    file->SetManager(nullptr, nullptr);
    file->Stop();
    if (!file->m_thread.joinable())
        return;
    ReapLater([object = std::shared_ptr<CP2pTranFile>(std::move(file))]() mutable { object.reset(); });
}

int CP2pTranFile::Unacknowledged() const
{
    std::lock_guard<std::mutex> lock(m_tableLock);
    return static_cast<int>(m_sent.Size());
}

std::uint32_t CP2pTranFile::RoundTripMs() const
{
    return static_cast<std::uint32_t>((m_roundTripUs + 999) / 1000);
}

int CP2pTranFile::ThreadState() const
{
    return m_direction == P2P_DIRECTION_SEND ? m_sendThreadState.load() : m_recvThreadState.load();
}

// ---- Sending ----

int CP2pTranFile::SendRaw(const char* bytes, int length)
{
    std::lock_guard<std::mutex> lock(m_hostLock);
    if (!m_host || !m_peerEntry)
        return -1;
    return m_host->SendTransferDatagram(m_peerEntry, m_peerUid, m_serial, bytes, length);
}

int CP2pTranFile::SendRawBatch(const TransferDatagram* datagrams, int count)
{
    if (count < 1)
        return 0;
    std::lock_guard<std::mutex> lock(m_hostLock);
    if (!m_host || !m_peerEntry)
        return 0;
    return m_host->SendTransferDatagrams(m_peerEntry, m_peerUid, m_serial, datagrams, count);
}

// The records are in the table before their datagrams leave, so every acknowledgement finds its record.
// Each piece of the file goes from the read buffer behind its header, copied once where the socket puts
// the batch together; the records keep where it lies. False when not all of them could be sent.
bool CP2pTranFile::SendDataBatch(int count)
{
    if (count < 1)
        return true;
    const std::uint32_t now = GetTickCount();
    std::uint32_t first = 0;
    {
        std::lock_guard<std::mutex> lock(m_tableLock);
        first = m_packetCounter + 1;
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const std::uint32_t number = ++m_packetCounter;
            SentRecord& record = *m_sent.Insert(number).first;
            record.offset = m_chunkOffsets[at];
            record.length = static_cast<std::uint32_t>(m_chunks[at].length);
            record.lastSent = now;
            record.lastSending = ++m_sendingCount;
            record.sendings = 0;
            m_sendings.push_back({number, now, record.lastSending});
        }
    }
    std::array<TransferDatagram, kSendBatch> list;
    const bool traced = TransferTraceWanted();
    int payload = 0;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const TransferDatagram& chunk = m_chunks[at];
        const std::uint32_t number = first + static_cast<std::uint32_t>(i);
        WholeDatagram& out = m_outgoing[at];
        WriteHeader(out.data(), P2P_ROLE_SENDER, P2P_KIND_DATA, number, m_serial);
        list[at] = {out.data(), P2P_HEADER_SIZE, chunk.bytes, chunk.length};
        payload += chunk.length;
        if (traced)
            TransferTrace(TRANSFER_TRACE_PROGRESS, "发送了数据包 serial = [%u].", number);
    }
    m_payloadCount += payload;
    const int sent = SendRawBatch(list.data(), count);
    m_sentCount += std::max(sent, 0);
    if (sent >= count)
        return true;
    SleepMs(m_highestAllowance < 11 ? 50 : 1);
    return false;
}

int CP2pTranFile::Rebuild(const Repeat& repeat, WholeDatagram& out, bool traced, bool sendThread)
{
    WriteHeader(out.data(), P2P_ROLE_SENDER, P2P_KIND_DATA, repeat.number, m_serial);
    const auto length = static_cast<int>(repeat.length);
    char* into = out.data() + P2P_HEADER_SIZE;
    if (repeat.length > P2P_MAX_DATA
        || !(sendThread ? m_reader.Recall(repeat.offset, into, length)
                        : m_reader.ReadAgain(repeat.offset, into, length))) {
        FailRead();
        return 0;
    }
    m_payloadCount += length;
    if (traced)
        TransferTrace(TRANSFER_TRACE_PROGRESS, "重新发送了数据包 serial = [%u].", repeat.number);
    return P2P_HEADER_SIZE + length;
}

// The file no longer holds what was sent: the receiver could not be given the file as it was.
void CP2pTranFile::FailRead()
{
    if (m_readFailed.exchange(true))
        return;
    TransferTrace(TRANSFER_TRACE_FAILURE, "CP2pTranFile::SendLoop,重发时读文件出错,serial = [%u].", m_serial);
    KeepFailure("文件在发送过程中被改动了");
    m_sendStop = 1;
    Fail(P2P_ERROR_WRITE, "send");
}

void CP2pTranFile::SendAgain(const Repeat& repeat)
{
    WholeDatagram out;
    if (const int length = Rebuild(repeat, out, TransferTraceWanted(), false); length > 0)
        SendRaw(out.data(), length);
}

// True when every datagram of the resend step went out.
bool CP2pTranFile::SendAgainBatch(int count)
{
    if (count < 1)
        return true;
    std::array<TransferDatagram, kResendBatch> list;
    const bool traced = TransferTraceWanted();
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const int length = Rebuild(m_repeats[at], m_outgoing[at], traced, true);
        if (length < 1)
            return false;
        list[at] = {m_outgoing[at].data(), length};
    }
    return SendRawBatch(list.data(), count) >= count;
}

void CP2pTranFile::NoteSentLocked(std::uint32_t number, SentRecord& record, std::uint32_t now)
{
    record.lastSent = now;
    record.lastSending = ++m_sendingCount;
    ++record.sendings;
    m_sendings.push_back({number, now, record.lastSending});
}

int CP2pTranFile::SendControl(int kind, std::uint32_t number)
{
    char datagram[P2P_HEADER_SIZE];
    WriteHeader(datagram, P2P_ROLE_RECEIVER, kind, number, m_serial);
    return SendRaw(datagram, P2P_HEADER_SIZE);
}

// The peer is told before the state changes, so whoever sees the new state also sees the message sent.
void CP2pTranFile::Fail(int error, const char* status)
{
    m_error = error;
    {
        std::lock_guard<std::mutex> lock(m_hostLock);
        if (m_host && m_peerEntry)
            m_host->SendNftError(m_peerEntry, m_peerUid, m_serial, status, error);
    }
    m_state = P2P_STATE_FAILED;
}

void CP2pTranFile::ReportOk()
{
    m_error = P2P_ERROR_NONE;
    m_rate = 0;
    {
        std::lock_guard<std::mutex> lock(m_hostLock);
        if (m_host && m_peerEntry)
            m_host->SendNftOk(m_peerEntry, m_peerUid, m_serial);
    }
    m_state = P2P_STATE_DONE;
}

bool CP2pTranFile::OpenForSending()
{
    m_file.reset(std::fopen(m_path.c_str(), "rb"));
    if (!m_file) {
        KeepFailure(ReadFailureText(errno));
        Fail(P2P_ERROR_OPEN, "send");
        return false;
    }
    struct stat info {};
    if (m_startOffset > m_length || (fstat(fileno(m_file.get()), &info) == 0 && m_startOffset > info.st_size)) {
        m_file.reset();
        Fail(P2P_ERROR_OFFSET, "send");
        return false;
    }
    if (std::fseek(m_file.get(), static_cast<long>(m_startOffset), SEEK_SET) != 0) {
        m_file.reset();
        Fail(P2P_ERROR_WRITE, "send");
        return false;
    }
    m_reader.Begin(fileno(m_file.get()), m_startOffset, m_length);
    return true;
}

void CP2pTranFile::SendThreadProc()
{
    m_sendThreadState = 2;
    if (OpenForSending()) {
        SleepMs(100);
        if (m_startOffset == m_length) {
            m_state = P2P_STATE_DONE;
            m_error = P2P_ERROR_NONE;
            m_sendStop = 1;
        }
        SendLoop();
        std::lock_guard<std::mutex> lock(m_tableLock);
        m_sent.Clear();
        m_sendings.clear();
    }
    TransferTrace(TRANSFER_TRACE_PROGRESS, "发送线程退出了============");
    m_sendThreadState = 3;
}

int CP2pTranFile::Budget() const
{
    return static_cast<int>(static_cast<std::int64_t>(m_allowance) * m_periodMs / kPeriodMs);
}

// At the start the sender knows nothing of the link: it doubles its rate each step for as long as the
// acknowledgements keep up, the step a few round trips long, and goes over to the steady periods once
// they fall behind (the link is full) or the file is all out.
void CP2pTranFile::StartStep(int acks, int sent, std::uint32_t elapsed)
{
    const auto perSecond = [elapsed](int count) {
        return static_cast<int>(static_cast<std::int64_t>(count) * kPeriodMs / std::max<std::uint32_t>(elapsed, 1));
    };
    m_stepsSent += sent;
    m_stepsAcks += acks;
    if (sent < kStepSample)
        return;
    if (StepsFellBehind(sent, elapsed)) {
        // One short step may be acknowledgements that come late (a receiver that waited for the processor,
        // a batch under way): the rate holds for one more step, which settles it.
        if (++m_shortSteps < 2)
            return;
        // The receiver's socket hides an overrun for a step or two: the previous step's rate is the one
        // known to get through.
        m_starting = false;
        m_allowance = std::max(m_allowance / 2, perSecond(acks) / 2);
        return;
    }
    m_shortSteps = 0;
    m_stepsSent = 0;
    m_stepsAcks = 0;
    // A step that could not use half its budget (the disk, say) is no reason to grow, nor a rate that got
    // through; one held back by the datagrams out found the receiver's pace, which the steady periods
    // follow from here. A step that used nearly all of it is far from any limit: the rate grows faster.
    // A first step that was answered early is judged by what its time let out.
    const int budget = static_cast<int>(static_cast<std::int64_t>(m_allowance)
                                        * std::clamp<std::uint32_t>(elapsed, 1, m_periodMs) / kPeriodMs);
    if (sent >= budget / 2) {
        // The highest is a rate that got through, not the one that is to be tried next.
        if (m_highestAllowance < m_allowance)
            m_highestAllowance = m_allowance.load();
        m_allowance = (sent >= budget - budget / 10 ? kFastStartGrowth : 2) * m_allowance;
    } else if (m_flightBound) {
        m_starting = false;
    }
    m_periodMs = std::clamp(kStepRoundTrips * RoundTripMs(), kShortestStepMs, kPeriodMs);
}

// Whether the acknowledgements of the start's steps since the last that kept up fell behind, this step's
// last round trip left out, as its datagrams are still on their way. A near receiver that starts up late
// (its thread, its first writes) answers some milliseconds behind before its round trip is known: the
// late answers count in the next step, lost datagrams never. Half a step at most is taken for on its way,
// so that a receiver's queue that grows a step's length within a step still shows.
bool CP2pTranFile::StepsFellBehind(int sent, std::uint32_t elapsed) const
{
    const std::int64_t stepUs = std::int64_t{1000} * std::max<std::uint32_t>(elapsed, 1);
    const std::int64_t tripUs = std::min<std::int64_t>(m_roundTripUs, stepUs / 2);
    const std::int64_t answerable = m_stepsSent - sent * tripUs / stepUs;
    return m_stepsAcks < answerable - answerable / 10;
}

// acks and sent are the counts of a period elapsed long.
void CP2pTranFile::RecomputeAllowance(int acks, int sent, std::uint32_t elapsed)
{
    // Counted per second: a period shorter than a second scales its counts up.
    const std::uint32_t span = m_periodMs < kPeriodMs ? std::max<std::uint32_t>(elapsed, 1) : kPeriodMs;
    const auto perSecond = [span](int count) {
        return static_cast<int>(static_cast<std::int64_t>(count) * kPeriodMs / span);
    };
    const int t = static_cast<int>(perSecond(acks) * 0.2);
    const int v = perSecond(acks) + t + 1;
    // Past the start the link's rate is roughly known: a period whose acknowledgements kept up probes
    // higher (by half in a short period, a quarter in a second's), one that fell behind sends a fifth more
    // than got through, but at least half its allowance: a short period may end while the receiver waits
    // for the processor. A short period that kept up and used its budget met no limit: its rate may double
    // up to the highest allowance so far, which the cycle would restore at once anyway.
    const bool keptUp = sent > 0 && acks >= sent - sent / 10;
    const bool shortPeriod = m_periodMs < kPeriodMs;
    int allowance = keptUp ? perSecond(acks) + perSecond(acks) / (shortPeriod ? 2 : 4) + 1 : v;
    if (keptUp && shortPeriod && sent >= Budget() - Budget() / 10)
        allowance = std::max(allowance, std::min(2 * perSecond(acks), m_highestAllowance.load()));
    if (shortPeriod)
        allowance = std::max(allowance, m_allowance / 2);
    if (allowance <= 8)
        allowance = 10;
    m_allowance = allowance;
    if (m_highestAllowance < allowance)
        m_highestAllowance = allowance;
    if (v >= 1000)
        m_pause = 0;
    else if (v > 500)
        m_pause = 1;
    else
        m_pause = 1000 / v;
}

void CP2pTranFile::LimitFlight()
{
    m_leastTrips[m_tripAt] = m_periodLeastTrip.exchange(kNoTrip);
    m_tripAt = (m_tripAt + 1) % m_leastTrips.size();
    const int least = *std::min_element(m_leastTrips.begin(), m_leastTrips.end());
    // A round trip counts whole milliseconds: one more covers what it left out.
    const std::int64_t trip = (least == kNoTrip ? static_cast<int>(RoundTripMs()) : least) + 1;
    const std::int64_t carried = 2 * static_cast<std::int64_t>(m_allowance) * trip / kPeriodMs;
    m_flightLimit = static_cast<int>(std::clamp<std::int64_t>(carried, kLeastFlight, kNoTrip));
}

std::uint32_t CP2pTranFile::SteadyPeriodMs() const
{
    return std::clamp(kStepRoundTrips * RoundTripMs(), kShortestPeriodMs, kPeriodMs);
}

void CP2pTranFile::NewPeriod(std::uint32_t now, bool endOfFile)
{
    const std::uint32_t elapsed = now - m_periodStart;
    const std::int64_t payload = m_payloadCount.exchange(0);
    m_rate =
        static_cast<int>(m_periodMs < kPeriodMs ? payload * kPeriodMs / std::max<std::uint32_t>(elapsed, 1) : payload);
    const bool late = elapsed > kLongPeriodMs;
    if (m_starting && (endOfFile || late))
        m_starting = false;
    m_firstStep = false;
    if (m_starting) {
        StartStep(m_ackCount, m_sentCount, elapsed);
    } else if (late) {
        m_cycleMs += elapsed;
    } else if (m_cycleMs < kCycleMs) {
        m_cycleMs += elapsed;
        if (!endOfFile || m_allowance <= 0)
            RecomputeAllowance(m_ackCount, m_sentCount, elapsed);
    } else {
        m_cycleMs = 0;
        m_allowance = m_highestAllowance.load();
    }
    // The period that ended is counted by its own length; the next one is a steady one past the start.
    if (!m_starting)
        m_periodMs = SteadyPeriodMs();
    LimitFlight();
    TransferTrace(TRANSFER_TRACE_PROGRESS,
                  "1. 序号 = [%u],发送速度= [%d],睡眠时间 = [%d]. 共发送了包 =[%d].ACK当前数目=[%d]."
                  "允许发送的总包数=[%d].最高记录=[%d].时间间隔=[%u].",
                  m_serial, m_rate.load(), m_pause.load(), m_sentCount.load(), m_ackCount.load(), m_allowance.load(),
                  m_highestAllowance.load(), elapsed);
    m_ackCount = 0;
    m_sentCount = 0;
    m_flightBound = false;
    m_periodStart = now;
}

void CP2pTranFile::ResendPass(int kind, bool endOfFile)
{
    if (m_sendStop || m_sentCount > Budget())
        return;
    if (endOfFile) {
        m_allowance = m_highestAllowance.load();
        const bool fast = m_highestAllowance > 400;
        const int tail = static_cast<int>(std::clamp(4 * RoundTripMs(), kShortestTailMs, kLongestTailMs));
        m_resendInterval = kind == 1 ? (fast ? 2 * tail : 1000) : (fast ? tail : 500);
    }
    // Picked under the lock, sent outside it: acknowledgements keep flowing while a long pass goes out.
    for (;;) {
        const bool more = PickDue();
        if (!SendAgainBatch(m_resendCount) || !more)
            return;
    }
}

// Fills the resend step with the sendings a pass is to repeat and notes them as sent. True when the pass
// goes on after this step.
bool CP2pTranFile::PickDue()
{
    m_resendCount = 0;
    std::lock_guard<std::mutex> lock(m_tableLock);
    const std::uint32_t now = GetTickCount();
    while (!m_sendings.empty()) {
        const Sending oldest = m_sendings.front();
        if (!DueLocked(oldest, now))
            return false;
        m_sendings.pop_front();
        SentRecord* record = m_sent.Find(oldest.number);
        if (!record || record->lastSending != oldest.sequence)
            continue;
        if (!TakeForResendLocked(oldest.number, *record, now))
            return false;
        if (m_resendCount == kResendBatch)
            return true;
    }
    return false;
}

// A sending is due again once the resend interval has passed, or once sendings made well after it have
// been acknowledged: the receiver acknowledges every datagram, so a datagram passed by many that came is
// lost, and goes again a round trip after its loss instead of an interval. Once the file is all out no
// more come to pass it by many: any later sending answered shows it lost. Both hold for every sending
// after the first that holds, as the queue is in the order of the sendings.
bool CP2pTranFile::DueLocked(const Sending& sending, std::uint32_t now) const
{
    // Signed: a resend request on the channel's thread may have queued a sending after this pass's now.
    if (static_cast<std::int32_t>(now - sending.at) >= m_resendInterval)
        return true;
    return static_cast<std::int32_t>(m_latestAcknowledged - sending.sequence) > (m_allOut ? 0 : kPassedSendings);
}

// The datagram goes out from its record, as new data does. False when the period's allowance is used up.
bool CP2pTranFile::TakeForResendLocked(std::uint32_t number, SentRecord& record, std::uint32_t now)
{
    m_repeats[static_cast<std::size_t>(m_resendCount++)] = {number, record.offset, record.length};
    NoteSentLocked(number, record, now);
    return ++m_sentCount <= Budget();
}

// The first step is long enough for a far link's acknowledgements to come back within it; a near link's
// come back long before, and then the step lasts as long as the later ones.
bool CP2pTranFile::FirstStepAnswered(std::uint32_t now) const
{
    return m_starting && m_firstStep && m_ackCount >= kStepSample
        && now - m_periodStart >= std::max(kShortestStepMs, kStepRoundTrips * RoundTripMs());
}

// A whole millisecond's sleep would leave a fast link idle for most of it: the acknowledgements that open
// a batch's room wake the thread, the millisecond only bounds the wait.
void CP2pTranFile::WaitForRoom()
{
    ++m_idleRounds;
    std::unique_lock<std::mutex> lock(m_tableLock);
    const auto wanted = static_cast<std::size_t>(std::max(m_flightLimit - kSendBatch, 1));
    m_roomWanted = wanted;
    m_room.wait_for(lock, std::chrono::milliseconds(1), [&] { return m_sent.Size() < wanted || m_sendStop; });
    m_roomWanted = 0;
}

void CP2pTranFile::Idle()
{
    ++m_idleRounds;
    SleepMs(1);
}

void CP2pTranFile::SendLoop()
{
    bool endOfFile = false;
    m_periodStart = GetTickCount();
    m_periodMs = kFirstStepMs;
    m_flightLimit = kLeastFlight;
    m_leastTrips.fill(kNoTrip);
    while (!m_sendStop) {
        const std::uint32_t roundStart = GetTickCount();
        if (roundStart - m_periodStart >= m_periodMs || FirstStepAnswered(roundStart))
            NewPeriod(roundStart, endOfFile);
        const int unacknowledged = Unacknowledged();
        if (unacknowledged > kUnackedLimit) {
            ResendPass(1, endOfFile);
            if (m_sentCount > Budget()) {
                Idle();
                continue;
            }
        }
        ResendPass(2, endOfFile);
        if (m_sentCount > Budget()) {
            Idle();
            continue;
        }
        // The period's allowance goes out in even slices, so that a whole second's worth never lands
        // in the receiver's socket at once.
        const std::uint32_t slot = (roundStart - m_periodStart) / kSliceMs + 1;
        const int due = static_cast<int>(static_cast<std::int64_t>(m_allowance) * slot * kSliceMs / kPeriodMs) + 1;
        const int room = m_flightLimit - unacknowledged;
        if (room < 1) {
            m_flightBound = true;
            WaitForRoom();
            continue;
        }
        const int rounds = std::min({Budget() - m_sentCount, due - m_sentCount, room}) + 1;
        if (rounds < 1) {
            Idle();
            continue;
        }
        int batched = 0;
        // The clock is asked once a batch: a slice ends between batches.
        for (int i = 0; i < rounds && !m_sendStop && (batched > 0 || GetTickCount() - roundStart < kSliceMs); ++i) {
            const char* chunk = nullptr;
            std::uint32_t offset = 0;
            const int taken = m_reader.Next(&chunk, &offset);
            if (taken > 0) {
                m_chunkOffsets[static_cast<std::size_t>(batched)] = offset;
                m_chunks[static_cast<std::size_t>(batched++)] = {chunk, taken};
                if (batched < kSendBatch)
                    continue;
                const bool whole = SendDataBatch(batched);
                batched = 0;
                if (!whole)
                    break;
                continue;
            }
            // The pieces waiting lie in the read buffer: they go before it is filled again.
            const bool whole = SendDataBatch(batched);
            batched = 0;
            if (!whole)
                break;
            if (!m_reader.Refill()) {
                endOfFile = true;
                m_allOut = true;
                m_resendInterval = 500;
                break;
            }
        }
        SendDataBatch(batched);
        if (m_pause >= 1)
            SleepMs(10);
        else if (endOfFile)
            Idle(); // only resends are left: they wait for their interval, not for a spinning thread
    }
}

// ---- Receiving ----

int CP2pTranFile::OpenForReceiving()
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (m_startOffset == 0 ? O_TRUNC : 0);
    const int fd = ::open(m_path.c_str(), flags, 0644);
    if (fd < 0) {
        KeepFailure(WriteFailureText(errno));
        Fail(P2P_ERROR_OPEN, "recv");
        return -1;
    }
    // Resuming keeps exactly the first start-offset bytes: a longer file loses its stale tail, a shorter
    // one cannot be resumed.
    struct stat info {};
    if (m_startOffset > 0
        && (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(m_startOffset)
            || ftruncate(fd, static_cast<off_t>(m_startOffset)) != 0
            || lseek(fd, static_cast<off_t>(m_startOffset), SEEK_SET) < 0)) {
        ::close(fd);
        Fail(P2P_ERROR_WRITE, "recv");
        TransferTrace(TRANSFER_TRACE_FAILURE, "CP2pTranFile::RecvThreadProc,写文件出错,3");
        return -1;
    }
    return fd;
}

// The file could not be written: the count shows what is really on disk. The failure is told once the
// thread has removed what it wrote.
void CP2pTranFile::FailWrite()
{
    TransferTrace(TRANSFER_TRACE_FAILURE, "CP2pTranFile::RecvThreadProc,写文件出错,%s", Failure().c_str());
    // Under the lock: a batch entered after this sees the failure and counts nothing more.
    std::lock_guard<std::mutex> lock(m_tableLock);
    m_writeFailed = true;
    m_bytesDone = m_flushed;
}

void CP2pTranFile::PrepareWindow()
{
    std::size_t wanted = 0;
    {
        std::lock_guard<std::mutex> lock(m_tableLock);
        wanted = m_window.SpareWanted();
    }
    std::vector<LargeBlock> blocks = m_window.MakeSpare(wanted);
    std::lock_guard<std::mutex> lock(m_tableLock);
    m_window.AddSpare(std::move(blocks));
}

void CP2pTranFile::RecvThreadProc()
{
    m_recvThreadState = 2;
    const int fd = OpenForReceiving();
    if (fd >= 0) {
        TransferTrace(TRANSFER_TRACE_PROGRESS, "CP2pTranFile::RecvThreadProc,进入到接收线程，开始接收！3");
        if (m_writePosition >= m_length) {
            ReportOk();
            m_recvStop = 1;
        }
        m_flushed = m_startOffset;
        PrepareWindow();
        RecvLoop(fd);
        ::close(fd);
        // A file that could not be written whole is not left behind as if it were the file; the sender and
        // the owner hear of the failure only when it is gone.
        if (m_writeFailed) {
            ::unlink(m_path.c_str());
            Fail(P2P_ERROR_WRITE, "recv");
        }
        std::lock_guard<std::mutex> lock(m_tableLock);
        m_window.Clear();
    }
    m_recvThreadState = 3;
}

// What the last take gave has been written; the next run that continues the file, as it lies in the
// window. The next expected number moves on at once, so a duplicate of a taken datagram is acknowledged
// and dropped.
CReceiveWindow::Run CP2pTranFile::TakeInOrder()
{
    std::lock_guard<std::mutex> lock(m_tableLock);
    m_window.Written();
    const CReceiveWindow::Run run = m_window.Take();
    m_nextExpected = m_window.NextExpected();
    return run;
}

// Writes a run straight from the window. 0 when more is to come, 1 when the file is complete, -1 when the
// transfer failed.
int CP2pTranFile::WriteRun(int fd, const CReceiveWindow::Run& run)
{
    for (std::size_t done = 0; done < run.length;) {
        const std::size_t piece = std::min(kWritePiece, run.length - done);
        if (!WriteReceivedBytes(fd, run.bytes + done, piece)) {
            KeepFailure(WriteFailureText(errno));
            FailWrite();
            return -1;
        }
        done += piece;
        m_flushed += static_cast<std::uint32_t>(piece);
        m_writePosition += static_cast<std::uint32_t>(piece);
    }
    if (m_writePosition < m_length)
        return 0;
    std::uint32_t surplus = 0;
    {
        std::lock_guard<std::mutex> lock(m_tableLock);
        surplus = m_window.Surplus();
    }
    if (surplus > 0) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "CP2pTranFile::RecvThreadProc,对方发来的数据超过了文件长度,多出 = [%u].",
                      surplus);
        Fail(P2P_ERROR_SURPLUS, "recv");
        return -1;
    }
    ReportOk();
    return 1;
}

void CP2pTranFile::RecvLoop(int fd)
{
    std::uint32_t periodStart = GetTickCount();
    std::uint32_t lastRequest = 0;
    bool requested = false;
    while (!m_recvStop) {
        const CReceiveWindow::Run run = TakeInOrder();
        const std::uint32_t now = GetTickCount();
        if (now - periodStart > kPeriodMs) {
            m_rate = m_payloadCount.exchange(0);
            TransferTrace(TRANSFER_TRACE_PROGRESS, "%d.接收文件序号: [%u].接收速度 = [%d].收到了的数据包数 =[%d].",
                          run.length == 0 ? 1 : 2, m_serial, m_rate.load(), m_receivedCount.exchange(0));
            periodStart = now;
        }
        if (run.length == 0) {
            if ((!requested || now - lastRequest > kResendRequestGapMs) && m_nextExpected > 1) {
                SendControl(P2P_KIND_RESEND, m_nextExpected);
                lastRequest = now;
                requested = true;
            }
            // A sleep, not a wake-up per datagram: the channel's thread stays free for the next one.
            SleepMs(1);
            continue;
        }
        if (WriteRun(fd, run) != 0)
            return;
    }
}

// ---- Datagrams ----

int CP2pTranFile::OnDatagram(const char* bytes, int length)
{
    const TransferDatagram one{bytes, length};
    return OnDatagrams(&one, 1);
}

int CP2pTranFile::OnDatagrams(const TransferDatagram* datagrams, int count)
{
    AckBatch acks;
    FreshData fresh;
    AckBatch heard;
    int taken = 0;
    for (int i = 0; i < count; ++i)
        taken += TakeDatagram(datagrams[i].bytes, datagrams[i].length, acks, fresh, heard);
    HandOverAcks(acks, fresh);
    EnterHeard(heard);
    return taken;
}

int CP2pTranFile::TakeDatagram(const char* bytes, int length, AckBatch& acks, FreshData& fresh, AckBatch& heard)
{
    if (!bytes || length < P2P_HEADER_SIZE) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "CP2pTranFile::OnDatagram 非法数据包，数据包过短，len = [%d].", length);
        return 0;
    }
    if (bytes[0] == P2P_ROLE_SENDER)
        return FromPutPacket(bytes, length, acks, fresh);
    if (bytes[0] == P2P_ROLE_RECEIVER)
        return FromGetPacket(bytes, length, heard);
    TransferTrace(TRANSFER_TRACE_FAILURE, "CP2pTranFile::OnDatagram 非法数据包，角色不明，role = [%d].", bytes[0]);
    return 0;
}

// Every acknowledgement queued so far is for a datagram entered before it goes: one that acknowledges a
// datagram the table does not hold yet would let the sender forget it.
void CP2pTranFile::QueueAck(std::uint32_t number, AckBatch& acks, FreshData& fresh)
{
    if (acks.count == kHandOver)
        HandOverAcks(acks, fresh);
    acks.numbers[static_cast<std::size_t>(acks.count++)] = number;
}

void CP2pTranFile::HandOverAcks(AckBatch& acks, FreshData& fresh)
{
    EnterFresh(fresh);
    SendAcks(acks.numbers.data(), acks.count);
    acks.count = 0;
}

// Each acknowledgement has its own chance, as when each went alone: one that could not be sent does not
// hold back those after it.
void CP2pTranFile::SendAcks(const std::uint32_t* numbers, int count)
{
    std::array<std::array<char, P2P_HEADER_SIZE>, kHandOver> bytes;
    std::array<TransferDatagram, kHandOver> list;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        WriteHeader(bytes[at].data(), P2P_ROLE_RECEIVER, P2P_KIND_ACK, numbers[i], m_serial);
        list[at] = {bytes[at].data(), P2P_HEADER_SIZE};
    }
    for (int done = 0; done < count;)
        done += std::max(SendRawBatch(list.data() + done, count - done), 0) + 1;
}

bool CP2pTranFile::MatchesSerial(const char* bytes) const
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned low = static_cast<unsigned>(b[8]) | (static_cast<unsigned>(b[9]) << 8);
    return low == (m_serial & 0xFFFFu);
}

int CP2pTranFile::FromPutPacket(const char* bytes, int length, AckBatch& acks, FreshData& fresh)
{
    if (m_direction != P2P_DIRECTION_RECV || !MatchesSerial(bytes)) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "CP2pTranFile::FromPutPacket 非本文件的数据包,serial = [%u].", m_serial);
        return 0;
    }
    const int kind = static_cast<unsigned char>(bytes[1]);
    if (kind == P2P_KIND_DATA)
        return GetRecvDataProcess(bytes, length, acks, fresh);
    if (kind >= 2 && kind <= 4)
        return 1;
    TransferTrace(TRANSFER_TRACE_FAILURE, " 3,错误了， FromPutPacket 命令不存在，不存在.");
    return 0;
}

int CP2pTranFile::GetRecvDataProcess(const char* bytes, int length, AckBatch& acks, FreshData& fresh)
{
    if (length <= P2P_HEADER_SIZE) {
        TransferTrace(TRANSFER_TRACE_FAILURE,
                      "CP2pTranFile::GetRecvDataProcess()-->1. 非法数据包，数据包过短，len = [%d].", length);
        return 0;
    }
    if (length > kMaxDatagram) {
        TransferTrace(TRANSFER_TRACE_FAILURE,
                      "CP2pTranFile::GetRecvDataProcess()-->2. 非法数据包，数据包过长，len = [%d].", length);
        return 0;
    }
    const std::uint32_t number = ReadU32(bytes + 4);
    const std::uint32_t expected = m_window.DataLength(number);
    if (expected == 0) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "CP2pTranFile::GetRecvDataProcess()-->3. 非法数据包，序号超出文件，serial = [%u].",
                      number);
        return 0;
    }
    // Each datagram's data has its place in the file: only the last may run past the file's end.
    const auto size = static_cast<std::uint32_t>(length - P2P_HEADER_SIZE);
    if (size != expected && !(number == m_window.LastNumber() && size > expected)) {
        TransferTrace(
            TRANSFER_TRACE_FAILURE,
            "CP2pTranFile::GetRecvDataProcess()-->4. 非法数据包，长度与它在文件中的位置不符，serial = [%u],len = [%d].",
            number, length);
        return 0;
    }
    const std::uint32_t next = m_nextExpected;
    // Too far ahead of what is written for now: unacknowledged, it comes again.
    if (m_state == P2P_STATE_FAILED || !m_window.InReach(number, next))
        return 0;
    QueueAck(number, acks, fresh);
    if (number >= next)
        fresh.datagrams[static_cast<std::size_t>(fresh.count++)] = {bytes, length};
    return 1;
}

// The data datagrams of a batch enter the receive window under one lock, each copied once, to its place.
// They are counted before the receive thread can take them, so a finished file never shows fewer bytes
// done; a datagram sent again is counted once, as the sender counts its acknowledgement once.
void CP2pTranFile::EnterFresh(FreshData& fresh)
{
    if (fresh.count == 0)
        return;
    m_receivedCount += fresh.count;
    std::uint32_t entered = 0;
    {
        std::lock_guard<std::mutex> lock(m_tableLock);
        // A file that failed counts only what it wrote.
        if (m_writeFailed || m_state == P2P_STATE_FAILED) {
            fresh.count = 0;
            return;
        }
        for (int i = 0; i < fresh.count; ++i) {
            const TransferDatagram& datagram = fresh.datagrams[static_cast<std::size_t>(i)];
            const std::uint32_t number = ReadU32(datagram.bytes + 4);
            const auto size = static_cast<std::uint32_t>(datagram.length - P2P_HEADER_SIZE);
            if (m_window.Enter(number, datagram.bytes + P2P_HEADER_SIZE, size) == CReceiveWindow::Put::Taken)
                entered += m_window.DataLength(number);
        }
        m_payloadCount += static_cast<int>(entered);
        const std::uint32_t done = m_bytesDone + entered;
        m_bytesDone = done > m_length ? m_length : done;
    }
    fresh.count = 0;
}

void CP2pTranFile::AcknowledgeLocked(std::uint32_t number, std::uint32_t now, Heard& heard)
{
    const SentRecord* found = m_sent.Find(number);
    if (!found)
        return;
    const std::uint32_t roundTrip = now - found->lastSent;
    if (static_cast<std::int32_t>(found->lastSending - m_latestAcknowledged) > 0)
        m_latestAcknowledged = found->lastSending;
    // Only a datagram sent once times the link: the acknowledgement of a repeat may answer the first.
    if (found->sendings == 0) {
        const std::int64_t sampleUs = std::int64_t{1000} * std::min(roundTrip, kLongestTripMs);
        heard.tripUs = (7 * heard.tripUs + sampleUs) / 8;
        heard.leastTrip = std::min(heard.leastTrip, static_cast<int>(roundTrip));
    }
    ++heard.acks;
    heard.bytes += found->length;
    m_sent.Erase(number);
}

// Acknowledgements are gathered and entered together, each batch under one lock, and what they tell (the
// round trip, the counts) is published once a batch; a resend request first enters those before it, so
// it never repeats a datagram they acknowledged.
void CP2pTranFile::EnterHeard(AckBatch& heard)
{
    if (heard.count == 0)
        return;
    const std::uint32_t now = GetTickCount();
    std::unique_lock<std::mutex> lock(m_tableLock);
    Heard told{m_roundTripUs.load(), m_periodLeastTrip.load(), 0, 0};
    for (int i = 0; i < heard.count; ++i)
        AcknowledgeLocked(heard.numbers[static_cast<std::size_t>(i)], now, told);
    heard.count = 0;
    if (told.acks == 0)
        return;
    if (m_roomWanted > 0 && m_sent.Size() < m_roomWanted) {
        m_roomWanted = 0;
        m_room.notify_one();
    }
    m_roundTripUs = static_cast<int>(told.tripUs);
    if (told.leastTrip < m_periodLeastTrip)
        m_periodLeastTrip = told.leastTrip;
    m_resendInterval = static_cast<int>(ResendIntervalMs(RoundTripMs()));
    m_ackCount += told.acks;
    // Never past the length: a late acknowledgement may follow the receiver's report of the whole file.
    m_bytesDone =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{m_bytesDone} + told.bytes, m_length));
}

int CP2pTranFile::FromGetPacket(const char* bytes, int length, AckBatch& heard)
{
    if (m_direction != P2P_DIRECTION_SEND || length != P2P_HEADER_SIZE || !MatchesSerial(bytes)) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "CP2pTranFile::FromGetPacket 非本文件的应答包,serial = [%u],len = [%d].",
                      m_serial, length);
        return 0;
    }
    const int kind = static_cast<unsigned char>(bytes[1]);
    const std::uint32_t number = ReadU32(bytes + 4);
    if (kind == P2P_KIND_ACK) {
        if (heard.count == kHandOver)
            EnterHeard(heard);
        heard.numbers[static_cast<std::size_t>(heard.count++)] = number;
        return 1;
    }
    if (kind == P2P_KIND_RESEND) {
        if (number < 1)
            return 1;
        EnterHeard(heard);
        Repeat repeat{number, 0, 0};
        {
            std::lock_guard<std::mutex> lock(m_tableLock);
            SentRecord* found = m_sent.Find(number);
            if (!found)
                return 1;
            repeat.offset = found->offset;
            repeat.length = found->length;
            NoteSentLocked(number, *found, GetTickCount());
        }
        SendAgain(repeat);
        return 1;
    }
    if (kind >= 3 && kind <= 5)
        return 1;
    TransferTrace(TRANSFER_TRACE_FAILURE, " 错误了，FromGetPacket 命令不存在，不存在.");
    return 0;
}
