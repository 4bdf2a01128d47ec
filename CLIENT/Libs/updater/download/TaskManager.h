#pragma once

#include "MD4.h"
#include "TaskRecord.h"
#include "TickCount.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updater {

class TDownTask;
class TStaticBufferQueue;
class TUpTask;
class TCmdStream;

// The client's own session as requests and replies carry it.
struct TSessionInfo {
    uint32_t userId = 0;
    uint32_t publicAddress = 0; // network order
    uint16_t publicPort = 0;
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    uint32_t netMask = 0;
    uint32_t serverAddress = 0;
    uint16_t serverPort = 0;
    uint16_t clientVersion = 0;
    uint8_t natType = 0;
};

// Every download and upload task: which downloads run, the metering of data packets per second, the
// answers to other clients' file and block requests, and the routing of locate-server and peer replies
// to their download. A worker thread drives it every 5 ms. The network and the host are reached only
// through the events. Lock order: up lock, then down lock, then a download's own lock.
class TTaskManager {
public:
    using TDownTaskEvent = std::function<void(TTaskManager& sender, TDownTask& task)>;
    using TUpTaskEvent = std::function<void(TTaskManager& sender, TUpTask& task)>;
    using TLocateFileEvent =
        std::function<void(TTaskManager& sender, const TMD4Digest& hash, std::string& fileName, int64_t& fileSize)>;
    // A file a peer asks for by name; the handler may replace the name by the local file's path.
    using TIMLocateFileEvent =
        std::function<void(TTaskManager& sender, std::string& fileName, int64_t& fileSize, bool& result)>;
    using TGetCmdAddrEvent = std::function<void(TTaskManager& sender, uint32_t selector, uint16_t serverGroup,
                                                uint32_t& address, uint16_t& port, bool& result)>;
    using TDeleteTempFileEvent = std::function<void(TTaskManager& sender, const std::string& fileName)>;
    using TSaveAsDownTaskEvent =
        std::function<void(TDownTask& task, const std::string& oldName, const std::string& newName)>;
    using TRecvProxyUserInfo =
        std::function<void(TTaskManager& sender, uint32_t userId, uint32_t address, uint16_t port, uint8_t natType)>;
    using TUpBTSourceEvent = std::function<void(TTaskManager& sender, const TMD4Digest& hash, bool& result)>;
    using TLogInfoOutputEvent = std::function<void(TTaskManager& sender, const std::string& message)>;
    using TUDPSendBufferEvent = std::function<void(TTaskManager& sender, uint32_t address, uint16_t port,
                                                   const uint8_t* buffer, int32_t length, bool encrypt, bool& result)>;
    // Whether a datagram from this address and port came from a server of the server list.
    using TIsServerAddressEvent = std::function<bool(uint32_t address, uint16_t port)>;

    static constexpr int kPoolBlockSize = 1088;
    static constexpr int kMaxIncomingData = 1080;
    static constexpr int kReceivePoolBlocks = 1024;
    static constexpr int kSendPoolBlocks = 256;
    static constexpr int kWorkerSleepMs = 5;
    static constexpr uint32_t kUpTaskIdleMs = 20000;
    static constexpr int64_t kAnnounceBytes = 10485760;

    TTaskManager();
    ~TTaskManager();
    TTaskManager(const TTaskManager&) = delete;
    TTaskManager& operator=(const TTaskManager&) = delete;

    // Properties.
    bool Active() const { return m_active; }
    void SetActive(bool active);
    bool EnableBTType = true;
    bool AutoStartOnActive = false;
    bool AutoGetBestName = false;
    bool DeleteOnCompleted = false;
    int MaxDownTaskCount = 5;
    int MaxSourceCount = 15;
    int MaxSeaFileCount = 5;
    int MaxUpFileCount = 3;
    int MaxDownBandwide = 2147483647;
    int MaxUpBandwide = 2147483647;
    int ReadyReadBlockSize = 128;
    std::string DownListFileName; // GBK
    std::string UrlProtocolHead = "ed2k://";

    // Events; none is required.
    TDownTaskEvent OnAddDownTask;
    TDownTaskEvent OnDeleteDownTask;
    TDownTaskEvent OnDownFinish;
    TUpTaskEvent OnAddUpTask;
    TUpTaskEvent OnDeleteUpTask;
    TLocateFileEvent OnLocateFile;
    TIMLocateFileEvent OnIMLocalFile;
    TGetCmdAddrEvent OnGetCmdAddr;
    TDeleteTempFileEvent OnDeleteTempFile;
    TSaveAsDownTaskEvent OnSaveAsDownTask;
    TRecvProxyUserInfo OnRecvProxyUserInfo;
    TUpBTSourceEvent OnUpBTSource;
    TLogInfoOutputEvent OnLogInfoOutput;
    TUDPSendBufferEvent OnUDPSendBuffer;
    TIsServerAddressEvent OnIsServerAddress;

    // Set before activation: the clock, and whether a thread of the manager's own runs the passes
    // (tests run them one at a time with WorkerPass).
    void SetTickSource(TickSource ticks) { m_ticks = std::move(ticks); }
    void SetOwnWorker(bool own) { m_ownWorker = own; }
    void SetSession(const TSessionInfo& session, uint32_t sessionNumber);
    const TSessionInfo& Session() const { return m_session; }
    uint32_t SessionNumber() const { return m_sessionNumber; }
    bool HashSegments() const { return m_hashSegments; }
    void SetHashSegments(bool on) { m_hashSegments = on; }

    // Received commands (the message body from its command code on) and raw block data (the datagram
    // from its byte 5 on).
    void HandlePeerCommand(uint16_t command, uint16_t peerPort, uint32_t peerAddress, int32_t length,
                           const uint8_t* data);
    void AddIncomingData(const uint8_t* buffer, int32_t length, uint32_t peerAddress, uint16_t peerPort);

    // record.addResult receives 0 new, 1 exists, 2 failed.
    TDownTask* AddTask(TTaskRecord& record, const std::string& reference = {});
    void StopAll();
    void SaveAll(bool onlyTransferring);

    // One pass of the worker: downloads, the send pool, and once a second the credits and rates.
    void WorkerPass();

    // Used by the tasks.
    uint32_t Now() const { return m_ticks ? m_ticks() : GetTickCount(); }
    void SendToPeer(uint32_t address, uint16_t port, const uint8_t* datagram, int32_t length);
    void SendReply(uint32_t address, uint16_t port, const uint8_t* buffer, int32_t length);
    int32_t NextSerial();
    bool GetCmdAddr(uint32_t selector, uint16_t group, uint32_t& address, uint16_t& port);
    void AddBytesReceived(int64_t bytes) { m_bytesReceived += bytes; }
    int32_t DownCredit() const { return m_downCredit; }
    void UseDownCredit(int32_t count) { m_downCredit -= count; }
    // The number of downloads in state 2 or 3.
    int RunningCount();

    // Lookups under the down lock (the caller holds it).
    TDownTask* FindByHash(const TMD4Digest& hash);
    TDownTask* FindByWebAddress(const std::string& address);
    TDownTask* FindByReference(const std::string& reference);
    TDownTask* FindByReferenceHash(const TMD4Digest& hash);
    TDownTask* FindByWebAddressHash(const TMD4Digest& hash);
    bool LocateDownTask(const TMD4Digest& hash, std::string& fileName, int64_t& fileSize);

    std::recursive_mutex& DownLock() { return m_downLock; }
    // A snapshot of the downloads, for the host's display and the tests.
    std::vector<TDownTask*> DownTasks();
    size_t UpTaskCount();
    int64_t DownRate() const { return m_downRate; }
    int64_t UpRate() const { return m_upRate; }
    int SendPoolCount() const;

private:
    void LoadDownList();
    void ProcessDownTasks();
    void DrainReceivePool();
    void FlushSendPool();
    void EverySecond(uint32_t now);
    void DropIdleUpTasks(uint32_t now);
    void DeleteDownTask(size_t index);
    void FreeAllTasks();
    void WorkerLoop();
    void Log(const char* where, const std::exception& e);

    // Commands.
    void HandleRelayFileRequest(uint32_t address, uint16_t port, const uint8_t* data, int32_t length);
    void HandleFileRequest(uint32_t address, uint16_t port, const uint8_t* data, int32_t length);
    void HandleFileReply(uint32_t address, uint16_t port, const uint8_t* data, int32_t length);
    void HandleBlockRequest(uint32_t address, uint16_t port, const uint8_t* data, int32_t length);
    void HandlePeerList(const uint8_t* data, int32_t length);
    void HandleWebSourceList(const uint8_t* data, int32_t length);
    void HandleUrlHashReply(const uint8_t* data, int32_t length);
    void HandleSegmentMapQuery(uint32_t address, uint16_t port, const uint8_t* data, int32_t length);
    void HandleSegmentMapReply(const uint8_t* data, int32_t length);
    void AnswerFileRequest(uint8_t kind, uint32_t address, uint16_t port, const std::string& name, int64_t size,
                           const TMD4Digest& hash);
    bool LocateShared(const TMD4Digest& hash, std::string& fileName, int64_t& fileSize);
    TUpTask* FindOrCreateUpTask(const struct TBlockRequest& request, uint32_t address, uint16_t port);

    std::atomic<bool> m_active{false};
    bool m_ownWorker = true;
    TickSource m_ticks;
    TSessionInfo m_session;
    uint32_t m_sessionNumber = 0;
    bool m_hashSegments = true;
    bool m_listPending = true;

    std::recursive_mutex m_downLock;
    std::vector<std::unique_ptr<TDownTask>> m_downTasks;
    std::recursive_mutex m_upLock;
    std::vector<std::unique_ptr<TUpTask>> m_upTasks;

    std::unique_ptr<TStaticBufferQueue> m_receivePool;
    std::unique_ptr<TStaticBufferQueue> m_sendPool;
    std::atomic<int32_t> m_downCredit{2147483647};
    std::atomic<int32_t> m_upCredit{2147483647};
    std::atomic<int64_t> m_bytesReceived{0};
    std::atomic<int64_t> m_bytesSent{0};
    std::atomic<int64_t> m_downRate{0};
    std::atomic<int64_t> m_upRate{0};
    uint32_t m_rateTick = 0;
    uint32_t m_secondTick = 0;
    uint32_t m_secondCount = 0;
    std::atomic<int32_t> m_serial{0};

    std::atomic<bool> m_terminated{false};
    std::thread m_worker;
};

} // namespace updater
