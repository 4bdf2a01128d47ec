#include "CP2pTranFile.h"
#include "FakeTimerSource.h"
#include "FixtureLog.h"
#include "P2pUdpLink.h"
#include "TransferTestFiles.h"
#include "TimerSource.h"
#include "WireDatagram.h"
#include "TransferReaper.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

using transfertest::Md5;
using transfertest::P2pUdpLink;

namespace {

std::unique_ptr<CP2pTranFile> MakeFile(int direction, const QString& path, std::uint32_t length,
                                       std::uint32_t offset, P2pTransferHost* host, std::uint32_t serial = 7)
{
    auto file = std::make_unique<CP2pTranFile>();
    file->SetIdentity(direction == P2P_DIRECTION_SEND ? 1001 : 1002, direction == P2P_DIRECTION_SEND ? 1002 : 1001,
                      serial, path.toStdString(), length);
    file->SetDirection(direction);
    file->SetStartOffset(offset);
    file->SetManager(host, host);
    return file;
}

// A sending and a receiving object joined by two loopback sockets, directly or through lossy_udp.py.
class TransferPair {
public:
    TransferPair(const QString& from, const QString& to, std::uint32_t length, std::uint32_t offset, bool lossy)
    {
        if (lossy) {
            m_path = std::make_unique<vortest::Fixture>(
                "lossy_udp.py", QStringList{ "--a", QString::number(m_sendEnd.port()), "--b",
                                             QString::number(m_recvEnd.port()), "--drop", "0.02", "--dup", "0.01",
                                             "--reorder", "0.02", "--seed", "47" });
            vortest::FixtureLog log(*m_path);
            const QByteArray second = log.WaitLine("PORTB ");
            m_sendEnd.SetTarget(m_path->port());
            m_recvEnd.SetTarget(second.mid(6).toInt());
        } else {
            m_sendEnd.SetTarget(m_recvEnd.port());
            m_recvEnd.SetTarget(m_sendEnd.port());
        }
        sender = MakeFile(P2P_DIRECTION_SEND, from, length, offset, &m_sendEnd);
        receiver = MakeFile(P2P_DIRECTION_RECV, to, length, offset, &m_recvEnd);
        m_recvEnd.onOk = [this] { sender->Finish(); };
        m_sendEnd.StartReading(sender.get());
        m_recvEnd.StartReading(receiver.get());
    }

    ~TransferPair()
    {
        m_sendEnd.StopReading();
        m_recvEnd.StopReading();
        // The receiver first: once its manager is cleared it no longer finishes the sender.
        CP2pTranFile::DelayedDelete(std::move(receiver));
        CP2pTranFile::DelayedDelete(std::move(sender));
        ReapPending();
    }

    bool Start() { return sender->Start() == 0 && receiver->Start() == 0; }

    bool WaitDone(int timeoutMs = 90000)
    {
        return vortest::WaitFor(
            [this] { return receiver->State() != P2P_STATE_RUNNING && sender->State() != P2P_STATE_RUNNING; },
            timeoutMs);
    }

    bool started() const { return !m_path || m_path->started(); }
    P2pUdpLink& receiverEnd() { return m_recvEnd; }
    P2pUdpLink& senderEnd() { return m_sendEnd; }

    std::unique_ptr<CP2pTranFile> sender;
    std::unique_ptr<CP2pTranFile> receiver;

private:
    P2pUdpLink m_sendEnd;
    P2pUdpLink m_recvEnd;
    std::unique_ptr<vortest::Fixture> m_path;
};

struct TransferCase {
    qint64 size;
    bool lossy;
};

class P2pTransferTable : public ::testing::TestWithParam<TransferCase> {};

TEST_P(P2pTransferTable, ReceiverHoldsTheSameBytes)
{
    const TransferCase c = GetParam();
    QTemporaryDir dir;
    const QString from = dir.filePath("from.bin");
    const QString to = dir.filePath("to.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(from, c.size, static_cast<unsigned>(c.size)));
    TransferPair pair(from, to, static_cast<std::uint32_t>(c.size), 0, c.lossy);
    ASSERT_TRUE(pair.started());
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.WaitDone());

    EXPECT_EQ(pair.receiver->State(), P2P_STATE_DONE);
    EXPECT_EQ(pair.receiver->Error(), P2P_ERROR_NONE);
    EXPECT_EQ(pair.sender->State(), P2P_STATE_DONE);
    EXPECT_EQ(pair.receiver->BytesDone(), static_cast<std::uint32_t>(c.size));
    EXPECT_EQ(pair.sender->BytesDone(), static_cast<std::uint32_t>(c.size)) << "both sides end at the whole file";
    EXPECT_EQ(pair.receiverEnd().okCount.load(), 1);
    EXPECT_EQ(Md5(to), Md5(from));
}

INSTANTIATE_TEST_SUITE_P(SizesAndPaths, P2pTransferTable,
                         ::testing::Values(TransferCase{ 0, false }, TransferCase{ 1, false },
                                           TransferCase{ 653, false }, TransferCase{ 654, false },
                                           TransferCase{ 5 * 1024 * 1024 + 1, false }, TransferCase{ 0, true },
                                           TransferCase{ 1, true }, TransferCase{ 653, true },
                                           TransferCase{ 654, true }, TransferCase{ 5 * 1024 * 1024 + 1, true }),
                         [](const ::testing::TestParamInfo<TransferCase>& info) {
                             return "Bytes" + std::to_string(info.param.size)
                                 + (info.param.lossy ? "Lossy" : "Clean");
                         });

// A receiver stopped halfway keeps what it wrote; a new pair started from that offset completes the file.
TEST(P2pTransferResume, StoppedReceiverResumesFromItsOffset)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("from.bin");
    const QString to = dir.filePath("to.bin");
    constexpr std::uint32_t kSize = 3 * 1024 * 1024 + 17;
    ASSERT_TRUE(transfertest::WriteRandomFile(from, kSize, 3));

    std::uint32_t offset = 0;
    {
        TransferPair first(from, to, kSize, 0, false);
        // Some two thirds of the file can go out: the receiver is stopped before the rest could come.
        first.senderEnd().passLimit = static_cast<int>(kSize * 2 / 3 / 653);
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(vortest::WaitFor([&] { return first.receiver->WritePosition() > kSize / 2; }, 60000));
        first.receiver->Stop();
        ASSERT_TRUE(vortest::WaitFor([&] { return first.receiver->ThreadState() == 3; }));
        offset = first.receiver->WritePosition();
        ASSERT_LT(offset, kSize);
        EXPECT_EQ(QFile(to).size(), offset);
    }
    TransferPair second(from, to, kSize, offset, false);
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(second.WaitDone());
    EXPECT_EQ(second.receiver->State(), P2P_STATE_DONE);
    EXPECT_EQ(Md5(to), Md5(from));
}

// Records what an object sends, and how many datagrams each call carried, without a network.
class RecordingHost final : public P2pTransferHost {
public:
    int SendTransferDatagram(void*, std::uint32_t, std::uint32_t, const char* bytes, int length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        sent.emplace_back(bytes, static_cast<std::size_t>(length));
        batches.push_back(1);
        return length;
    }
    int SendTransferDatagrams(void*, std::uint32_t, std::uint32_t, const TransferDatagram* datagrams,
                              int count) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < count; ++i) {
            std::array<char, VIR_CONN_MAX_DATA> joined;
            sent.emplace_back(datagrams[i].Joined(joined.data()), static_cast<std::size_t>(datagrams[i].Size()));
        }
        batches.push_back(count);
        return count;
    }
    void SendNftOk(void*, std::uint32_t, std::uint32_t) override { ++ok; }
    void SendNftError(void*, std::uint32_t, std::uint32_t, const char* status, int code) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        errors.push_back(std::string(status) + ":" + std::to_string(code));
    }
    std::size_t SentCount()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return sent.size();
    }
    // Data and repeats go out on the sender's own thread.
    bool WaitSent(std::size_t count)
    {
        return vortest::WaitFor([&] { return SentCount() >= count; }, 5000);
    }

    std::vector<std::string> sent;
    std::vector<int> batches;
    std::vector<std::string> errors;
    std::atomic<int> ok{ 0 };

private:
    std::mutex m_lock;
};

std::uint32_t NumberOf(const std::string& datagram)
{
    std::uint32_t number = 0;
    for (std::size_t i = 4; i-- > 0;)
        number = (number << 8) | static_cast<unsigned char>(datagram[4 + i]);
    return number;
}

// On a clock that moves only by hand, a two-datagram file: each datagram goes out once; then only what is
// unacknowledged is repeated, once per resend interval (500 ms at the end of a slow file) and at once on
// the receiver's request; a datagram repeated twice at one moment is timed from that moment once.
TEST(P2pTransferResend, RepeatsOnlyWhatIsUnacknowledged)
{
    constexpr std::uint32_t kSerial = 7;
    CFakeTimerSource clock(1000);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(path, 1000, 2));
    RecordingHost host;
    auto sender = MakeFile(P2P_DIRECTION_SEND, path, 1000, 0, &host, kSerial);
    ASSERT_EQ(sender->Start(), 0);
    // Sendings of datagram 1 and of datagram 2, once the thread has settled after at least total sendings.
    const auto sendings = [&](std::size_t total) {
        EXPECT_TRUE(vortest::WaitFor([&] { return host.SentCount() >= total; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::pair<int, int> counts{ 0, 0 };
        for (std::size_t i = 0; i < host.SentCount(); ++i)
            ++(NumberOf(host.sent[i]) == 1 ? counts.first : counts.second);
        return counts;
    };
    const auto answer = [&](int kind, std::uint32_t number) {
        const std::string datagram = transfertest::WireDatagram(2, kind, number, kSerial, 0);
        EXPECT_EQ(sender->OnDatagram(datagram.data(), static_cast<int>(datagram.size())), 1);
    };

    // The end of the file sets the allowance to its highest value so far, none before the first period ends.
    EXPECT_EQ(sendings(2), std::make_pair(1, 1));
    clock.Advance(1000);
    EXPECT_EQ(sendings(4), std::make_pair(2, 2));

    answer(P2P_KIND_ACK, 1);
    EXPECT_EQ(sender->Unacknowledged(), 1);
    clock.Advance(600);
    EXPECT_EQ(sendings(5), std::make_pair(2, 3));
    answer(P2P_KIND_RESEND, 2);
    answer(P2P_KIND_RESEND, 1);
    EXPECT_EQ(sendings(6), std::make_pair(2, 4));
    clock.Advance(500);
    EXPECT_EQ(sendings(7), std::make_pair(2, 5));

    answer(P2P_KIND_ACK, 2);
    EXPECT_EQ(sender->Unacknowledged(), 0);
    clock.Advance(2000);
    EXPECT_EQ(sendings(7), std::make_pair(2, 5));
    CP2pTranFile::DelayedDelete(std::move(sender));
    ReapPending();
}

// A sending object for a seeded random file of size bytes, started, once its first datagrams are out;
// null when it could not be made.
std::unique_ptr<CP2pTranFile> StartedSender(const QString& path, std::uint32_t size, unsigned seed, RecordingHost& host,
                                            std::size_t sendings)
{
    if (!transfertest::WriteRandomFile(path, size, seed))
        return nullptr;
    auto sender = MakeFile(P2P_DIRECTION_SEND, path, size, 0, &host);
    if (sender->Start() != 0 || !host.WaitSent(sendings))
        return nullptr;
    return sender;
}

// A sent datagram's data is not kept but read again from the file: a repeat is the datagram as it first
// went; once the file lost that data the sender fails instead of sending something else, and tells the
// receiver.
TEST(P2pTransferResend, ARepeatReadsTheFileAgainAndFailsWhenTheFileLostIt)
{
    CFakeTimerSource clock(1000);
    QTemporaryDir dir;
    const QString path = dir.filePath("发送的文件.bin");
    RecordingHost host;
    auto sender = StartedSender(path, 2000, 4, host, 4);
    ASSERT_TRUE(sender);
    const auto request = [&](std::uint32_t number) {
        const std::string datagram = transfertest::WireDatagram(2, P2P_KIND_RESEND, number, 7, 0);
        EXPECT_EQ(sender->OnDatagram(datagram.data(), static_cast<int>(datagram.size())), 1);
    };
    request(2);
    ASSERT_EQ(host.SentCount(), 5u);
    EXPECT_EQ(host.sent[4], host.sent[1]);
    EXPECT_EQ(sender->State(), P2P_STATE_RUNNING);

    ASSERT_TRUE(QFile::resize(path, 700));
    request(3);
    EXPECT_EQ(host.SentCount(), 5u);
    EXPECT_EQ(sender->State(), P2P_STATE_FAILED);
    EXPECT_EQ(sender->Error(), P2P_ERROR_WRITE);
    EXPECT_FALSE(sender->Failure().empty());
    EXPECT_EQ(host.errors, std::vector<std::string>{"send:2"});
    CP2pTranFile::DelayedDelete(std::move(sender));
    ReapPending();
}

struct TailCase {
    const char* name;
    std::uint32_t lost;
    // How long after the last datagrams went their acknowledgements come, and how long after that the
    // lost one is looked at again.
    std::uint32_t ackAfter;
    std::uint32_t lookAfter;
    // Sendings of the lost datagram once the acknowledgements of the last ones are in, and then.
    int soon;
    int later;
};

class P2pTransferTail : public ::testing::TestWithParam<TailCase> {};

// Acknowledges the datagrams sent so far but one; how many were acknowledged.
int AcknowledgeAllBut(CP2pTranFile& sender, RecordingHost& host, std::uint32_t lost)
{
    std::vector<std::string> acks;
    for (std::size_t i = 0; i < host.SentCount(); ++i) {
        if (NumberOf(host.sent[i]) != lost)
            acks.push_back(transfertest::WireDatagram(2, P2P_KIND_ACK, NumberOf(host.sent[i]), 7, 0));
    }
    std::vector<TransferDatagram> batch;
    for (const std::string& ack : acks)
        batch.push_back({ack.data(), static_cast<int>(ack.size())});
    return sender.OnDatagrams(batch.data(), static_cast<int>(batch.size()));
}

// On a clock moved by hand: a 400-datagram file, some 300 of it in the first step (50 ms), acknowledged
// within it, and the rest at its end, acknowledged some milliseconds later but for one datagram. Once the
// file is all out, a lost datagram that a later one passed goes again as soon as the acknowledgements show
// the gap, not once the tail's resend interval has passed; the file's last datagram, which nothing passed,
// waits for that interval: four round trips, 40 ms at most (15 ms ones) and 10 ms at least (2 ms ones).
TEST_P(P2pTransferTail, ALostDatagramGoesAgainOnceALaterOneIsAcknowledged)
{
    const TailCase c = GetParam();
    constexpr int kCount = 400;
    constexpr std::uint32_t kSize = kCount * P2P_MAX_DATA;
    CFakeTimerSource clock(1000);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(path, kSize, 3));
    RecordingHost host;
    auto sender = MakeFile(P2P_DIRECTION_SEND, path, kSize, 0, &host);
    ASSERT_EQ(sender->Start(), 0);
    const auto settle = [&] {
        std::size_t seen = 0;
        while (seen != host.SentCount()) {
            seen = host.SentCount();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    };
    const auto sendingsOf = [&](std::uint32_t number) {
        settle();
        int count = 0;
        for (std::size_t i = 0; i < host.SentCount(); ++i)
            count += NumberOf(host.sent[i]) == number ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(host.WaitSent(1));
    for (int step = 0; step < 4; ++step) {
        clock.Advance(10);
        settle();
    }
    clock.Advance(5);
    const int first = AcknowledgeAllBut(*sender, host, 0);
    ASSERT_LT(first, c.lost);
    clock.Advance(5);
    ASSERT_TRUE(host.WaitSent(kCount));
    EXPECT_EQ(sendingsOf(c.lost), 1);

    clock.Advance(c.ackAfter);
    // Those acknowledged before are taken again, as the receiver may repeat them.
    EXPECT_EQ(AcknowledgeAllBut(*sender, host, c.lost), kCount - 1);
    EXPECT_EQ(sendingsOf(c.lost), c.soon);
    clock.Advance(c.lookAfter);
    EXPECT_EQ(sendingsOf(c.lost), c.later);
    EXPECT_EQ(host.SentCount(), static_cast<std::size_t>(kCount + c.later - 1));
    EXPECT_EQ(sender->Unacknowledged(), 1);
    CP2pTranFile::DelayedDelete(std::move(sender));
    ReapPending();
}

INSTANTIATE_TEST_SUITE_P(Links, P2pTransferTail,
                         ::testing::Values(TailCase{"PassedByLaterOnes", 350, 15, 25, 2, 2},
                                           TailCase{"TheLastOverAFarLink", 400, 15, 25, 1, 2},
                                           TailCase{"TheLastOverANearLink", 400, 2, 8, 1, 2}),
                         [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

class P2pTransferRoundTrip : public ::testing::TestWithParam<std::uint32_t> {};

// On a clock moved by hand: every datagram of the first slice is acknowledged the same time after its one
// sending, and the smoothed round trip comes to that time, not some milliseconds short of it.
TEST_P(P2pTransferRoundTrip, SmoothedRoundTripReachesAgreeingSamples)
{
    const std::uint32_t trip = GetParam();
    CFakeTimerSource clock(1000);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.bin");
    constexpr std::uint32_t kSize = 256 * 1024;
    ASSERT_TRUE(transfertest::WriteRandomFile(path, kSize, 5));
    RecordingHost host;
    auto sender = MakeFile(P2P_DIRECTION_SEND, path, kSize, 0, &host);
    ASSERT_EQ(sender->Start(), 0);
    ASSERT_TRUE(host.WaitSent(60));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> acks;
    {
        const std::size_t first = host.SentCount();
        for (std::size_t i = 0; i < first; ++i)
            acks.push_back(transfertest::WireDatagram(2, P2P_KIND_ACK, NumberOf(host.sent[i]), 7, 0));
    }
    clock.Advance(trip);
    std::vector<TransferDatagram> batch;
    for (const std::string& ack : acks)
        batch.push_back({ack.data(), static_cast<int>(ack.size())});
    EXPECT_EQ(sender->OnDatagrams(batch.data(), static_cast<int>(batch.size())), static_cast<int>(batch.size()));
    EXPECT_EQ(sender->RoundTripMs(), trip);
    CP2pTranFile::DelayedDelete(std::move(sender));
    ReapPending();
}

INSTANTIATE_TEST_SUITE_P(Links, P2pTransferRoundTrip, ::testing::Values(1u, 7u, 30u, 250u));

// Acknowledges every n-th data datagram at once, as a receiver behind a link that loses the rest would;
// none once more than ackUntil went.
class AcknowledgingHost final : public P2pTransferHost {
public:
    explicit AcknowledgingHost(int every) : m_every(every) {}
    int SendTransferDatagram(void*, std::uint32_t, std::uint32_t serial, const char* bytes, int length) override
    {
        const std::uint32_t number = NumberOf(std::string(bytes, static_cast<std::size_t>(length)));
        ++dataSent;
        if (file && number % static_cast<std::uint32_t>(m_every) == 0 && dataSent <= ackUntil) {
            const std::string ack = transfertest::WireDatagram(2, P2P_KIND_ACK, number, serial, 0);
            file->OnDatagram(ack.data(), static_cast<int>(ack.size()));
        }
        return length;
    }
    void SendNftOk(void*, std::uint32_t, std::uint32_t) override {}
    void SendNftError(void*, std::uint32_t, std::uint32_t, const char*, int) override {}

    CP2pTranFile* file = nullptr;
    std::atomic<int> dataSent{0};
    std::atomic<int> ackUntil{std::numeric_limits<int>::max()};

private:
    int m_every;
};

// The sender has acted on what changed before this call (the clock, acknowledgements): a round of its
// thread that began after it has ended in a wait. False when none did within a minute.
[[nodiscard]] bool Settle(const CP2pTranFile& sender)
{
    const std::uint32_t start = sender.IdleRounds();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (sender.IdleRounds() - start < 2) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

struct StartRateCase {
    const char* name;
    int ackEvery;
    // 10 ms steps of the clock.
    int steps;
    int fewest;
    int most;
};

class P2pTransferStartRate : public ::testing::TestWithParam<StartRateCase> {};

// On a clock moved by hand in 10 ms steps: a sender whose datagrams are all acknowledged and that uses its
// whole budget multiplies its rate by eight every step (50 ms at most, then 8) and has sent a 4 MiB file's
// worth (6,424 datagrams) within 90 ms, where doubling would send some 1,500, and within 150 ms however it
// grows; one that hears back from only half never goes beyond its start rate of 6000 a second (the 10 ms
// slice under way included).
TEST_P(P2pTransferStartRate, GrowsOnlyWhileAcknowledgementsKeepUp)
{
    const StartRateCase c = GetParam();
    CFakeTimerSource clock(1000);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.bin");
    constexpr std::uint32_t kSize = 4 * 1024 * 1024;
    ASSERT_TRUE(transfertest::WriteRandomFile(path, kSize, 9));
    AcknowledgingHost host(c.ackEvery);
    auto sender = MakeFile(P2P_DIRECTION_SEND, path, kSize, 0, &host);
    host.file = sender.get();
    ASSERT_EQ(sender->Start(), 0);
    ASSERT_TRUE(vortest::WaitFor([&] { return host.dataSent > 0; }, 5000));
    ASSERT_TRUE(Settle(*sender));
    for (int step = 0; step < c.steps; ++step) {
        clock.Advance(10);
        ASSERT_TRUE(Settle(*sender));
    }
    EXPECT_GE(host.dataSent.load(), c.fewest);
    EXPECT_LE(host.dataSent.load(), c.most);
    CP2pTranFile::DelayedDelete(std::move(sender));
    ReapPending();
}

INSTANTIATE_TEST_SUITE_P(Links, P2pTransferStartRate,
                         ::testing::Values(StartRateCase{"AllAcknowledgedSoon", 1, 9, 6000, 1 << 20},
                                           StartRateCase{"AllAcknowledged", 1, 15, 6000, 1 << 20},
                                           StartRateCase{"HalfLost", 2, 15, 1, 6000 * 160 / 1000 + 2}),
                         [](const ::testing::TestParamInfo<StartRateCase>& info) {
                             return std::string(info.param.name);
                         });

// On a clock moved by hand in 10 ms steps: a sender whose datagrams were all acknowledged until its rate
// had grown past six million a second, then none, stops sending new ones at the limit of datagrams out
// (twice what that rate carries in a millisecond, 12,288), where its rate alone would let out some 60,000
// a step until the acknowledgements had fallen behind for two steps.
TEST(P2pTransferFlight, StopsAtTheLimitOfDatagramsOut)
{
    CFakeTimerSource clock(1000);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.bin");
    constexpr std::uint32_t kSize = 32 * 1024 * 1024;
    ASSERT_TRUE(transfertest::WriteRandomFile(path, kSize, 11));
    AcknowledgingHost host(1);
    host.ackUntil = 16000;
    auto sender = MakeFile(P2P_DIRECTION_SEND, path, kSize, 0, &host);
    host.file = sender.get();
    ASSERT_EQ(sender->Start(), 0);
    ASSERT_TRUE(vortest::WaitFor([&] { return host.dataSent > 0; }, 5000));
    ASSERT_TRUE(Settle(*sender));
    for (int step = 0; step < 40; ++step) {
        clock.Advance(10);
        ASSERT_TRUE(Settle(*sender));
    }
    EXPECT_GT(host.dataSent.load(), 16000);
    EXPECT_LE(sender->Unacknowledged(), 12288 + 1);
    CP2pTranFile::DelayedDelete(std::move(sender));
    ReapPending();
}

// Acknowledges the data datagrams from the test's thread, each when the clock has passed its sending by
// the lag: at once for those sent before a moment, as a receiver that answers late only once it is
// running; every n-th sending never, as over a link that loses it.
class LaggingHost final : public P2pTransferHost {
public:
    int SendTransferDatagram(void*, std::uint32_t, std::uint32_t, const char* bytes, int length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sent.push_back({NumberOf(std::string(bytes, static_cast<std::size_t>(length))), GetTickCount()});
        ++dataSent;
        return length;
    }
    void SendNftOk(void*, std::uint32_t, std::uint32_t) override {}
    void SendNftError(void*, std::uint32_t, std::uint32_t, const char*, int) override {}

    void Answer(CP2pTranFile& file, std::uint32_t lagFrom, std::uint32_t lag, std::size_t lostEvery)
    {
        std::vector<std::string> due;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const std::uint32_t now = GetTickCount();
            for (; m_answered < m_sent.size(); ++m_answered) {
                const Sending& sending = m_sent[m_answered];
                if (sending.at >= lagFrom && now - sending.at < lag)
                    break;
                if ((m_answered + 1) % lostEvery != 0)
                    due.push_back(transfertest::WireDatagram(2, P2P_KIND_ACK, sending.number, 7, 0));
            }
        }
        for (const std::string& ack : due)
            file.OnDatagram(ack.data(), static_cast<int>(ack.size()));
    }

    std::atomic<int> dataSent{0};

private:
    struct Sending {
        std::uint32_t number;
        std::uint32_t at;
    };
    std::mutex m_lock;
    std::vector<Sending> m_sent;
    std::size_t m_answered = 0;
};

struct LateStartCase {
    const char* name;
    std::size_t lostEvery;
    int fewest;
    int most;
};

class P2pTransferLateStart : public ::testing::TestWithParam<LateStartCase> {};

// On a clock moved by hand in 7 ms steps: a receiver that answers at once for 42 ms, then 21 ms late, as
// one whose thread and first writes start up, holds the start back for a step, not for good: its late
// answers count in the next step and the rate goes on doubling (some 6,000 sent over 420 ms, against
// some 1,900 when the start ended there). Over a link that loses every fifth datagram the same lateness
// ends the start.
TEST_P(P2pTransferLateStart, LateAnswersAtTheStartHoldTheRateOnlyForAStep)
{
    const LateStartCase c = GetParam();
    CFakeTimerSource clock(1000);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.bin");
    constexpr std::uint32_t kSize = 32 * 1024 * 1024;
    ASSERT_TRUE(transfertest::WriteRandomFile(path, kSize, 13));
    LaggingHost host;
    auto sender = MakeFile(P2P_DIRECTION_SEND, path, kSize, 0, &host);
    ASSERT_EQ(sender->Start(), 0);
    ASSERT_TRUE(vortest::WaitFor([&] { return host.dataSent > 0; }, 5000));
    ASSERT_TRUE(Settle(*sender));
    for (int step = 0; step < 60; ++step) {
        clock.Advance(7);
        ASSERT_TRUE(Settle(*sender));
        host.Answer(*sender, 1042, 21, c.lostEvery);
        ASSERT_TRUE(Settle(*sender));
    }
    EXPECT_GE(host.dataSent.load(), c.fewest);
    EXPECT_LE(host.dataSent.load(), c.most);
    CP2pTranFile::DelayedDelete(std::move(sender));
    ReapPending();
}

INSTANTIATE_TEST_SUITE_P(
    Links, P2pTransferLateStart,
    ::testing::Values(LateStartCase{"NoLoss", std::numeric_limits<std::size_t>::max(), 4000, 1 << 30},
                      LateStartCase{"FifthLost", 5, 1, 3000}),
    [](const ::testing::TestParamInfo<LateStartCase>& info) { return std::string(info.param.name); });

struct BadDatagram {
    const char* name;
    std::string bytes;
};

// A receiving object for a 1000-byte file (two datagrams) refuses what is not a datagram of its file and
// acknowledges nothing it refused; the serial's low 16 bits are compared unsigned.
TEST(P2pTransferInput, ReceiverRefusesMalformedDatagrams)
{
    constexpr std::uint32_t kSerial = 0x18ABC; // low 16 bits 0x8ABC: negative as a signed 16-bit value
    RecordingHost host;
    QTemporaryDir dir;
    auto receiver = MakeFile(P2P_DIRECTION_RECV, dir.filePath("in.bin"), 1000, 0, &host, kSerial);
    const std::vector<BadDatagram> bad = {
        {"short header", transfertest::WireDatagram(1, 1, 1, kSerial, 0).substr(0, 11)},
        {"header only", transfertest::WireDatagram(1, 1, 1, kSerial, 0)},
        {"unknown role", transfertest::WireDatagram(3, 1, 1, kSerial, 10)},
        {"receiver role", transfertest::WireDatagram(2, 2, 1, kSerial, 0)},
        {"unknown kind", transfertest::WireDatagram(1, 9, 1, kSerial, 10)},
        {"other serial", transfertest::WireDatagram(1, 1, 1, kSerial + 1, 10)},
        {"number zero", transfertest::WireDatagram(1, 1, 0, kSerial, 10)},
        {"past the end", transfertest::WireDatagram(1, 1, 4, kSerial, 10)},
        {"data above 653", transfertest::WireDatagram(1, 1, 1, kSerial, 654)},
        {"data shorter than its place", transfertest::WireDatagram(1, 1, 1, kSerial, 100)},
        {"last one short", transfertest::WireDatagram(1, 1, 2, kSerial, 346)},
    };
    for (const BadDatagram& b : bad)
        EXPECT_EQ(receiver->OnDatagram(b.bytes.data(), static_cast<int>(b.bytes.size())), 0) << b.name;
    EXPECT_EQ(host.SentCount(), 0u);
    EXPECT_EQ(receiver->BytesDone(), 0u);

    const std::string good = transfertest::WireDatagram(1, 1, 2, kSerial, 347);
    EXPECT_EQ(receiver->OnDatagram(good.data(), static_cast<int>(good.size())), 1);
    // In order: an acknowledgement of a refused datagram would have gone out before this one.
    ASSERT_TRUE(host.WaitSent(1));
    ASSERT_EQ(host.SentCount(), 1u);
    EXPECT_EQ(host.sent[0], transfertest::WireDatagram(2, 2, 2, kSerial, 0));
    EXPECT_EQ(receiver->BytesDone(), 347u);
}

std::vector<TransferDatagram> Views(const std::vector<std::string>& datagrams)
{
    std::vector<TransferDatagram> views;
    for (const std::string& datagram : datagrams)
        views.push_back({datagram.data(), static_cast<int>(datagram.size())});
    return views;
}

// A bad datagram between two good ones, handed over together: it alone is refused, and the two good
// ones are acknowledged in one send.
TEST(P2pTransferInput, ABadDatagramInABatchIsRefusedAlone)
{
    constexpr std::uint32_t kSerial = 0x18ABC;
    const std::vector<BadDatagram> bad = {
        {"short header", transfertest::WireDatagram(1, 1, 3, kSerial, 0).substr(0, 11)},
        {"header only", transfertest::WireDatagram(1, 1, 3, kSerial, 0)},
        {"unknown role", transfertest::WireDatagram(3, 1, 3, kSerial, 10)},
        {"unknown kind", transfertest::WireDatagram(1, 9, 3, kSerial, 10)},
        {"other serial", transfertest::WireDatagram(1, 1, 3, kSerial + 1, 10)},
        {"past the end", transfertest::WireDatagram(1, 1, 5, kSerial, 10)},
        {"data above 653", transfertest::WireDatagram(1, 1, 3, kSerial, 654)},
    };
    for (const BadDatagram& b : bad) {
        RecordingHost host;
        QTemporaryDir dir;
        auto receiver = MakeFile(P2P_DIRECTION_RECV, dir.filePath("in.bin"), 1400, 0, &host, kSerial);
        const std::vector<std::string> batch = {transfertest::WireDatagram(1, 1, 1, kSerial, 653), b.bytes,
                                                transfertest::WireDatagram(1, 1, 2, kSerial, 653)};
        const std::vector<TransferDatagram> views = Views(batch);
        EXPECT_EQ(receiver->OnDatagrams(views.data(), static_cast<int>(views.size())), 2) << b.name;
        ASSERT_TRUE(host.WaitSent(2)) << b.name;
        EXPECT_EQ(host.sent,
                  (std::vector<std::string>{transfertest::WireDatagram(2, 2, 1, kSerial, 0),
                                            transfertest::WireDatagram(2, 2, 2, kSerial, 0)}))
            << b.name;
        EXPECT_EQ(host.batches, std::vector<int>{2}) << b.name;
        EXPECT_EQ(receiver->BytesDone(), 2u * 653u) << b.name;
    }
}

// Records the acknowledgements it could send; the one of refusedNumber cannot be sent.
class RefusingHost final : public P2pTransferHost {
public:
    explicit RefusingHost(std::uint32_t refusedNumber) : m_refused(refusedNumber) {}
    int SendTransferDatagram(void*, std::uint32_t, std::uint32_t, const char* bytes, int length) override
    {
        const std::string datagram(bytes, static_cast<std::size_t>(length));
        if (NumberOf(datagram) == m_refused)
            return -1;
        sent.push_back(NumberOf(datagram));
        return length;
    }
    void SendNftOk(void*, std::uint32_t, std::uint32_t) override {}
    void SendNftError(void*, std::uint32_t, std::uint32_t, const char*, int) override {}

    std::vector<std::uint32_t> sent;

private:
    std::uint32_t m_refused;
};

// An acknowledgement the host cannot send holds back none of those taken with it.
TEST(P2pTransferInput, AnAcknowledgementThatCannotBeSentHoldsBackNoOther)
{
    RefusingHost host(2);
    QTemporaryDir dir;
    auto receiver = MakeFile(P2P_DIRECTION_RECV, dir.filePath("in.bin"), 2000, 0, &host);
    const std::vector<std::string> batch = {transfertest::WireDatagram(1, 1, 1, 7, 653),
                                            transfertest::WireDatagram(1, 1, 2, 7, 653),
                                            transfertest::WireDatagram(1, 1, 3, 7, 653)};
    const std::vector<TransferDatagram> views = Views(batch);
    EXPECT_EQ(receiver->OnDatagrams(views.data(), static_cast<int>(views.size())), 3);
    // Gone, it has sent every acknowledgement it owed.
    receiver.reset();
    EXPECT_EQ(host.sent, (std::vector<std::uint32_t>{1, 3}));
}

// The datagrams a sender makes of the file: each block of its buffer cut on its own into datagrams of the
// largest size, the last of a block shorter.
std::vector<std::string> SenderDatagrams(const QByteArray& bytes, std::uint32_t serial)
{
    std::vector<std::string> datagrams;
    std::uint32_t number = 0;
    for (qint64 block = 0; block < bytes.size(); block += CP2pTranFile::kBufferSize) {
        const qint64 end = std::min<qint64>(bytes.size(), block + CP2pTranFile::kBufferSize);
        for (qint64 at = block; at < end; at += P2P_MAX_DATA) {
            const qint64 length = std::min<qint64>(P2P_MAX_DATA, end - at);
            datagrams.push_back(transfertest::WireDatagram(1, 1, ++number, serial, 0)
                                + bytes.mid(at, length).toStdString());
        }
    }
    return datagrams;
}

// A file over two blocks of the sender's buffer, its datagrams handed over at once and last first: every
// one is acknowledged once, in sends of a bounded size, and the file is written whole once the first
// arrives.
TEST(P2pTransferInput, ABatchOverTwoBlocksIsTakenWhole)
{
    constexpr std::uint32_t kSize = CP2pTranFile::kBufferSize + 2000 * P2P_MAX_DATA - 100;
    QTemporaryDir dir;
    const QString from = dir.filePath("from.bin");
    const QString to = dir.filePath("to.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(from, kSize, 11));
    QFile source(from);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    std::vector<std::string> batch = SenderDatagrams(source.readAll(), 7);
    const auto count = static_cast<std::uint32_t>(batch.size());
    std::reverse(batch.begin(), batch.end());
    RecordingHost host;
    auto receiver = MakeFile(P2P_DIRECTION_RECV, to, kSize, 0, &host);
    ASSERT_EQ(receiver->Start(), 0);
    const std::vector<TransferDatagram> views = Views(batch);
    EXPECT_EQ(receiver->OnDatagrams(views.data(), static_cast<int>(views.size())), static_cast<int>(count));
    ASSERT_TRUE(vortest::WaitFor([&] { return receiver->State() != P2P_STATE_RUNNING; }));
    EXPECT_EQ(receiver->State(), P2P_STATE_DONE);
    EXPECT_EQ(host.ok.load(), 1);
    EXPECT_EQ(Md5(to), Md5(from));
    ASSERT_TRUE(host.WaitSent(count));
    std::vector<std::uint32_t> acknowledged;
    for (const std::string& ack : host.sent)
        acknowledged.push_back(NumberOf(ack));
    std::sort(acknowledged.begin(), acknowledged.end());
    std::vector<std::uint32_t> all(count);
    std::iota(all.begin(), all.end(), 1u);
    EXPECT_EQ(acknowledged, all);
    EXPECT_LE(*std::max_element(host.batches.begin(), host.batches.end()), 256);
    CP2pTranFile::DelayedDelete(std::move(receiver));
    ReapPending();
}

// The receiver holds a few blocks of the file beyond what it wrote: a datagram further ahead is neither
// taken nor acknowledged, so its sender sends it again once the file has come that far.
TEST(P2pTransferInput, ADatagramFarAheadOfTheWrittenFileComesAgainLater)
{
    constexpr std::uint32_t kPerBlock = (CP2pTranFile::kBufferSize + P2P_MAX_DATA - 1) / P2P_MAX_DATA;
    RecordingHost host;
    QTemporaryDir dir;
    auto receiver = MakeFile(P2P_DIRECTION_RECV, dir.filePath("in.bin"), 20u * CP2pTranFile::kBufferSize, 0, &host);
    const std::string inReach =
        transfertest::WireDatagram(1, 1, (CReceiveWindow::kBlocks - 1) * kPerBlock + 1, 7, P2P_MAX_DATA);
    const std::string beyond =
        transfertest::WireDatagram(1, 1, CReceiveWindow::kBlocks * kPerBlock + 1, 7, P2P_MAX_DATA);
    EXPECT_EQ(receiver->OnDatagram(beyond.data(), static_cast<int>(beyond.size())), 0);
    EXPECT_EQ(receiver->OnDatagram(inReach.data(), static_cast<int>(inReach.size())), 1);
    ASSERT_TRUE(host.WaitSent(1));
    EXPECT_EQ(host.sent, std::vector<std::string>{transfertest::WireDatagram(2, 2, NumberOf(inReach), 7, 0)});
    EXPECT_EQ(receiver->BytesDone(), static_cast<std::uint32_t>(P2P_MAX_DATA));
}

// A datagram the sender repeats (its acknowledgement was lost) is acknowledged again but counted once, so
// the receiver's bytes done are the sender's acknowledged bytes, not more.
TEST(P2pTransferInput, ADatagramSentAgainIsAcknowledgedAgainButCountedOnce)
{
    RecordingHost host;
    QTemporaryDir dir;
    auto receiver = MakeFile(P2P_DIRECTION_RECV, dir.filePath("in.bin"), 2000, 0, &host);
    const std::string later = transfertest::WireDatagram(1, 1, 2, 7, 653);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(receiver->OnDatagram(later.data(), static_cast<int>(later.size())), 1);
    ASSERT_TRUE(host.WaitSent(3));
    EXPECT_EQ(host.SentCount(), 3u);
    EXPECT_EQ(receiver->BytesDone(), 653u);
}

TEST(P2pTransferInput, SenderRefusesAnswersNotMeantForIt)
{
    RecordingHost host;
    auto sender = MakeFile(P2P_DIRECTION_SEND, "/nonexistent", 1000, 0, &host, 40000);
    const std::vector<BadDatagram> bad = {
        {"data role", transfertest::WireDatagram(1, 1, 1, 40000, 10)},
        {"long answer", transfertest::WireDatagram(2, 2, 1, 40000, 1)},
        {"other serial", transfertest::WireDatagram(2, 2, 1, 40001, 0)},
        {"unknown kind", transfertest::WireDatagram(2, 9, 1, 40000, 0)},
    };
    for (const BadDatagram& b : bad)
        EXPECT_EQ(sender->OnDatagram(b.bytes.data(), static_cast<int>(b.bytes.size())), 0) << b.name;
    const std::string unknownAck = transfertest::WireDatagram(2, 2, 5, 40000, 0);
    EXPECT_EQ(sender->OnDatagram(unknownAck.data(), 12), 1);
    EXPECT_EQ(host.SentCount(), 0u);
}

// Answers handed over together are taken in their order though acknowledgements are entered together: a
// resend request after an acknowledgement of the same datagram repeats nothing, one before it does.
TEST(P2pTransferInput, AResendRequestSeesTheAcknowledgementsBeforeIt)
{
    CFakeTimerSource clock(1000);
    QTemporaryDir dir;
    RecordingHost host;
    // Both datagrams sent once; with the clock held, the send thread repeats neither.
    auto sender = StartedSender(dir.filePath("file.bin"), 1000, 2, host, 2);
    ASSERT_TRUE(sender);
    const std::vector<std::string> batch = {
        transfertest::WireDatagram(2, P2P_KIND_ACK, 1, 7, 0), transfertest::WireDatagram(2, P2P_KIND_RESEND, 1, 7, 0),
        transfertest::WireDatagram(2, P2P_KIND_RESEND, 2, 7, 0), transfertest::WireDatagram(2, P2P_KIND_ACK, 2, 7, 0)};
    const std::vector<TransferDatagram> views = Views(batch);
    EXPECT_EQ(sender->OnDatagrams(views.data(), static_cast<int>(views.size())), 4);
    EXPECT_EQ(sender->Unacknowledged(), 0);
    ASSERT_EQ(host.SentCount(), 3u);
    EXPECT_EQ(NumberOf(host.sent[2]), 2u);
    CP2pTranFile::DelayedDelete(std::move(sender));
    ReapPending();
}

// The last datagram carries more than the announced length: the file stops at the length and the
// surplus is reported as an error to the peer.
TEST(P2pTransferInput, SurplusBeyondTheLengthIsNotWritten)
{
    RecordingHost host;
    QTemporaryDir dir;
    const QString path = dir.filePath("in.bin");
    auto receiver = MakeFile(P2P_DIRECTION_RECV, path, 10, 0, &host);
    ASSERT_EQ(receiver->Start(), 0);
    const std::string datagram = transfertest::WireDatagram(1, 1, 1, 7, 600);
    EXPECT_EQ(receiver->OnDatagram(datagram.data(), static_cast<int>(datagram.size())), 1);
    ASSERT_TRUE(vortest::WaitFor([&] { return receiver->ThreadState() == 3; }));
    EXPECT_EQ(receiver->State(), P2P_STATE_FAILED);
    EXPECT_EQ(receiver->Error(), P2P_ERROR_SURPLUS);
    EXPECT_EQ(receiver->BytesDone(), 10u);
    EXPECT_EQ(host.errors, std::vector<std::string>{ "recv:3" });
    EXPECT_EQ(host.ok.load(), 0);
    EXPECT_EQ(QFile(path).size(), 10);
    CP2pTranFile::DelayedDelete(std::move(receiver));
    ReapPending();
}

struct StartCase {
    const char* name;
    int direction;
    std::uint32_t length;
    std::uint32_t offset;
    int state;
    int error;
    int oks;
};

class P2pTransferStart : public ::testing::TestWithParam<StartCase> {};

// Offsets at and beyond the end, and a file that cannot be opened, end the thread with the right result.
TEST_P(P2pTransferStart, EndsWithTheExpectedResult)
{
    const StartCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("file.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(path, 100, 1));
    RecordingHost host;
    auto file = MakeFile(c.direction, c.length == 0 ? dir.filePath("missing/none.bin") : path, c.length, c.offset,
                         &host);
    ASSERT_EQ(file->Start(), 0);
    ASSERT_TRUE(vortest::WaitFor([&] { return file->State() != P2P_STATE_RUNNING; }));
    EXPECT_EQ(file->State(), c.state);
    EXPECT_EQ(file->Error(), c.error);
    EXPECT_EQ(host.ok.load(), c.oks);
    EXPECT_EQ(host.SentCount(), 0u);
    CP2pTranFile::DelayedDelete(std::move(file));
    ReapPending();
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, P2pTransferStart,
    ::testing::Values(StartCase{ "SenderAtEnd", P2P_DIRECTION_SEND, 100, 100, P2P_STATE_DONE, P2P_ERROR_NONE, 0 },
                      StartCase{ "SenderBeyondEnd", P2P_DIRECTION_SEND, 100, 101, P2P_STATE_FAILED,
                                 P2P_ERROR_OFFSET, 0 },
                      StartCase{ "SenderUnopenable", P2P_DIRECTION_SEND, 0, 0, P2P_STATE_FAILED, P2P_ERROR_OPEN, 0 },
                      StartCase{ "ReceiverAtEnd", P2P_DIRECTION_RECV, 100, 100, P2P_STATE_DONE, P2P_ERROR_NONE, 1 },
                      StartCase{ "ReceiverUnopenable", P2P_DIRECTION_RECV, 0, 0, P2P_STATE_FAILED, P2P_ERROR_OPEN,
                                 0 }),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// The receiver's "pOk" can arrive before the sender's thread has run at all (a file with little to send):
// the finished state must survive the thread's start.
TEST(P2pTransferLifetime, FinishBeforeTheThreadRunsStaysFinished)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("file.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(path, 100, 1));
    RecordingHost host;
    auto file = MakeFile(P2P_DIRECTION_SEND, path, 100, 0, &host);
    ASSERT_EQ(file->Start(), 0);
    file->Finish();
    ASSERT_TRUE(vortest::WaitFor([&] { return file->ThreadState() == 3; }));
    EXPECT_EQ(file->State(), P2P_STATE_DONE);
    EXPECT_EQ(file->Error(), P2P_ERROR_NONE);
    CP2pTranFile::DelayedDelete(std::move(file));
    ReapPending();
}

TEST(P2pTransferLifetime, DelayedDeleteOfAnUnstartedObjectFreesAtOnce)
{
    RecordingHost host;
    auto file = MakeFile(P2P_DIRECTION_SEND, "/nonexistent", 10, 0, &host);
    CP2pTranFile::DelayedDelete(std::move(file));
    EXPECT_FALSE(file);
    auto odd = MakeFile(5, "/nonexistent", 10, 0, &host);
    EXPECT_EQ(odd->Start(), -1);
}

} // namespace
