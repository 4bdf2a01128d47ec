#pragma once

#include "DownloadMessages.h"
#include "FileManager.h"
#include "MD4.h"
#include "TaskRecord.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace updater {

class TCmdStream;
class TP2SDownFile;
class TResolveUrl;
class TStaticBufferQueue;
class TTaskManager;
class TUpTask;

enum TDownState : uint8_t {
    dsQueued = 0,
    dsNoSources = 1,
    dsConnecting = 2,
    dsTransferring = 3,
    dsCompleting = 4,
    dsStopped = 5,
    dsCompleted = 6,
};

enum TFileKind : uint8_t { fkUpdatePackage = 1, fkByName = 2, fkSequential = 3 };

enum TPeerState : uint8_t { psViaRelay = 0, psDirect = 1, psAnswered = 2, psTransferring = 3, psExhausted = 4 };

// Up to 16 blocks asked of a peer in one request.
struct TRequestWindow {
    static constexpr int kEntries = 16;
    struct Entry {
        int64_t block = -1;
        uint8_t state = 0; // 1 requested, 255 received
    };
    Entry entries[kEntries];
    int count = 0;
    int received = 0;
};

// A client that holds the file.
struct PeerSource {
    TPeerEntry entry;
    uint32_t address = 0; // where it is asked and answers from; network order
    uint16_t port = 0;
    uint8_t state = psViaRelay;
    bool completeSource = true;
    uint32_t nextActionTime = 0;
    int tries = 0;
    std::vector<uint8_t> segmentMap;
    bool partial = false;
    bool sameNetwork = false;
    int windowSize = 8;
    TRequestWindow windows[2];
    int current = 0;
    int64_t bytesReceived = 0;
    bool requested = false;
    uint32_t firstRequestTime = 0;
    uint32_t speedTick = 0;
    int64_t bytesAtSpeedTick = 0;
    int64_t speed = 0;
};

// One connection to a web address.
struct WebSource {
    int serial = 0;
    std::unique_ptr<TP2SDownFile> connection;
    uint8_t state = 3;
    std::string referrer;
    std::string address;
    std::string finalAddress;
    uint32_t deadline = 0;
    int tries = 0;
    int64_t bytesReceived = 0;
    uint32_t created = 0;
    uint32_t speedTick = 0;
    int64_t bytesAtSpeedTick = 0;
    int64_t speed = 0;
    WebSource();
    ~WebSource();
    WebSource(WebSource&&) noexcept;
};

struct PendingWebAddress {
    std::string referrer;
    std::string address;
};

// One row of the per-source status table.
struct TSourceStatus {
    uint32_t address = 0;
    uint16_t port = 0;
    uint8_t state = 0;
    int tries = 0;
    int64_t bytesReceived = 0;
    int64_t speed = 0;
};

// One file being downloaded from peers and web sources into its temporary file, checked when complete
// and moved to its final name. Driven by its manager's worker; its own lock guards sources, windows,
// segments and counters and is always taken after the manager's down lock.
class TDownTask {
public:
    static constexpr int kMaxWebSources = 3;
    static constexpr int kMaxPendingWebAddresses = 31;
    static constexpr int kHeldBackBlocks = 256;
    static constexpr uint32_t kPeerActionMs = 3000;
    static constexpr int kMaxTries = 4;
    static constexpr uint32_t kStallMs = 30000;
    static constexpr uint32_t kWebDeadlineMs = 30000;

    TDownTask(TTaskManager& owner, const std::string& reference, const TTaskRecord& record);
    ~TDownTask();
    TDownTask(const TDownTask&) = delete;
    TDownTask& operator=(const TDownTask&) = delete;

    // Persistence and life.
    bool LoadFromConfig(bool startQueued);
    bool PrepareFiles();
    void StartTask();
    void StopTask();
    void DeleteTask();
    void SaveTask(bool remove);
    void TaskStep();
    void RefreshStatistics();
    void RefreshCredit();
    void SaveAs(const std::string& oldName, const std::string& newName);
    // Runs the web address lookups whose threads ended (manager's worker, every pass).
    void CollectResolvers();
    void CheckAnnouncement();
    void DrainHeldBack();
    void StartResolving();
    void MarkToDeleteAfterCompletion();
    // A download that found no source looks again once its next locate time has come.
    void RetryIfDue();

    // Data.
    void HandleBlockData(uint32_t senderUserId, uint16_t port, uint32_t address, int32_t length, const uint8_t* data,
                         int32_t block);
    void HandleWebData(int serial, const uint8_t* data, int64_t length, int64_t offset);
    bool ServeBlocks(TCmdStream& stream, TUpTask& upTask, uint32_t address, uint16_t port, int count, uint8_t kind);

    // Messages (the manager holds its down lock).
    void HandleFileReply(uint32_t address, uint16_t port, const TFileReply& reply);
    void HandlePeerList(const TPeerList& list);
    void HandleWebSourceList(const TWebSourceList& list);
    void HandleUrlHashReply(const TUrlHashReply& reply);
    void SendSegmentMap(uint32_t address, uint16_t port);
    void StoreSegmentMap(uint32_t userId, const std::vector<uint8_t>& map);
    void AddWebAddress(const std::string& referrer, const std::string& address);

    // State for the manager and the host.
    uint8_t State() const { return m_state; }
    bool IsComplete() const { return m_complete; }
    bool Finished() const { return m_finished; }
    int CheckResult() const { return m_checkResult; }
    bool Resolving() const { return m_resolving; }
    bool FilesReady() const { return m_filesReady; }
    TTaskRecord Record();
    TFileManager& Files() { return *m_files; }
    const std::string& Reference() const { return m_reference; }
    const TMD4Digest& ReferenceHash() const { return m_referenceHash; }
    const TMD4Digest& WebAddressHash();
    // The manager gives the download a running slot.
    void StartRunning();
    void SetKind(uint8_t kind);
    int32_t Credit() const { return m_credit; }
    int64_t DownloadedBytes() const { return m_downloaded; }
    int64_t TaskSpeed() const { return m_taskSpeed; }
    std::vector<TSourceStatus> Statistics();
    size_t PeerSourceCount();
    size_t WebSourceCount();
    void MarkUrlHashAnswered() { m_urlLookupPending = false; m_urlLookupAnswered = true; }
    void MarkWebLocateAnswered() { m_webLocateAnswered = true; }
    std::recursive_mutex& Lock() { return m_lock; }
    // Counters of what was refused or repeated, for the tests and the display.
    uint64_t RefusedBlocks() const { return m_refusedBlocks; }
    uint64_t Duplicates() const { return m_duplicates; }

private:
    friend class TDownTaskTestAccess;

    // Sources (DownTaskSources.cpp).
    int PeerStep();
    bool PeerSourceStep(PeerSource& peer, int& transferring);
    void WebStep();
    void LocatePeers();
    void LocateWebSources();
    void LocateHashByUrl();
    bool RequestBlocks(PeerSource& peer, int window);
    void FillWindow(PeerSource& peer, int window, bool duplicates);
    void BlockReceived(PeerSource& peer, int64_t block);
    void FreePeerSource(std::unique_ptr<PeerSource>& peer, bool stop);
    void FreeAllPeerSources();
    void RetireWebSources();
    void RetireResolvers();
    void AddPeerSource(const TPeerEntry& entry);
    void VoteName(const std::string& name);
    void ResolveWebAddress(const std::string& referrer, const std::string& address);
    void WebAddressResolved(TResolveUrl& resolver);
    void AddWebSources(const std::string& referrer, const std::string& address, const std::string& finalAddress,
                       bool ranges);
    bool NextWebRange(int64_t current, int64_t& start, int64_t& end);
    PeerSource* FindPeer(uint32_t userId);
    void SendToPeerSource(PeerSource& peer, const uint8_t* buffer, int32_t length);
    bool PeerMaySend(const PeerSource& peer, uint32_t address, uint16_t port) const;
    bool Asked(const PeerSource& peer, int64_t block) const;

    // Data and completion (DownTask.cpp).
    void ProcessBlock(uint32_t senderUserId, uint16_t port, uint32_t address, int32_t length, const uint8_t* data,
                      int32_t block);
    void BeginCompletion();
    void Complete();
    void ResetFailedSegments();
    void ResetSegmentsInProgress();
    void FreeSources();
    // Frees the web sources and lookups taken out of use; never under the lock, never on a web thread.
    void FreeRetired();

    TTaskManager& m_owner;
    std::recursive_mutex m_lock;
    int m_maxPeers;
    int m_maxLocatePasses;
    std::unique_ptr<TStaticBufferQueue> m_heldBack;

    // Locating.
    int m_peerPasses = 0;
    bool m_peerLocatePending = false;
    uint32_t m_peerLocateTime = 0;
    int m_peerLocateAttempts = 0;
    int m_webPasses = 0;
    bool m_webLocatePending = false;
    uint32_t m_webLocateTime = 0;
    uint32_t m_nextWebLocateTime = 0;
    int m_webLocateAttempts = 0;
    bool m_webLocateAnswered = false;
    bool m_urlLookupPending = false;
    uint32_t m_urlLookupTime = 0;
    bool m_urlLookupAnswered = false;
    bool m_manyPeers = false;
    uint32_t m_nextLocateTime = 0;

    int64_t m_firstIncomplete = 0;
    std::vector<std::unique_ptr<WebSource>> m_webSources;
    std::vector<PendingWebAddress> m_pendingWebAddresses;
    std::atomic<int> m_webSerial{0};
    TMD4Digest m_webAddressHash{};
    bool m_webAddressHashKnown = false;
    std::vector<std::unique_ptr<TResolveUrl>> m_resolvers;
    // Freed only after the lock is released: their threads call back into this task under it.
    std::vector<std::unique_ptr<WebSource>> m_retiredWeb;
    std::vector<std::unique_ptr<TResolveUrl>> m_retiredResolvers;
    bool m_filesReady = false;

    std::vector<std::unique_ptr<PeerSource>> m_peers;
    std::vector<TPeerEntry> m_pendingPeers;
    std::vector<int64_t> m_segmentsInProgress;
    int m_segmentOrder = 0;

    // Name votes.
    int m_bestVotes = 0;
    std::vector<std::pair<std::string, int>> m_nameCandidates;
    bool m_nameFixed = false;

    bool m_announced = false;
    std::unique_ptr<TFileManager> m_files;
    bool m_resolving = false;
    std::string m_reference;
    TMD4Digest m_referenceHash{};
    int m_restartBudget = 30;
    uint32_t m_lastDataTime = 0;
    int m_checkResult = -1;
    std::atomic<uint8_t> m_state{dsQueued};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_complete{false};
    std::thread m_completion;
    std::atomic<bool> m_checking{false};

    // Who delivered each segment. After a failed final check a segment comes from one peer only, and a
    // peer that alone delivered a failing segment may not deliver it again.
    struct SegmentBlame {
        std::set<uint32_t> contributors;
        std::set<uint32_t> excluded;
        uint32_t owner = 0;
        bool singleSource = false;
    };
    bool MayFetch(int64_t segment, uint32_t userId);
    std::vector<SegmentBlame> m_blame;

    // Statistics.
    uint32_t m_statisticsTick = 0;
    bool m_statisticsRun = false;
    std::vector<TSourceStatus> m_statusTable;
    int64_t m_taskSpeed = 0;
    int64_t m_averageSpeed = 0;
    std::atomic<int64_t> m_downloaded{0};
    int64_t m_bytesSinceStart = 0;
    uint32_t m_startTime = 0;
    bool m_started = false;
    int64_t m_remainingSeconds = 0;
    uint64_t m_packets = 0;
    std::atomic<uint64_t> m_duplicates{0};
    std::atomic<uint64_t> m_refusedBlocks{0};
    int m_okReplies = 0;
    int m_notAvailableReplies = 0;
    int m_busyReplies = 0;
    int m_failedWebSources = 0;
    int m_peersFound = 0;
    std::atomic<int32_t> m_credit{2147483647};
};

} // namespace updater
