#pragma once

#include "TcpClientSocket.h"
#include "WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct DirectTransferRecord;

// Audio and video through the TCP relay when two users cannot reach each other directly. The calling
// side connects to the relay with a "PUT" opening and tells the peer (an "avtcp" message through the
// server) the relay's address and a session id; the peer connects with a "GET" opening carrying the same
// id. Each side then writes small framed audio and video packets and receives the other side's.

// To the owner window, sent synchronously; wParam one of the codes below.
constexpr UINT WM_AVTCP_NOTIFY = 3225;
enum AvTcpNotifyCode {
    AVTCP_SEND_TO_SERVER = 1, // lParam: a complete "SWH" message text to send to the server
    AVTCP_CONNECT_FAILED = 2, // lParam: the peer uid
    AVTCP_ANNOUNCED = 3,
    AVTCP_PEER_REFUSED = 4,
    AVTCP_PATH_COMPLETE = 5,
};

// Relayed media frame: length including this header (LE 16), 1, kind (1 audio, 2 video), data.
constexpr int AVTCP_FRAME_HEADER = 4;
constexpr int AVTCP_MAX_SEND_DATA = 1020;
constexpr int AVTCP_MAX_RECEIVE_DATA = 1024;
constexpr int AVTCP_KIND_AUDIO = 1;
constexpr int AVTCP_KIND_VIDEO = 2;

// Called on the relay connection's receive thread; they must not wait for the thread that clears them.
using AvTcpFrameCallback = std::function<void(const char* data, int length, std::uint32_t peer, void* argument)>;
using AvTcpStateCallback = std::function<void(std::uint32_t peer, void* argument)>;

struct TcpSwhAvSession {
    static constexpr int kReassemblySize = 20480;

    TcpSwhAvSession() = default;
    ~TcpSwhAvSession();
    TcpSwhAvSession(const TcpSwhAvSession&) = delete;
    TcpSwhAvSession& operator=(const TcpSwhAvSession&) = delete;

    std::uint32_t ownUid = 0;
    std::uint32_t peerUid = 0;
    HWND owner = 0;
    TcpClientSocket socket;

    std::recursive_mutex callbackLock;
    AvTcpFrameCallback audio;
    void* audioArgument = nullptr;
    AvTcpFrameCallback video;
    void* videoArgument = nullptr;
    AvTcpStateCallback onState;
    void* stateArgument = nullptr;

    std::string sessionId;
    // Received bytes not yet taken as frames, and how much of an over-long frame is still to be skipped.
    std::vector<char> reassembly;
    int unread = 0;
    int skip = 0;

    // One frame goes out whole before the next starts (audio and video come from different threads).
    std::mutex sendLock;

    std::atomic<int> connState{ 0 }; // 0 none, 1 connected, 2 failed or closed
    std::atomic<int> reason{ 0 };    // 1 connect failed, 2 connection lost
    std::atomic<bool> ready{ false };
    std::atomic<bool> busy{ false };
    std::atomic<bool> closing{ false };
    std::string relayHost;
    int relayPort = 0;
    std::thread connectThread;
};

class CTcpSwhAv {
public:
    CTcpSwhAv() = default;
    // Closes every session; their threads are joined off the caller's thread.
    ~CTcpSwhAv();
    CTcpSwhAv(const CTcpSwhAv&) = delete;
    CTcpSwhAv& operator=(const CTcpSwhAv&) = delete;

    void SetOwner(std::uint32_t ownUid, HWND owner);
    void SetRelayServer(const char* host, int port);

    // 0 started or already present.
    int OpenSession(std::uint32_t peer);
    void CloseSession(std::uint32_t peer);
    // Closes every session (the user signed out); the relay takes new ones afterwards.
    void CloseAllSessions();
    // 1, or 0 when the peer has no session.
    int SetAudioCallback(std::uint32_t peer, AvTcpFrameCallback callback, void* argument);
    int SetVideoCallback(std::uint32_t peer, AvTcpFrameCallback callback, void* argument);
    int SetStateCallback(std::uint32_t peer, AvTcpStateCallback callback, void* argument);
    // Bytes the socket took, 0 when the session is not ready (or the data is too long), -1 without session.
    int SendAudio(std::uint32_t peer, const char* data, int length);
    int SendVideo(std::uint32_t peer, const char* data, int length);
    // A relayed "avtcp" message: 1 handled, 0 refused.
    int OnRelayCommand(const DirectTransferRecord& record);

    std::size_t SessionCount() const;

private:
    std::shared_ptr<TcpSwhAvSession> Find(std::uint32_t peer) const;
    std::shared_ptr<TcpSwhAvSession> MakeSession(std::uint32_t peer);
    int SendFrame(std::uint32_t peer, int kind, const char* data, int length);
    int OnPut(const DirectTransferRecord& record);
    bool IsAnnouncedRelay(const char* host, int port) const;
    int OnGet(const DirectTransferRecord& record);

    mutable std::mutex m_lock;
    std::uint32_t m_ownUid = 0;
    HWND m_owner = 0;
    std::string m_relayHost;
    int m_relayPort = 0;
    std::vector<std::shared_ptr<TcpSwhAvSession>> m_sessions;
};
