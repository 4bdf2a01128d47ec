/*
 * Carries audio and video between two users over one TCP connection per peer to a relay.
 * OpenSession starts the calling side on a thread that connects, sends a PUT opening and has the
 * owner window pass the relay address and session id to the peer; OnPut starts the answering side,
 * which connects there and opens with GET. After that SendFrame writes frames, and OnRelayData
 * cuts the incoming stream back into frames for the callbacks. m_lock guards the session list and
 * the settings, which must be in place before a session starts because sessions work on copies.
 * Closing hands a session to the reaper, which joins its threads.
 */
#include "CTcpSwhAv.h"

#include "NtFileBuilders.h"
#include "PairingText.h"
#include "RelayControlBuilders.h"
#include "ServerEvents.h"
#include "TransferReaper.h"
#include "TransferTrace.h"
#include "WindowTable.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace {

using Session = TcpSwhAvSession;
using SessionPtr = std::shared_ptr<TcpSwhAvSession>;

constexpr int kSocketBuffer = 131071;
constexpr int kMaxRelayHost = 131;
// The relay's stand-in length for a media stream, which has none.
constexpr int kMediaLength = 100;

// SendMessage returns only after the owner has handled the message, so the connect thread can be
// waiting for the owner's thread here. That is why the owner's thread must not join a connect
// thread.
void Notify(const Session& s, int code)
{
    SendMessage(s.owner, WM_AVTCP_NOTIFY, static_cast<WPARAM>(code), static_cast<LPARAM>(s.peerUid));
}

// Has the owner send an "avtcp" message to the server.
void SendCommand(const Session& s, const char* subcmd, const char* result, const char* ip, int port)
{
    // Two 32-bit ids take at most 10 digits each, so with the underscore and the terminator 22
    // bytes are enough; 1001 and 2002 give "1001_2002".
    char tid[32];
    std::snprintf(tid, sizeof tid, "%lu_%lu", static_cast<unsigned long>(s.ownUid),
                  static_cast<unsigned long>(s.peerUid));
    char text[2048];
    if (!BuildAvTcpCommand(tid, s.ownUid, s.peerUid, subcmd, result, s.sessionId.c_str(), ip, port, text,
                           sizeof text)) {
        AvRelayTrace(TRANSFER_TRACE_FAILURE, "avtcp 命令生成失败,subcmd = [%s].", subcmd);
        return;
    }
    // The text lives on this stack frame. The pointer holds only while SendMessage waits, so the
    // owner has to copy what it wants to keep.
    SendMessage(s.owner, WM_AVTCP_NOTIFY, AVTCP_SEND_TO_SERVER, reinterpret_cast<LPARAM>(text));
}

std::string MakeSessionId(std::uint32_t own, std::uint32_t peer)
{
    std::string id = PairingPrefix(own, peer) + "av";
    AppendRandomLetters(id, 30);
    return id;
}

// connState goes first: MarkReady reads it after setting ready, so one of the two clears ready.
void EndSession(Session& s)
{
    s.connState = 2;
    s.ready = false;
    s.reason = 2;
    // The state is stored before the callback runs, so a callback that tries to send already finds
    // the session not ready.
    std::lock_guard<std::recursive_mutex> lock(s.callbackLock);
    if (s.onState)
        s.onState(s.peerUid, s.stateArgument);
}

// The connection may have ended while the owner was being told; an ended session stays not ready.
void MarkReady(Session& s)
{
    s.ready = true;
    if (s.connState != 1)
        s.ready = false;
}

// Any kind but audio goes to the video callback; TakeFrames lets only the two known kinds through.
// The data points into the reassembly buffer and is good only during the call.
void Deliver(Session& s, int kind, const char* data, int length)
{
    // Held through the call, so a Retire on another thread, which clears the callbacks under the
    // same lock, waits for a running one to end.
    std::lock_guard<std::recursive_mutex> lock(s.callbackLock);
    const AvTcpFrameCallback& callback = kind == AVTCP_KIND_AUDIO ? s.audio : s.video;
    void* argument = kind == AVTCP_KIND_AUDIO ? s.audioArgument : s.videoArgument;
    if (callback)
        callback(data, length, s.peerUid, argument);
}

// Takes every whole frame out of the reassembly buffer; false when the stream cannot be framed.
bool TakeFrames(Session& s)
{
    // Offset of the first byte not yet consumed; the buffer is moved down once, after the loop,
    // and not after each frame.
    int at = 0;
    while (s.unread - at >= AVTCP_FRAME_HEADER) {
        const auto* b = reinterpret_cast<const unsigned char*>(s.reassembly.data() + at);
        // Low byte first: the bytes 04 01 give 4 + 256 = 260, a header of 4 and 256 bytes of data.
        // The third byte is not checked.
        const int frameLength = b[0] | (b[1] << 8);
        const int kind = b[3];
        // A length below the header size gives no usable place for the next frame, and a length of
        // 0 would keep this loop on the same bytes for good.
        if (frameLength < AVTCP_FRAME_HEADER) {
            AvRelayTrace(TRANSFER_TRACE_FAILURE, "出现在严重错误，帧长度错误,len=[%d].", frameLength);
            return false;
        }
        const int dataLength = frameLength - AVTCP_FRAME_HEADER;
        if (dataLength > AVTCP_MAX_RECEIVE_DATA) {
            AvRelayTrace(3, kind == AVTCP_KIND_AUDIO ? "出现在严重错误，音频包太长,len=[%d]." : "出现在严重错误，视频包太长,len=[%d].",
                         dataLength);
            // An over-long frame is dropped without waiting for its end. With a frame length of
            // 3000 and 1200 bytes buffered, the 1200 are consumed and skip becomes 1800, which
            // OnRelayData takes off the bytes that follow.
            const int available = s.unread - at;
            s.skip = frameLength > available ? frameLength - available : 0;
            at += frameLength > available ? available : frameLength;
            continue;
        }
        // The frame is not complete yet; its first part stays in the buffer until more bytes
        // arrive.
        if (s.unread - at < frameLength)
            break;
        if (kind == AVTCP_KIND_AUDIO || kind == AVTCP_KIND_VIDEO)
            Deliver(s, kind, s.reassembly.data() + at + AVTCP_FRAME_HEADER, dataLength);
        else
            AvRelayTrace(TRANSFER_TRACE_FAILURE, "数据类型错误，type = [%d].", kind);
        // A frame of unknown kind is stepped over as well, since its length is still good for
        // finding the next one.
        at += frameLength;
    }
    // The ranges may overlap, hence memmove. What stays is less than one accepted frame, at most
    // 1027 bytes, so OnRelayData finds room in the buffer on its next pass.
    std::memmove(s.reassembly.data(), s.reassembly.data() + at, static_cast<std::size_t>(s.unread - at));
    s.unread -= at;
    return true;
}

// Takes reads of any size: a frame may be spread over several calls, and one call may hold many
// frames. unread and skip carry the state from call to call.
void OnRelayData(Session& s, const char* bytes, int length)
{
    // The rest of an over-long frame begun in an earlier read. With skip at 1800 and a read of
    // 500, all 500 are dropped and 1300 remain.
    if (s.skip > 0) {
        const int skipped = length < s.skip ? length : s.skip;
        s.skip -= skipped;
        bytes += skipped;
        length -= skipped;
    }
    while (length > 0) {
        const int room = Session::kReassemblySize - s.unread;
        const int take = length < room ? length : room;
        std::memcpy(s.reassembly.data() + s.unread, bytes, static_cast<std::size_t>(take));
        s.unread += take;
        bytes += take;
        length -= take;
        // Without a known frame boundary the rest of the read is useless, so the connection is
        // given up and the state callback told.
        if (!TakeFrames(s)) {
            TcpClientClose(&s.socket);
            EndSession(s);
            return;
        }
        // TakeFrames may have set skip just now, while this read still holds bytes that did not
        // fit the buffer; they belong to the dropped frame first.
        if (s.skip > 0 && length > 0) {
            const int skipped = length < s.skip ? length : s.skip;
            s.skip -= skipped;
            bytes += skipped;
            length -= skipped;
        }
    }
}

void OnRelayClosed(Session& s)
{
    AvRelayTrace(TRANSFER_TRACE_FAILURE, "网络已经中断.");
    EndSession(s);
}

bool ConnectRelay(Session& s, const std::string& host, int port)
{
    // Both callbacks are set before the connect, so bytes that come at once find their handler.
    // They hold a plain reference to the session, which therefore has to outlive the receive
    // thread; StopSessionThreads sees to that.
    TcpClientSetDataCallback(&s.socket, [&s](const char* bytes, int length) { OnRelayData(s, bytes, length); });
    TcpClientSetCloseCallback(&s.socket, [&s] { OnRelayClosed(s); });
    // closing is tested first, so a session retired before its thread got this far does not
    // connect at all.
    if (s.closing || !TcpClientInit(&s.socket, AF_INET, SOCK_STREAM, 0)
        || !TcpClientConnect(&s.socket, host.c_str(), port, 1)) {
        s.connState = 2;
        s.reason = 1;
        return false;
    }
    TcpClientSetOption(&s.socket, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    TcpClientSetOption(&s.socket, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
    s.connState = 1;
    return true;
}

// The opening has to be the first thing on the connection. SendFrame cannot get ahead of it,
// because ready is set only after this has returned true, which takes every byte of the framed
// header being sent.
bool SendOpening(Session& s, const char* command, const std::string& id)
{
    char own[16];
    char peer[16];
    std::snprintf(own, sizeof own, "%lu", static_cast<unsigned long>(s.ownUid));
    std::snprintf(peer, sizeof peer, "%lu", static_cast<unsigned long>(s.peerUid));
    char header[512];
    char framed[600];
    if (!BuildTransferHeader(command, "", "", own, peer, kMediaLength, id.c_str(), header, sizeof header))
        return false;
    const int total = FrameTransferHeader(header, framed, sizeof framed);
    return total > 0 && TcpClientSendAll(&s.socket, framed, total) == total;
}

// Runs on connectThread with a plain pointer; the session stays alive because its destructor joins
// this thread. The host comes by value, so a later SetRelayServer does not touch it.
void CallingThread(Session* s, std::string host, int port)
{
    s->sessionId = MakeSessionId(s->ownUid, s->peerUid);
    if (!ConnectRelay(*s, host, port) || !SendOpening(*s, "PUT", s->sessionId)) {
        // ConnectRelay sets these itself when it fails, but a failed opening leaves connState at
        // 1, so they are set for both cases.
        s->connState = 2;
        s->reason = 1;
        Notify(*s, AVTCP_CONNECT_FAILED);
        SendCommand(*s, "PUT", "no", nullptr, 0);
        s->busy = false;
        return;
    }
    SendCommand(*s, "PUT", "yes", host.c_str(), port);
    MarkReady(*s);
    Notify(*s, AVTCP_ANNOUNCED);
    s->busy = false;
}

// The session id and the relay address were stored by OnPut before this thread started, so they
// are read without a lock.
void AnsweringThread(Session* s)
{
    AvRelayTrace(TRANSFER_TRACE_PROGRESS, "GET 进入到线程,ip=[%s],port=[%d].", s->relayHost.c_str(), s->relayPort);
    if (!ConnectRelay(*s, s->relayHost, s->relayPort) || !SendOpening(*s, "GET", s->sessionId)) {
        s->connState = 2;
        s->reason = 1;
        Notify(*s, AVTCP_CONNECT_FAILED);
        SendCommand(*s, "GET", "no", nullptr, 0);
        s->busy = false;
        return;
    }
    // No address goes back with the answer: the peer chose the relay and is already connected to
    // it.
    SendCommand(*s, "GET", "yes", nullptr, 0);
    MarkReady(*s);
    Notify(*s, AVTCP_PATH_COMPLETE);
    s->busy = false;
}

// Joins the connect thread and the receive thread; on the reaper, so that whichever thread drops the last
// reference has nothing left to wait for.
void StopSessionThreads(Session& s)
{
    // Set before the close, so a connect thread that has not reached its check yet gives up. The
    // reaper's job runs this function and the destructor runs it again; the second time
    // connectThread is no longer joinable.
    s.closing = true;
    TcpClientClose(&s.socket);
    if (s.connectThread.joinable())
        s.connectThread.join();
    // A connect that finished after the first close left a receive thread: it ends before the members go.
    TcpClientSetDataCallback(&s.socket, {});
    TcpClientSetCloseCallback(&s.socket, {});
    TcpClientClose(&s.socket);
}

// The caller has already taken the session off the list, so Find no longer returns it. A sender
// that found it earlier may still hold a reference and sees ready turn false.
void Retire(SessionPtr s)
{
    {
        std::lock_guard<std::recursive_mutex> lock(s->callbackLock);
        s->audio = {};
        s->video = {};
        s->onState = {};
    }
    s->ready = false;
    s->closing = true;
    TcpClientSetDataCallback(&s->socket, {});
    TcpClientSetCloseCallback(&s->socket, {});
    TcpClientClose(&s->socket);
    // The job takes the only reference: a copy left here could be the last one, and its release on the
    // caller's thread would wait for a connect thread that may be waiting for the caller.
    ReapLater([s = std::move(s)]() mutable {
        StopSessionThreads(*s);
        s.reset();
    });
}

} // namespace

TcpSwhAvSession::~TcpSwhAvSession()
{
    // The reaper has usually stopped the threads by now, even if a caller of Find held the last
    // reference. A std::thread destroyed while joinable would end the program.
    StopSessionThreads(*this);
}

CTcpSwhAv::~CTcpSwhAv()
{
    CloseAllSessions();
}

void CTcpSwhAv::CloseAllSessions()
{
    std::vector<SessionPtr> sessions;
    {
        // The list is emptied under m_lock but retired outside it. Retire waits for callbackLock,
        // and a callback holding that lock may call a method here that needs m_lock, so holding
        // both would deadlock.
        std::lock_guard<std::mutex> lock(m_lock);
        sessions.swap(m_sessions);
    }
    for (SessionPtr& s : sessions)
        Retire(std::move(s));
}

void CTcpSwhAv::SetOwner(std::uint32_t ownUid, HWND owner)
{
    // Applies to sessions made from now on; existing ones keep the values MakeSession copied.
    std::lock_guard<std::mutex> lock(m_lock);
    m_ownUid = ownUid;
    m_owner = owner;
}

void CTcpSwhAv::SetRelayServer(const char* host, int port)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A null host is stored as empty, and IsAnnouncedRelay then refuses every address.
    m_relayHost = host ? std::string(host).substr(0, kMaxRelayHost) : std::string();
    m_relayPort = port;
}

std::size_t CTcpSwhAv::SessionCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sessions.size();
}

// Returns a counted reference, so the session stays valid for the caller even if another thread
// closes it meanwhile.
SessionPtr CTcpSwhAv::Find(std::uint32_t peer) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const SessionPtr& s : m_sessions) {
        if (s->peerUid == peer)
            return s;
    }
    return nullptr;
}

// A new session for peer, listed; null when one exists already. m_lock is not held.
SessionPtr CTcpSwhAv::MakeSession(std::uint32_t peer)
{
    auto s = std::make_shared<TcpSwhAvSession>();
    s->peerUid = peer;
    s->reassembly.assign(TcpSwhAvSession::kReassemblySize, '\0');
    // The search and the insertion share one lock, so two threads cannot both add a session for
    // the same peer.
    std::lock_guard<std::mutex> lock(m_lock);
    for (const SessionPtr& existing : m_sessions) {
        if (existing->peerUid == peer)
            return nullptr;
    }
    s->ownUid = m_ownUid;
    s->owner = m_owner;
    m_sessions.push_back(s);
    return s;
}

// Returns before the connection is made; success or failure reaches the owner through
// WM_AVTCP_NOTIFY. The session is already listed by then, so callbacks can be set right after the
// call.
int CTcpSwhAv::OpenSession(std::uint32_t peer)
{
    const SessionPtr s = MakeSession(peer);
    if (!s)
        return 0;
    std::string host;
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        host = m_relayHost;
        port = m_relayPort;
    }
    // Set before the thread exists, because the thread clears it and could otherwise finish first
    // and have it set again.
    s->busy = true;
    s->connectThread = std::thread(CallingThread, s.get(), host, port);
    return 0;
}

void CTcpSwhAv::CloseSession(std::uint32_t peer)
{
    SessionPtr found;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            if ((*it)->peerUid == peer) {
                // Moved out before the erase, so the session outlives its list entry and is
                // retired after m_lock is released.
                found = std::move(*it);
                m_sessions.erase(it);
                break;
            }
        }
    }
    if (found)
        Retire(std::move(found));
}

int CTcpSwhAv::SetAudioCallback(std::uint32_t peer, AvTcpFrameCallback callback, void* argument)
{
    const SessionPtr s = Find(peer);
    if (!s)
        return 0;
    // Deliver reads the callback and its argument under the same lock, so it cannot pair a new
    // callback with an old argument. An empty callback turns delivery off.
    std::lock_guard<std::recursive_mutex> lock(s->callbackLock);
    s->audio = std::move(callback);
    s->audioArgument = argument;
    return 1;
}

int CTcpSwhAv::SetVideoCallback(std::uint32_t peer, AvTcpFrameCallback callback, void* argument)
{
    const SessionPtr s = Find(peer);
    if (!s)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(s->callbackLock);
    s->video = std::move(callback);
    s->videoArgument = argument;
    return 1;
}

// Called when an established connection is lost or its stream cannot be framed. A failed connect
// is told to the owner by AVTCP_CONNECT_FAILED instead.
int CTcpSwhAv::SetStateCallback(std::uint32_t peer, AvTcpStateCallback callback, void* argument)
{
    const SessionPtr s = Find(peer);
    if (!s)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(s->callbackLock);
    s->onState = std::move(callback);
    s->stateArgument = argument;
    return 1;
}

int CTcpSwhAv::SendAudio(std::uint32_t peer, const char* data, int length)
{
    return SendFrame(peer, AVTCP_KIND_AUDIO, data, length);
}

int CTcpSwhAv::SendVideo(std::uint32_t peer, const char* data, int length)
{
    return SendFrame(peer, AVTCP_KIND_VIDEO, data, length);
}

int CTcpSwhAv::SendFrame(std::uint32_t peer, int kind, const char* data, int length)
{
    const SessionPtr s = Find(peer);
    if (!s)
        return -1;
    if (!s->ready || length < 0 || length > AVTCP_MAX_SEND_DATA)
        return 0;
    char frame[AVTCP_FRAME_HEADER + AVTCP_MAX_SEND_DATA];
    // The length field counts the header too: 1020 bytes of data give 1024, sent as the bytes 00
    // 04.
    const int total = length + AVTCP_FRAME_HEADER;
    frame[0] = static_cast<char>(total & 0xFF);
    frame[1] = static_cast<char>((total >> 8) & 0xFF);
    frame[2] = 1;
    frame[3] = static_cast<char>(kind);
    std::memcpy(frame + AVTCP_FRAME_HEADER, data, static_cast<std::size_t>(length));
    // The frame is built before the lock is taken, so audio and video wait for each other only
    // during the send itself.
    std::lock_guard<std::mutex> lock(s->sendLock);
    const int sent = TcpClientSendAll(&s->socket, frame, total);
    if (sent < 0)
        AvRelayTrace(TRANSFER_TRACE_FAILURE, kind == AVTCP_KIND_AUDIO ? "音频数据没有发送完成,len = [%d]." : "视频数据没有发送完成,len = [%d].",
                     total);
    return sent;
}

// PUT comes from a peer that is calling and makes a session here; GET is the answer to this side's
// own PUT and needs an existing one.
int CTcpSwhAv::OnRelayCommand(const DirectTransferRecord& record)
{
    if (std::strcmp(record.subcmd, "PUT") == 0)
        return OnPut(record);
    if (std::strcmp(record.subcmd, "GET") == 0)
        return OnGet(record);
    AvRelayTrace(TRANSFER_TRACE_FAILURE, "命令协议错误，PUT or GET");
    return 0;
}

int CTcpSwhAv::OnPut(const DirectTransferRecord& record)
{
    const bool yes = std::strcmp(record.result, "yes") == 0;
    if (!yes && std::strcmp(record.result, "no") != 0) {
        AvRelayTrace(TRANSFER_TRACE_FAILURE, "命令协议错误，yes or no");
        return 0;
    }
    // Only a "yes" has to carry a session id, an address and a port from 1 to 65535. The checks
    // come before MakeSession, so a refused message leaves no session behind.
    if (yes && (record.random[0] == '\0' || record.ip[0] == '\0' || record.port <= 0 || record.port > 65535)) {
        AvRelayTrace(TRANSFER_TRACE_FAILURE, "PUT 命令缺少中转地址或会话号");
        return 0;
    }
    if (yes && !IsAnnouncedRelay(record.ip, record.port)) {
        AvRelayTrace(TRANSFER_TRACE_FAILURE, "PUT 中转地址不是服务器指定的中转服务器,ip=[%s],port=[%d].", record.ip,
                     record.port);
        return 0;
    }
    // Also null when this side already has a call of its own open to that peer.
    const SessionPtr s = MakeSession(record.src);
    if (!s) {
        AvRelayTrace(TRANSFER_TRACE_FAILURE, "PUT 奇怪，此连接竟然已经存在了");
        return 0;
    }
    // No thread starts for a refusal; the session stays listed, not ready, until it is closed.
    if (!yes) {
        Notify(*s, AVTCP_PEER_REFUSED);
        return 1;
    }
    s->sessionId = record.random;
    s->relayHost = std::string(record.ip).substr(0, kMaxRelayHost);
    s->relayPort = record.port;
    s->busy = true;
    s->connectThread = std::thread(AnsweringThread, s.get());
    return 1;
}

// The peer's word alone never names where this side connects: only the relay the server announced.
bool CTcpSwhAv::IsAnnouncedRelay(const char* host, int port) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The host is compared as text, so a name and a numeric address of the same machine do not
    // match.
    return !m_relayHost.empty() && port == m_relayPort && m_relayHost == host;
}

// Only tells the owner. This side has been ready since its own PUT went out, and a "no" leaves the
// session open until it is closed.
int CTcpSwhAv::OnGet(const DirectTransferRecord& record)
{
    const SessionPtr s = Find(record.src);
    if (!s)
        return 0;
    if (std::strcmp(record.result, "no") == 0) {
        Notify(*s, AVTCP_PEER_REFUSED);
        return 1;
    }
    if (std::strcmp(record.result, "yes") == 0) {
        Notify(*s, AVTCP_PATH_COMPLETE);
        return 1;
    }
    AvRelayTrace(TRANSFER_TRACE_FAILURE, "GET 命令协议错误，yes or no");
    return 0;
}
