#pragma once

#include "DBFileServer.h"
#include "TickCount.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updater {

// What the shared files need of the session; answered by the data module.
struct TShareFilesHost {
    std::function<uint32_t()> ownUserId;
    std::function<bool()> online;
    std::function<uint32_t()> sessionNumber;
    // The server's clock as a date-time (days since 1899-12-30).
    std::function<double()> serverTime;
    std::function<bool(int32_t key, uint32_t group, uint16_t& port, uint32_t& address)> findServer;
    std::function<uint32_t(uint32_t group)> serverCount;
    // A one-way message to a server (address in network order).
    std::function<bool(uint32_t address, uint16_t port, const uint8_t* body, int32_t size)> send;
    const std::atomic<bool>* closing = nullptr;
    TickSource ticks;
};

// Shares the finished downloads: a low-priority worker checks the listed files, computes their ed2k
// digests and publishes them in batches of up to 60 to the index servers, so that other clients find this
// one as a source.
class TShareFilesManager {
public:
    static constexpr uint32_t kIndexGroup = 1;
    static constexpr size_t kBatchFiles = 60;
    static constexpr uint32_t kBatchExpiryMs = 10000;
    static constexpr uint32_t kCycleMs = 120000;
    static constexpr uint32_t kRepublishMs = 1200001;
    static constexpr uint16_t kCmdPublish = 13;
    static constexpr uint16_t kCmdPublishReply = 14;

    // fileName is the list file's file-system path.
    explicit TShareFilesManager(std::string fileName);
    ~TShareFilesManager();
    TShareFilesManager(const TShareFilesManager&) = delete;
    TShareFilesManager& operator=(const TShareFilesManager&) = delete;

    // Set before activation.
    void SetHost(TShareFilesHost host) { m_host = std::move(host); }
    void SetAgeLimitHours(int64_t hours) { m_ageLimitHours = hours; }
    // Tests run the cycles themselves with RunCycle.
    void SetOwnWorker(bool own) { m_ownWorker = own; }

    void SetActive(bool active);
    bool Active() const { return m_active; }

    // path is GBK; digest may be null. False when the file has no data or nothing changes.
    bool AddShareFile(const std::string& path, const TMD4Digest* digest, int64_t size);
    void RequestRepublish(bool reset);
    bool LocateFile(const TMD4Digest& digest, std::string& path, int64_t& size);
    // A peer names a file: only a bare name (no folder) that a listed file carries counts; name becomes
    // that file's path.
    bool LocateByName(std::string& name, int64_t& size);
    // Reports this client as a source of one digest; true when a server was found.
    bool AnnounceSource(const TMD4Digest& digest);
    // A publish reply, taken only from the server its batch went to.
    void HandleLocateFile(const uint8_t* body, int32_t size, uint32_t senderAddress, uint16_t senderPort);

    // One cycle of the worker: the first check, one expired batch, the digest and publish passes.
    void RunCycle();
    TDBFileServer& Database() { return m_db; }
    size_t PendingBatchCount();

private:
    struct Batch {
        uint32_t id = 0;
        uint32_t created = 0;
        uint32_t address = 0;
        uint16_t port = 0;
        std::vector<uint64_t> keys;
        std::vector<TMD4Digest> digests;
    };

    void WorkerLoop();
    bool Stopping() const;
    uint32_t Now() const;
    double ServerNow() const;
    void CheckPass();
    void ExpireOneBatch();
    void DigestPass();
    bool DigestOne();
    void PublishPass();
    void SendBatch(Batch& batch);
    std::vector<uint8_t> BuildPublish(uint32_t id, uint8_t kind, const std::vector<TMD4Digest>& digests) const;
    void DropRemoved();

    TDBFileServer m_db;
    TShareFilesHost m_host;
    int64_t m_ageLimitHours = 8;
    bool m_ownWorker = true;

    std::atomic<bool> m_active{false};
    std::atomic<bool> m_checkPending{true};
    std::atomic<bool> m_changed{false};
    std::atomic<bool> m_republish{false};
    std::atomic<uint32_t> m_lastRepublish{0};
    std::atomic<bool> m_idle{false};

    std::mutex m_batchLock;
    std::vector<Batch> m_batches;

    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::atomic<bool> m_terminated{false};
    std::thread m_worker;
};

} // namespace updater
