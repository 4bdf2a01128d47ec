#pragma once

#include "SessionCommands.h"
#include "TaskManager.h"
#include "UDPClient.h"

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

class TDM;
class TServerAddrManager;
class TShareFilesManager;
class TSysOpt;
class TTempFileList;
class TTempFileTimer;

// What the data module takes from its host; the defaults are the running program's.
struct TDataModuleSetup {
    // The program's data folder (file-system path ending in '/').
    std::string appFolder;
    // The registration server's host names, tried in order; empty: the settings' boot server.
    std::vector<std::string> registrationHosts;
    // Tests pin the socket to 127.0.0.1 and name the host's addresses.
    uint32_t bindAddress = 0;
    TUDPClient::TAddressSource localAddresses;
};

// Keeps the library's session on its servers: starts it, then logs in again when it dropped and sends the
// keep-alive every 20 s (60 s behind a NAT that needs it). Joined when freed.
class TKeepLiveThread {
public:
    explicit TKeepLiveThread(TDM& dm);
    ~TKeepLiveThread();
    TKeepLiveThread(const TKeepLiveThread&) = delete;
    TKeepLiveThread& operator=(const TKeepLiveThread&) = delete;

    void Terminate();
    bool Running() const { return m_running; }

private:
    void Run();
    void Wait(uint32_t ms);

    TDM& m_dm;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_running{true};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
};

// The library's background services inside the host process: the UDP client and the session, the
// download task manager, the shared files, the temporary-file list and the text requests to the servers.
// Made and freed on the host's user-interface thread.
class TDM {
public:
    static constexpr uint32_t kTempFileIntervalMs = 5000;
    static constexpr uint32_t kTextRequestMs = 5000;
    static constexpr int32_t kReplyCapacity = 16384;
    static constexpr size_t kQueryReplyBytes = 64;

    explicit TDM(TDataModuleSetup setup);
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // A text request to the registration server: kind 0, 1 and 2 go to server groups 7, 8 and 6. Empty
    // when there is no such server or no reply in timeoutMs; the calling thread keeps its events flowing.
    std::string Request(int kind, const std::string& text, uint32_t timeoutMs);
    // The reply's first four bytes, then its fields; false when there was no reply.
    bool RequestFields(int kind, const std::string& text, std::vector<std::string>& list);
    // The shop query: at most 64 bytes of the answer and a zero into reply (at least 65 bytes).
    void QueryServer(const char* text, char* reply);
    // Adds a download; kind 1 is the update package. Texts are GBK.
    bool AddDownTask(const std::string& webAddress, int64_t fileSize, const std::string& hashText, uint8_t kind,
                     uint8_t hostValue, const std::string& savedFileName, const std::string& referrer);

    // The update package's detached signature: a download whose arrival is told as the package's is.
    bool AddSignatureTask(const std::string& webAddress, const std::string& savedFileName);

    // The registration form's notices: a newer version was announced, an update package was added, and
    // the package or its signature arrived (its GBK path). Called on the library's threads.
    void SetOnNewVersion(std::function<void()> handler);
    void SetOnUpdateAdded(std::function<void()> handler);
    void SetOnUpdateFinished(std::function<void(const std::string&)> handler);

    TSessionCommands& Session() { return *m_session; }
    TShareFilesManager& ShareFiles() { return *m_share; }
    TTaskManager& Tasks() { return m_tasks; }
    TUDPClient& Udp() { return m_udp; }
    TSysOpt& Options() { return *m_options; }
    TTempFileList& TempFiles() { return *m_tempFiles; }
    const std::string& AppFolder() const { return m_setup.appFolder; }
    uint32_t RegistrationAddress() const { return m_registrationAddress; }
    bool SessionStarted() const { return m_started; }
    bool KeepAliveRunning() const { return m_keepAlive && m_keepAlive->Running(); }

    // The timer's pass over the temporary files.
    void ClearTempFileTimerTimer();

private:
    friend class TKeepLiveThread;

    void StartClientSession();
    void StartGuarded();
    uint32_t ResolveRegistration(bool secondToo);
    void ApplySession(const ClientSession& session);
    void WireUdp();
    void WireTasks();
    void OnUdpRead(TRecvData& data);
    void DownloadFinished(TDownTask& task);
    void SendDownloadReport(const TTaskRecord& record);
    bool IsServerAddress(uint32_t address, uint16_t port);
    bool Closing() const { return m_closing; }

    TDataModuleSetup m_setup;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_started{false};
    std::atomic<uint32_t> m_registrationAddress{0};
    std::unique_ptr<TSysOpt> m_options;
    std::unique_ptr<TServerAddrManager> m_servers;
    TUDPClient m_udp;
    TTaskManager m_tasks;
    std::unique_ptr<TSessionCommands> m_session;
    std::unique_ptr<TShareFilesManager> m_share;
    std::unique_ptr<TTempFileList> m_tempFiles;
    std::unique_ptr<TTempFileTimer> m_tempTimer;
    std::mutex m_handlerLock;
    std::function<void()> m_onNewVersion;
    std::function<void()> m_onUpdateAdded;
    std::string m_signatureFile;
    std::function<void(const std::string&)> m_onUpdateFinished;
    std::unique_ptr<TKeepLiveThread> m_keepAlive;
};

} // namespace updater
