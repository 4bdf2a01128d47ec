#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// A blocking TCP client with a receive thread that hands every received chunk to a data callback and
// reports the end of the connection to a close callback. Used by the relayed file transfers and the
// relayed audio and video. Sends may come from any thread; callbacks run on the receive thread.

enum TcpClientState {
    TCP_CLIENT_ERROR = -1,
    TCP_CLIENT_NONE = 0,
    TCP_CLIENT_CREATED = 1,
    TCP_CLIENT_CONNECTED = 2,
    TCP_CLIENT_CONNECT_FAILED = 3,
    TCP_CLIENT_CLOSED = 4,
};

using TcpClientDataCallback = std::function<void(const char* bytes, int length)>;
using TcpClientCloseCallback = std::function<void()>;

struct TcpClientSocket {
    static constexpr int kReceiveSize = 10241;
    static constexpr int kMaxHostLength = 255;
    // A connect that neither succeeds nor fails in this time counts as failed.
    static constexpr int kConnectTimeoutMs = 10000;

    TcpClientSocket() = default;
    // Closes the socket and joins the receive thread; never destroy the record from its own callbacks.
    ~TcpClientSocket();
    TcpClientSocket(const TcpClientSocket&) = delete;
    TcpClientSocket& operator=(const TcpClientSocket&) = delete;

    std::atomic<int> fd{ -1 };
    std::string host;
    int port = 0;
    int family = 0;
    int type = 0;
    int protocol = 0;
    std::atomic<int> state{ TCP_CLIENT_NONE };
    std::atomic<int> errorCode{ 0 };
    std::atomic<bool> threadStarted{ false };
    std::atomic<bool> threadRunning{ false };

    // Guards the callbacks: a callback in progress finishes before a clearing call returns.
    std::recursive_mutex callbackLock;
    TcpClientDataCallback onData;
    TcpClientCloseCallback onClose;
    std::thread receiver;
};

int TcpClientInit(TcpClientSocket* record, int family, int type, int protocol);
// Resolves host (a name is rewritten as dotted text), connects and, when asked, starts the receive thread.
int TcpClientConnect(TcpClientSocket* record, const char* host, int port, int startThread);
int TcpClientStartReceiveThread(TcpClientSocket* record);
// One send call: the bytes the socket took, or -1.
int TcpClientSend(TcpClientSocket* record, const char* bytes, int length);
// Sends until every byte is out: length, or -1 when the socket failed first.
int TcpClientSendAll(TcpClientSocket* record, const char* bytes, int length);
int TcpClientSetOption(TcpClientSocket* record, int level, int name, const void* value, int length);
void TcpClientSetCloseCallback(TcpClientSocket* record, TcpClientCloseCallback callback);
void TcpClientSetDataCallback(TcpClientSocket* record, TcpClientDataCallback callback);
// State 4 and the connection shut down, which ends the receive thread through its error path. Called
// from another thread it also joins the receive thread; called from the receive thread it does not.
int TcpClientClose(TcpClientSocket* record);
