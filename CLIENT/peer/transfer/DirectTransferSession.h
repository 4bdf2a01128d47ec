#pragma once

#include "TcpClientSocket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct DirectTransferRecord;

// One file moved through the TCP file relay: both sides connect to the relay and open with a "PUT" or
// "GET" header naming both uids and the pairing text; the relay then carries the PUT side's bytes to the
// GET side. The two sides coordinate through relayed "dtrans" control messages. Progress is polled with
// the getters and reported through the state callback, on whichever thread reaches the state.

enum DirectTransferStateCode {
    DTS_CREATED = 0,
    DTS_AT_RELAY = 1, // as a callback code of the sending side: the file to send could not be opened
    DTS_NO_RELAY = 2,
    DTS_CLOSED = 3,
    DTS_SENDING = 4,
    DTS_SENT = 5,
    DTS_RECEIVING = 6,
    DTS_RECEIVED = 7, // as a callback code on the sending side also: reading the file failed
    DTS_PEER_LATE = 8,
    DTS_CANCELLED = 9,
    DTS_CONTROL_UNSENT = 20,
    DTS_REFUSED = 23,
    DTS_PEER_NO_RELAY = 25,
    DTS_RELAY_SEND_FAILED = 26,
    DTS_WRITE_FAILED = 27, // receiving side: the file could not be made or written here (the reason is kept)
    DTS_PEER_FAILED = 28, // sending side: the receiver could not keep the file
};

enum DirectTransferDirection { DTS_DIRECTION_SEND = 1, DTS_DIRECTION_RECV = 2 };
// The error field: the peer sent more than the announced length (the file holds exactly that length).
constexpr int DTS_ERROR_SURPLUS = 1;

// One relayed "dtrans" control message as a session sends it.
struct DirectTransferMessage {
    std::uint32_t own = 0;
    std::uint32_t peer = 0;
    std::string kind;   // "utf", "gfs" or "cht": the first three characters of the tid
    std::string subcmd; // "PUT", "GET" or "cancel"
    std::string step;   // "handshake", "connect", "result" or empty
    std::string result;
    std::string random;
    std::int32_t beginpos = 0;
    std::int32_t filesn = 0;
    std::uint32_t length = 0;
    std::int32_t type = 0;
    std::string ip;
    std::int32_t port = 0;
};

// Sends one control message: non-zero when it went out.
using DirectTransferSender = std::function<int(const DirectTransferMessage&)>;
// The program's sender: the "dtrans" requests on the main server connection.
int SendDirectTransferMessage(const DirectTransferMessage& message);

using DirectTransferStateCallback = std::function<void(int state, void* argument)>;

struct DirectTransferSession {
    static constexpr int kWriteBufferSize = 10241;
    static constexpr int kReadSize = 3072;
    static constexpr int kMaxRenames = 19;
    static constexpr std::uint32_t kSendWaitMs = 5000;
    static constexpr std::uint32_t kRecvWaitMs = 8000;
    // How long the sender waits for the receiver's word on the whole file before it counts it sent.
    static constexpr std::uint32_t kResultWaitMs = 30000;

    DirectTransferSession() = default;
    // Closes and joins every thread of the session; never run it from a session's own callback.
    ~DirectTransferSession();
    DirectTransferSession(const DirectTransferSession&) = delete;
    DirectTransferSession& operator=(const DirectTransferSession&) = delete;

    TcpClientSocket socket;
    std::uint32_t ownUid = 0;
    std::uint32_t peerUid = 0;
    std::string kind;
    std::string path;         // UTF-8; the receiving side's becomes the name it really created
    std::string originalPath; // what the renames start from
    std::string random;
    std::uint32_t length = 0;
    std::int32_t fileSn = 0;
    int direction = 0;
    std::string relayHost;
    int relayPort = 0;
    std::atomic<int> peerReady{ 1 };
    std::atomic<int> linkFlag{ 1 };
    std::atomic<std::uint32_t> bytesDone{ 0 };
    std::uint32_t resumeOffset = 0;
    std::atomic<int> rate{ 0 };
    std::uint32_t secondStart = 0;
    int secondBytes = 0;
    std::atomic<int> state{ DTS_CREATED };
    std::atomic<int> error{ 0 };

    DirectTransferSender sender = SendDirectTransferMessage;

    // Guards the file and the write buffer.
    std::mutex fileLock;
    int fd = -1;
    std::vector<char> writeBuffer;
    int writeFill = 0;
    // Why the file could not be made, written or read (UTF-8); empty while nothing failed.
    std::string failure;
    std::atomic<bool> openingSent{ false };

    // Guards the state callback: a clearing call returns only once a running callback has finished.
    std::recursive_mutex callbackLock;
    DirectTransferStateCallback callback;
    void* callbackArgument = nullptr;

    // Wakes the waits of the send and receive threads (peer ready, closing).
    std::mutex waitLock;
    std::condition_variable wake;
    std::atomic<bool> closing{ false };
    std::atomic<bool> sendRunning{ false };
    std::atomic<bool> recvRunning{ false };
    std::thread sendThread;
    std::thread recvThread;
};

// 0 when the kind is not three characters long or no socket could be made.
int DirectTransferInit(DirectTransferSession* session, std::uint32_t ownUid, std::uint32_t peerUid, const char* kind,
                       const char* path);
int DirectTransferMakeRandom(DirectTransferSession* session, std::string* out, std::uint32_t ownUid,
                             std::uint32_t peerUid);
void DirectTransferSetServer(DirectTransferSession* session, const char* host, int port);
// The pairing text made for the session, kept with the relay that both sides meet at.
void DirectTransferSetRandom(DirectTransferSession* session, const std::string& random, const char* host, int port);
void DirectTransferSetStateCallback(DirectTransferSession* session, DirectTransferStateCallback callback,
                                    void* argument);
void DirectTransferSetFile(DirectTransferSession* session, const char* path, std::uint32_t length,
                           std::uint32_t resumeOffset, int direction);
void DirectTransferSetResumeOffset(DirectTransferSession* session, std::uint32_t offset);
void DirectTransferSetFileSn(DirectTransferSession* session, std::int32_t serial);
// Replaces how control messages go out (the program's main connection by default).
void DirectTransferSetSender(DirectTransferSession* session, DirectTransferSender sender);

int DirectTransferGetState(const DirectTransferSession* session);
int DirectTransferGetSpeed(const DirectTransferSession* session);
std::uint32_t DirectTransferGetBytesDone(const DirectTransferSession* session);
std::uint32_t DirectTransferGetFileLength(const DirectTransferSession* session);
std::string DirectTransferGetPath(const DirectTransferSession* session);
std::uint32_t DirectTransferGetResumeOffset(const DirectTransferSession* session);
int DirectTransferGetError(const DirectTransferSession* session);
// Why the file could not be made, written or read here (UTF-8), or empty.
std::string DirectTransferGetFailure(DirectTransferSession* session);
// Copies the pairing text and returns its length.
int DirectTransferGetRandom(const DirectTransferSession* session, std::string* out);

int DirectTransferRequest(DirectTransferSession* session);
int DirectTransferCancel(DirectTransferSession* session);
// A relayed "dtrans" record for this session: 1 handled, 0 refused.
int DirectTransferOnControl(DirectTransferSession* session, const DirectTransferRecord& record);
// Flushes and closes the file, clears the socket's callbacks, closes the socket; state 3. The caller
// still owns the session.
void DirectTransferClose(DirectTransferSession* session);
// Closes the session and frees it once its threads have ended, without blocking the caller.
void DirectTransferDelayedDelete(std::unique_ptr<DirectTransferSession> session);
