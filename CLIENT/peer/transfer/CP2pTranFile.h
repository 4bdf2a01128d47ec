#pragma once

#include "NumberedTable.h"
#include "ReceiveWindow.h"
#include "TransferFileReader.h"
#include "VirtualConn.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One datagram of those handed over or sent together.
using TransferDatagram = VirConnPayload;

// What a UDP file transfer object asks of the transfer manager that made it. peerEntry is the manager's
// own record of the peer, handed back untouched. Calls may come from any thread; a call never runs after
// the object's DelayedDelete returned.
class P2pTransferHost {
public:
    virtual ~P2pTransferHost() = default;
    // Sends one transfer datagram (header and data) to the peer: below 1 when it could not be sent.
    virtual int SendTransferDatagram(void* peerEntry, std::uint32_t peerUid, std::uint32_t serial, const char* bytes,
                                     int length) = 0;
    // Sends the datagrams in their order, stopping at the first that could not be sent; how many went. A
    // datagram's data may lie apart from its header (TransferDatagram's rest). A host whose socket sends
    // several at once overrides it.
    virtual int SendTransferDatagrams(void* peerEntry, std::uint32_t peerUid, std::uint32_t serial,
                                      const TransferDatagram* datagrams, int count)
    {
        std::array<char, VIR_CONN_MAX_DATA> joined;
        int sent = 0;
        for (; sent < count; ++sent) {
            const TransferDatagram& datagram = datagrams[sent];
            if (datagram.Size() > static_cast<int>(joined.size())
                || SendTransferDatagram(peerEntry, peerUid, serial, datagram.Joined(joined.data()), datagram.Size())
                    < 1)
                break;
        }
        return sent;
    }
    // The NFT "pOk" (the receiver wrote the whole file) and "error" (status "send" or "recv").
    virtual void SendNftOk(void* peerEntry, std::uint32_t peerUid, std::uint32_t serial) = 0;
    virtual void SendNftError(void* peerEntry, std::uint32_t peerUid, std::uint32_t serial, const char* status,
                              int error) = 0;
};

// Transfer datagram layout: role, kind, 0, reserved, packet number (LE 32), low 16 bits of the serial
// (LE), reserved (2 bytes), data.
constexpr int P2P_HEADER_SIZE = 12;
constexpr int P2P_MAX_DATA = 653;
constexpr int P2P_ROLE_SENDER = 1;
constexpr int P2P_ROLE_RECEIVER = 2;
constexpr int P2P_KIND_DATA = 1;
constexpr int P2P_KIND_ACK = 2;
constexpr int P2P_KIND_RESEND = 6;

enum P2pTranDirection { P2P_DIRECTION_SEND = 1, P2P_DIRECTION_RECV = 2 };
enum P2pTranState { P2P_STATE_DONE = 0, P2P_STATE_FAILED = 1, P2P_STATE_RUNNING = 2 };
enum P2pTranError {
    P2P_ERROR_NONE = 0,
    P2P_ERROR_OPEN = 1,
    P2P_ERROR_WRITE = 2,
    // The peer sent more bytes than the announced length; the file holds exactly that length.
    P2P_ERROR_SURPLUS = 3,
    P2P_ERROR_OFFSET = 4,
    // The link broke mid-file and no other road took the file on in time (the peer went away, say).
    P2P_ERROR_TIMEOUT = 5,
    // The peer could not go on with the file (it said so with "error"): it could not write it, say.
    P2P_ERROR_PEER = 10,
};

// One file moved in datagrams over the peer's virtual connection: the sending object numbers the data
// datagrams, resends the unacknowledged ones, paces itself by the acknowledgements of the past period and
// keeps no more unacknowledged than its rate carries over two round trips; the receiving object
// acknowledges (on the thread that hands the datagrams over), asks again for a missing datagram, restores the order and
// writes the file. One object per file and direction; freed only through DelayedDelete.
class CP2pTranFile {
public:
    // The blocks the file is cut into, as the receiver's window takes them.
    static constexpr std::int32_t kBufferSize = 4 * 1024 * 1024;

    CP2pTranFile();
    ~CP2pTranFile();
    CP2pTranFile(const CP2pTranFile&) = delete;
    CP2pTranFile& operator=(const CP2pTranFile&) = delete;

    void SetIdentity(std::uint32_t ownUid, std::uint32_t peerUid, std::uint32_t serial, const std::string& path,
                     std::uint32_t length);
    void SetDirection(int direction) { m_direction = direction; }
    void SetStartOffset(std::uint32_t offset);
    void SetManager(P2pTransferHost* host, void* peerEntry);

    // Starts the thread of the object's direction: 0, or -1 for an unknown direction or a second start.
    int Start();
    // 1 when the datagram was taken, 0 when refused. Any thread (the channel's, normally).
    int OnDatagram(const char* bytes, int length);
    // Datagrams received together: each is taken or refused on its own, and the acknowledgements of
    // those taken go out together. How many were taken.
    int OnDatagrams(const TransferDatagram* datagrams, int count);
    void Stop();
    // The receiver reported the whole file ("pOk").
    void Finish();
    // The peer reported that it cannot go on ("error"): this side stops and fails too.
    void PeerFailed();
    // Clears the manager, stops both threads and frees the object once its thread has ended.
    static void DelayedDelete(std::unique_ptr<CP2pTranFile> file);

    int Rate() const { return m_rate; }
    std::uint32_t BytesDone() const { return m_bytesDone; }
    int State() const { return m_state; }
    int Error() const { return m_error; }
    // Why the file could not be read or written here (UTF-8), or empty.
    std::string Failure() const;
    std::uint32_t WritePosition() const { return m_writePosition; }
    int Unacknowledged() const;
    // The smoothed round trip of the sender's datagrams, in whole milliseconds rounded up.
    std::uint32_t RoundTripMs() const;
    std::uint32_t Serial() const { return m_serial; }
    int ThreadState() const;
    // Rounds of the sending thread that ended in a wait, having sent all the clock and the
    // acknowledgements let out: once two more have passed after a change, it has acted on the change.
    std::uint32_t IdleRounds() const { return m_idleRounds; }

private:
    // New data datagrams sent together: as many as one segmented send of the system carries (65,000 bytes
    // of 675-byte datagrams), so a batch is one call; and repeats.
    static constexpr int kSendBatch = 96;
    static constexpr int kResendBatch = 64;
    // What the sender reads of the file at a time: small enough to be still in the processor's cache when
    // its datagrams go out.
    static constexpr std::int32_t kReadAhead = 1024 * 1024;
    // What the sender keeps of the file it read last, for the datagrams lost on the way: a loss shows a
    // round trip or so after its sending, and the data sent meanwhile at a fast link's rate stays within it.
    static constexpr std::int32_t kRecentData = 4 * kReadAhead;

    // A sent datagram's data is not kept: sent again, it is taken from what the reader still holds or read
    // again from the file.
    struct SentRecord {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        std::uint32_t lastSent = 0;
        // Which sending of the transfer its last one was.
        std::uint32_t lastSending = 0;
        int sendings = 0;
    };
    // A datagram as it goes out, header and data.
    using WholeDatagram = std::array<char, P2P_HEADER_SIZE + P2P_MAX_DATA>;
    // What a resend pass picked under the lock, read and sent outside it.
    struct Repeat {
        std::uint32_t number;
        std::uint32_t offset;
        std::uint32_t length;
    };

    // A sending in time order; an entry whose record was acknowledged or sent again since is skipped.
    struct Sending {
        std::uint32_t number;
        std::uint32_t at;
        std::uint32_t sequence;
    };

    // What the datagrams handed over together give: the acknowledgements a receiver owes, sent together
    // once the data datagrams they acknowledge are entered in the receive window under one lock; or the
    // acknowledgements a sender heard, entered under one lock. As many as the manager holds for one file.
    static constexpr int kHandOver = 256;
    struct AckBatch {
        std::array<std::uint32_t, kHandOver> numbers;
        int count = 0;
    };
    struct FreshData {
        std::array<TransferDatagram, kHandOver> datagrams;
        int count = 0;
    };

    void SendThreadProc();
    void RecvThreadProc();
    void SendLoop();
    // Makes the receive window's first blocks before the first datagram comes.
    void PrepareWindow();
    void RecvLoop(int fd);
    CReceiveWindow::Run TakeInOrder();
    int WriteRun(int fd, const CReceiveWindow::Run& run);
    void ShapeWindow();
    bool FirstStepAnswered(std::uint32_t now) const;
    // Waits until the acknowledgements leave room for a batch below the flight limit, a millisecond at most.
    void WaitForRoom();
    // Nothing more may go before the clock moves or an acknowledgement comes: a millisecond's sleep.
    void Idle();
    bool OpenForSending();
    int OpenForReceiving();

    int TakeDatagram(const char* bytes, int length, AckBatch& acks, FreshData& fresh, AckBatch& heard);
    int FromPutPacket(const char* bytes, int length, AckBatch& acks, FreshData& fresh);
    int FromGetPacket(const char* bytes, int length, AckBatch& heard);
    void EnterHeard(AckBatch& heard);
    int GetRecvDataProcess(const char* bytes, int length, AckBatch& acks, FreshData& fresh);
    void EnterFresh(FreshData& fresh);
    void QueueAck(std::uint32_t number, AckBatch& acks, FreshData& fresh);
    void HandOverAcks(AckBatch& acks, FreshData& fresh);
    void SendAcks(const std::uint32_t* numbers, int count);
    bool MatchesSerial(const char* bytes) const;

    int SendRaw(const char* bytes, int length);
    int SendRawBatch(const TransferDatagram* datagrams, int count);
    bool SendDataBatch(int count);
    int SendControl(int kind, std::uint32_t number);
    // The repeated datagram in out, its data read again from the file (on the send thread, from what the
    // reader still holds where it can), counted and traced; its length, or 0 when the file no longer holds
    // it (the transfer has failed then).
    int Rebuild(const Repeat& repeat, WholeDatagram& out, bool traced, bool sendThread);
    void FailRead();
    void SendAgain(const Repeat& repeat);
    bool SendAgainBatch(int count);
    void NoteSentLocked(std::uint32_t number, SentRecord& record, std::uint32_t now);
    bool DueLocked(const Sending& sending, std::uint32_t now) const;
    bool PickDue();
    bool TakeForResendLocked(std::uint32_t number, SentRecord& record, std::uint32_t now);
    void ResendPass(int kind, bool endOfFile);
    void NewPeriod(std::uint32_t now, bool endOfFile);
    void RecomputeAllowance(int acks, int sent, std::uint32_t elapsed);
    std::uint32_t SteadyPeriodMs() const;
    // Sets the limit of datagrams out from the rate and the path's least round trip.
    void LimitFlight();
    void StartStep(int acks, int sent, std::uint32_t elapsed);
    bool StepsFellBehind(int sent, std::uint32_t elapsed) const;
    // What the allowance (datagrams a second) lets out in the current period.
    int Budget() const;
    // What the acknowledgements of a batch tell, published once the batch is entered.
    struct Heard {
        std::int64_t tripUs;
        int leastTrip;
        int acks;
        std::uint64_t bytes;
    };
    void AcknowledgeLocked(std::uint32_t number, std::uint32_t now, Heard& heard);
    void Fail(int error, const char* status);
    // The first reason kept counts.
    void KeepFailure(const std::string& reason);
    void ReportOk();
    void FailWrite();

    // Identity and progress.
    std::uint32_t m_ownUid = 0;
    std::uint32_t m_peerUid = 0;
    std::uint32_t m_serial = 0;
    std::string m_path;
    std::uint32_t m_length = 0;
    std::uint32_t m_startOffset = 0;
    int m_direction = 0;
    std::atomic<int> m_rate{ 0 };
    std::atomic<std::uint32_t> m_bytesDone{ 0 };
    std::atomic<int> m_state{ P2P_STATE_RUNNING };
    std::atomic<int> m_error{ P2P_ERROR_NONE };
    std::atomic<std::uint32_t> m_writePosition{ 0 };
    // Bytes of the file on disk, and whether writing failed; the receive thread's. The failure is set
    // under the table lock, where the channel's thread reads it.
    std::uint32_t m_flushed = 0;
    bool m_writeFailed = false;
    // The sender could not read a sent datagram again; either thread may find it first.
    std::atomic<bool> m_readFailed{false};
    mutable std::mutex m_failureLock;
    std::string m_failure;

    // The manager; cleared by DelayedDelete under the lock, so no send outlives it.
    std::mutex m_hostLock;
    P2pTransferHost* m_host = nullptr;
    void* m_peerEntry = nullptr;

    std::atomic<int> m_recvStop{ 0 };
    std::atomic<int> m_sendStop{ 0 };
    std::atomic<int> m_recvThreadState{ 0 };
    std::atomic<int> m_sendThreadState{ 0 };
    std::thread m_thread;

    // Counters of the current period.
    std::atomic<std::uint32_t> m_nextExpected{ 1 };
    std::atomic<int> m_receivedCount{ 0 };
    std::atomic<int> m_payloadCount{ 0 };
    std::atomic<int> m_ackCount{ 0 };
    std::atomic<int> m_sentCount{ 0 };
    std::atomic<int> m_allowance{ 6000 };
    std::atomic<int> m_highestAllowance{ 0 };
    std::atomic<int> m_pause{ 0 };
    std::atomic<std::uint32_t> m_idleRounds{0};
    std::atomic<int> m_resendInterval{ 1600 };
    // Smoothed, in microseconds: averaged in whole milliseconds it would stop up to 7 short of samples
    // that all agree. Written by the channel's thread.
    std::atomic<int> m_roundTripUs{0};
    // The least round trip of the current period (milliseconds), written under the table lock; the
    // least of each of the last periods, the path's own without the queue a busy receiver builds; and the
    // datagrams that may be out unacknowledged. The send thread's but the first.
    static constexpr int kNoTrip = std::numeric_limits<int>::max();
    std::atomic<int> m_periodLeastTrip{kNoTrip};
    std::array<int, 8> m_leastTrips{};
    std::size_t m_tripAt = 0;
    int m_flightLimit = 0;
    // The period waited for acknowledgements with as many datagrams out as the limit lets.
    bool m_flightBound = false;
    // The send thread's: the start's short steps, then whole seconds.
    bool m_starting = true;
    bool m_firstStep = true;
    // The send thread's: the whole file has gone out once, only resends are left.
    bool m_allOut = false;
    // Steps in a row whose acknowledgements fell behind.
    int m_shortSteps = 0;
    // Datagrams sent and acknowledged in the start's steps since the last that kept up.
    std::int64_t m_stepsSent = 0;
    std::int64_t m_stepsAcks = 0;
    std::uint32_t m_periodMs = 1000;
    std::uint32_t m_packetCounter = 0;
    // Time since the rate last went back to its highest.
    std::uint32_t m_cycleMs = 0;
    std::uint32_t m_periodStart = 0;

    // Guards the sent table, the receive window and the sending queue.
    mutable std::mutex m_tableLock;
    NumberedTable<SentRecord> m_sent;
    // The send thread waits for fewer unacknowledged than this (0: it does not wait).
    std::size_t m_roomWanted = 0;
    std::condition_variable m_room;
    CReceiveWindow m_window{kBufferSize, P2P_MAX_DATA};
    // Oldest first, so a resend pass stops at the first sending that is not due yet.
    std::deque<Sending> m_sendings;
    // Sendings are counted; the latest whose datagram was acknowledged tells which earlier ones were lost.
    std::uint32_t m_sendingCount = 0;
    std::uint32_t m_latestAcknowledged = 0;
    // The send thread's own: the pieces of the file that go out next as new data datagrams, where they lie
    // in the file, and the datagrams of one batch, new or sent again, as they go out.
    std::array<TransferDatagram, kSendBatch> m_chunks;
    std::array<std::uint32_t, kSendBatch> m_chunkOffsets{};
    std::array<Repeat, kResendBatch> m_repeats{};
    int m_resendCount = 0;
    std::array<WholeDatagram, std::max(kSendBatch, kResendBatch)> m_outgoing;

    // The sender's file, open until the object goes, as a resend request may read it again any time.
    std::unique_ptr<FILE, int (*)(FILE*)> m_file{nullptr, &std::fclose};
    TransferFileReader m_reader{kBufferSize, P2P_MAX_DATA, kReadAhead, kRecentData};
};
