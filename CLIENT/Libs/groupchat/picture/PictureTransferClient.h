#pragma once

#include "WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ClusterMessageRecord;

// Each started transfer reports its end exactly once, on its own thread. An upload's result is 1 when the
// picture was sent whole and the server closed the connection, 0 otherwise; a download's result is 1 when
// the whole picture is in the image folder under its name, 0 otherwise (nothing of it is left then). An
// empty picture is no picture.
using PutDoneCallback = void (*)(std::uint32_t majorid, std::uint32_t minorid, int result, void* context);
using GetDoneCallback = void (*)(std::uint32_t sender, std::uint32_t majorid, std::uint32_t minorid, int result,
                                 int index, int callerValue, void* context, ClusterMessageRecord* message);

// Moves group pictures to and from the picture server, one connection and one thread per picture. The
// client owns its threads: Shutdown (and the destructor) stops and joins them, so no callback comes later.
class PictureTransferClient {
public:
    PictureTransferClient() = default;
    ~PictureTransferClient();
    PictureTransferClient(const PictureTransferClient&) = delete;
    PictureTransferClient& operator=(const PictureTransferClient&) = delete;

    // The signed-in user, whose folders hold the pictures; makes them.
    void SetUser(std::uint32_t uid, HWND hostWindow);
    void PrepareFolders();
    // The picture server that uploads go to and the only one downloads are taken from.
    void SetServer(const char* address, std::uint32_t port);
    // How long a connect and a silent connection may take, and the wait before asking again for a picture
    // the server had no bytes of, in ms.
    void SetTimeouts(int connectMs, int idleMs, int emptyRetryMs = kEmptyRetryMs);

    // The sender value is kept for the callback's sake only; flag is the group code.
    void PutPicture(std::uint32_t sender, std::uint32_t majorid, std::uint32_t minorid, const char* path,
                    const char* flag, PutDoneCallback callback, void* context);
    void GetPicture(std::uint32_t sender, std::uint32_t majorid, std::uint32_t minorid, const char* name,
                    const char* server, std::uint32_t port, int index, int callerValue, GetDoneCallback callback,
                    void* context, ClusterMessageRecord* message);
    // Stops every transfer and waits for their threads; later transfers are not started.
    void Shutdown();

    const std::string& ImageFolder() const { return m_imageFolder; }
    const std::string& ScreenFolder() const { return m_screenFolder; }
    const std::string& ReceivingPicturePath() const { return m_receivingPath; }
    const std::string& ErrorPicturePath() const { return m_errorPath; }
    std::uint32_t Uid() const { return m_uid; }

    // A message goes out before its pictures' uploads end, so a receiver may ask before the server has a
    // picture: an empty answer is asked again this often before the download counts as failed.
    static constexpr int kEmptyRetries = 3;
    static constexpr int kEmptyRetryMs = 1000;

    // What every transfer copies at its start.
    struct Settings {
        std::string server;
        std::uint32_t port = 0;
        std::string imageFolder;
        int connectMs = 10000;
        int idleMs = 30000;
        int emptyRetryMs = kEmptyRetryMs;
    };

private:
    void Start(std::function<void()> work);

    std::uint32_t m_uid = 0;
    HWND m_hostWindow = 0;
    std::string m_imageFolder;
    std::string m_screenFolder;
    std::string m_receivingPath;
    std::string m_errorPath;
    std::mutex m_mutex;
    Settings m_settings;
    std::atomic<bool> m_stop{false};
    struct Transfer {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Transfer> m_transfers;
};

// The group code that names a group to the picture server: majorid, then minorid with two digits at least.
std::string PictureGroupCode(std::uint32_t majorid, std::uint32_t minorid);
