#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct orb_box;

// One file moved to or from another user through the TCP relay, on an event loop of the object's own:
// one TCP client opens with a framed "PUT" (upload) or "GET" (download) header, then streams the file out
// or writes what arrives to disk. The owner hears the outcome once, on the loop's thread.
class CTcpSwhFile {
public:
    static constexpr int kResultDone = 1;
    static constexpr int kResultFailed = 2;
    static constexpr int kUploadChunk = 200;
    static constexpr int kUploadPauseMs = 10;

    using Callback = std::function<void(CTcpSwhFile* object, void* argument, int result)>;

    CTcpSwhFile() = default;
    // Ends the loop and waits for its thread; the callback is not called afterwards.
    ~CTcpSwhFile();
    CTcpSwhFile(const CTcpSwhFile&) = delete;
    CTcpSwhFile& operator=(const CTcpSwhFile&) = delete;

    int StartUpload(std::uint32_t ownUid, std::uint32_t peerUid, const char* relayHost, int relayPort,
                    const char* tag, const char* localPath, Callback callback, void* argument);
    int StartDownload(std::uint32_t ownUid, std::uint32_t peerUid, const char* relayHost, int relayPort,
                      const char* tag, const char* localPath, std::uint32_t expectedLength, Callback callback,
                      void* argument);

    std::uint32_t BytesReceived() const { return m_received; }

private:
    int Start(std::uint32_t ownUid, std::uint32_t peerUid, const char* relayHost, int relayPort, const char* tag,
              const char* localPath, Callback callback, void* argument);
    bool WriteAll(int fd, const char* bytes, std::size_t length);
    bool SendHeader(int fd, const char* command, const std::string& name, std::uint32_t length);
    void Report(int result);
    void OnConnected(int fd);
    void Upload(int fd);
    void OnBytes(const char* bytes, int length);
    void OnEnd();

    static void Connected(void* box, void* user, int fd);
    static void Failed(void* box, void* user, int fd);
    static void Read(void* box, void* user, int fd, char* bytes, int length);
    static void Closed(void* box, void* user, int fd);

    std::string m_relayHost;
    int m_relayPort = 0;
    std::string m_tag;
    std::string m_path;
    std::uint32_t m_ownUid = 0;
    std::uint32_t m_peerUid = 0;
    bool m_download = false;
    std::uint32_t m_expected = 0;
    std::atomic<std::uint32_t> m_received{ 0 };
    FILE* m_output = nullptr;

    std::mutex m_callbackLock;
    Callback m_callback;
    void* m_argument = nullptr;
    bool m_reported = false;

    std::atomic<bool> m_stopping{ false };
    std::atomic<bool> m_loopEnded{ false };
    orb_box* m_box = nullptr;
    std::thread m_loop;
};
