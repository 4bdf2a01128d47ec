/*
 * Drives one UDP connection from handshake to end. orbx_uvc_attach resolves the server, watches
 * the socket, sends CONNECT with a fresh random key and starts the connect timer; after that
 * onReadable and the timer handlers move the state. Under the registry lock, dispatch judges a
 * datagram, changes the state and returns a Call, whose user callback run makes afterwards. An
 * ACCEPT with the right key swaps the connect timer for the keep-alive and idle timers. Whatever
 * ends the connection goes through giveUp, which stops the timers and lets go of the socket.
 */
#include "orb_uvc.h"

#include "m2_sock.h"
#include "m2_time.h"
#include "orb_live.h"
#include "orb_sem.h"

#include <algorithm>
#include <cstring>

namespace {

// What a handler decided while it held the registry lock; run once the lock is released.
struct Call {
    enum Kind { None, Connected, Failed, Lost, Data, Raw } kind = None;
    orb_uvc_fn plain = nullptr;
    orb_uvc_data_fn data = nullptr;
    orb_uvc_raw_fn raw = nullptr;
    void* user = nullptr;
};

// Copies the function and its user pointer out of the record while the lock is held, since run
// works without it. At most one of the three functions gets set, so run makes at most one callback
// and reads nothing of the client after it.
Call callOf(orb_uvc* c, Call::Kind kind)
{
    Call call;
    call.kind = kind;
    switch (kind) {
    case Call::Connected:
        call.plain = c->connected;
        call.user = c->connected_user;
        break;
    case Call::Failed:
        call.plain = c->failed;
        call.user = c->failed_user;
        break;
    case Call::Lost:
        call.plain = c->lost;
        call.user = c->lost_user;
        break;
    case Call::Data:
        call.data = c->data;
        call.user = c->data_user;
        break;
    case Call::Raw:
        call.raw = c->raw;
        call.user = c->raw_user;
        break;
    case Call::None:
        break;
    }
    return call;
}

struct Received {
    const char* bytes;
    int length;
    const m2_peer_addr* peer;
};

void run(orb_uvc* c, const Call& call, const Received* in = nullptr)
{
    if (call.plain)
        call.plain(c, call.user);
    // A DATA datagram of just the two header bytes counts as a sign of life in dispatch but
    // reaches no callback; one of 7 bytes hands over 5.
    if (call.data && in && in->length > ORB_UV_HEADER)
        call.data(c, call.user, in->bytes + ORB_UV_HEADER, in->length - ORB_UV_HEADER);
    if (call.raw && in)
        call.raw(c, call.user, in->peer->ip_text, in->peer->port, in->bytes, in->length);
}

void deleteTimer(orb_box* loop, int32_t* id)
{
    if (*id > 0)
        orb_box_DeleteTimer(loop, *id);
    *id = 0;
}

void stopTimers(orb_uvc* c)
{
    deleteTimer(c->loop, &c->connect_timer);
    deleteTimer(c->loop, &c->keepalive_timer);
    deleteTimer(c->loop, &c->idle_timer);
}

// Leaves the state alone. A failure while CONNECTING therefore keeps that state and, with fd at
// -1, the record can be attached again; LOST and CLOSED rule that out.
void giveUp(orb_uvc* c)
{
    stopTimers(c);
    orbx_uv_give_up(c->loop, c->fd, c->own);
    c->fd = -1;
}

int sendToServer(orb_uvc* c, uint8_t type, uint8_t flag, const void* payload, int length, int copies)
{
    return orbx_uv_send(c->loop, c->fd, c->server_text, c->server_port, type, flag, payload, length, copies);
}

int sendKeyed(orb_uvc* c, uint8_t type, uint8_t flag)
{
    return sendToServer(c, type, flag, c->key, ORB_UV_KEY_LEN, ORB_UV_COPIES);
}

void onKeepAlive(void*, void* user, int, int);
void onIdle(void*, void* user, int, int);

Call accepted(orb_uvc* c)
{
    stopTimers(c);
    c->keepalive_timer = orb_box_NewLoopTimer(c->loop, ORB_UV_KEEPALIVE_MS, onKeepAlive, c);
    c->idle_timer = orb_box_NewLoopTimer(c->loop, ORB_UV_IDLE_MS, onIdle, c);
    // Checked before the state changes: without both timers the user hears of a failure and never
    // of a connection.
    if (c->keepalive_timer < 0 || c->idle_timer < 0) {
        giveUp(c);
        return callOf(c, Call::Failed);
    }
    c->sent = 0;
    c->received = 0;
    c->state = ORB_UVC_CONNECTED;
    sendKeyed(c, ORB_UV_CONFIRM, 0);
    return callOf(c, Call::Connected);
}

bool fromServer(const orb_uvc* c, const m2_peer_addr& peer)
{
    return peer.ip == c->server_ip && peer.port == c->server_port;
}

// Decides what one received datagram means for the connection.
Call dispatch(orb_uvc* c, const char* bytes, int length, const m2_peer_addr& peer)
{
    if (length < ORB_UV_HEADER || !fromServer(c, peer))
        return callOf(c, Call::Raw);
    auto type = static_cast<uint8_t>(bytes[0]);
    bool keyed = orbx_uv_has_key(bytes, length, c->key) != 0;
    switch (type) {
    case ORB_UV_ACCEPT:
        if (!keyed)
            return callOf(c, Call::Raw);
        // The server sends ACCEPT in five copies. The first one makes the connection, the later
        // ones find it CONNECTED and are dropped without a second callback.
        return c->state == ORB_UVC_CONNECTING ? accepted(c) : Call{};
    case ORB_UV_REFUSE:
        if (!keyed)
            return callOf(c, Call::Raw);
        if (c->state != ORB_UVC_CONNECTING)
            return {};
        giveUp(c);
        return callOf(c, Call::Failed);
    case ORB_UV_CLOSE:
        if (!keyed)
            return callOf(c, Call::Raw);
        if (c->state == ORB_UVC_CONNECTING) {
            giveUp(c);
            return callOf(c, Call::Failed);
        }
        if (c->state != ORB_UVC_CONNECTED)
            return {};
        c->state = ORB_UVC_CLOSED;
        giveUp(c);
        return callOf(c, Call::Lost);
    case ORB_UV_DATA:
        // DATA carries no key, so before the ACCEPT nothing ties it to this connection and it goes
        // to the raw callback; after the end it is dropped.
        if (c->state == ORB_UVC_CONNECTING)
            return callOf(c, Call::Raw);
        if (c->state != ORB_UVC_CONNECTED)
            return {};
        c->received = 1;
        return callOf(c, Call::Data);
    case ORB_UV_KEEPALIVE:
        if (length != ORB_UV_HEADER)
            return callOf(c, Call::Raw);
        c->received = 1;
        return {};
    default:
        return callOf(c, Call::Raw);
    }
}

void onReadable(void* user)
{
    auto c = static_cast<orb_uvc*>(user);
    if (!__orb_sem_lock(c))
        return;
    if (c->fd < 1) {
        __orb_sem_unlock(c);
        return;
    }
    // The bytes live on this stack, not in the record, so a callback may free the client.
    char buffer[ORB_UV_MAX_DATAGRAM + 1];
    m2_peer_addr peer{};
    int n = orbx_box_UdpRead(c->loop, c->fd, buffer, ORB_UV_MAX_DATAGRAM, &peer);
    if (n < 1) {
        __orb_sem_unlock(c);
        return;
    }
    // n is at most 10240 and the buffer is one byte longer, so the NUL fits behind the largest
    // datagram too.
    buffer[n] = '\0';
    Call call = dispatch(c, buffer, n, peer);
    orb_sem_call running(c);
    // The callback gets pointers into this stack frame and must copy what it wants to keep after
    // it returns.
    Received in{buffer, n, &peer};
    run(c, call, &in);
}

void onConnectTimeout(void*, void* user, int id, int)
{
    auto c = static_cast<orb_uvc*>(user);
    if (!__orb_sem_lock(c))
        return;
    // An ACCEPT handled just before has stopped this timer and set its id to 0; the check keeps
    // such a late tick from ending a standing connection.
    if (id != c->connect_timer || c->state != ORB_UVC_CONNECTING) {
        __orb_sem_unlock(c);
        return;
    }
    // Goes out before giveUp because it needs the socket. It tells a server whose ACCEPT got lost
    // that this client is gone.
    sendKeyed(c, ORB_UV_CLOSE, 0);
    giveUp(c);
    Call call = callOf(c, Call::Failed);
    orb_sem_call running(c);
    run(c, call);
}

void onKeepAlive(void*, void* user, int id, int)
{
    auto c = static_cast<orb_uvc*>(user);
    if (!__orb_sem_lock(c))
        return;
    if (id == c->keepalive_timer) {
        // A write since the last tick has already shown the server life. With a write at 2.5 s,
        // the tick at 4 s only clears the flag and the one at 6 s sends a keep-alive.
        if (!c->sent)
            sendToServer(c, ORB_UV_KEEPALIVE, 0, nullptr, 0, 1);
        c->sent = 0;
    }
    __orb_sem_unlock(c);
}

void onIdle(void*, void* user, int id, int)
{
    auto c = static_cast<orb_uvc*>(user);
    if (!__orb_sem_lock(c))
        return;
    Call call;
    if (id == c->idle_timer) {
        // A datagram at 1 s sets received, the tick at 10 s clears it and the tick at 20 s reports
        // the loss, so silence is noticed after 10 to 20 seconds.
        if (c->state != ORB_UVC_CONNECTING && !c->received) {
            giveUp(c);
            c->state = ORB_UVC_LOST;
            call = callOf(c, Call::Lost);
        }
        c->received = 0;
    }
    orb_sem_call running(c);
    run(c, call);
}

void closeLocked(orb_uvc* c)
{
    if (c->state == ORB_UVC_CONNECTED)
        sendKeyed(c, ORB_UV_CLOSE, 0);
    c->state = ORB_UVC_CLOSED;
    giveUp(c);
}

} // namespace

orb_uvc* orb_uvc_make()
{
    auto c = static_cast<orb_uvc*>(orb_live_malloc(sizeof(orb_uvc)));
    if (!c)
        return nullptr;
    std::memset(c, 0, sizeof *c);
    // Zeroing also leaves the state CONNECTING, which attach asks for along with an fd below 1.
    c->fd = -1;
    if (!__orb_sem_insert(c)) {
        orb_live_free(c);
        return nullptr;
    }
    return c;
}

int orb_uvc_attach(orb_box* loop, orb_uvc* c, const char* host, uint16_t port, orb_uvc_fn connected, void* cu,
                   orb_uvc_fn failed, void* fu, orb_uvc_data_fn data, void* du, orb_uvc_fn lost, void* lu)
{
    return orbx_uvc_attach(loop, c, 0, host, port, connected, cu, failed, fu, data, du, lost, lu, nullptr, nullptr);
}

int orbx_uvc_attach(orb_box* loop, orb_uvc* c, int fd, const char* host, uint16_t port, orb_uvc_fn connected, void* cu,
                    orb_uvc_fn failed, void* fu, orb_uvc_data_fn data, void* du, orb_uvc_fn lost, void* lu,
                    orb_uvc_raw_fn raw, void* ru)
{
    if (!__orb_sem_lock(c))
        return 0;
    // A second attach would leave the first socket and timers behind.
    bool ok = c->fd < 1 && c->state == ORB_UVC_CONNECTING && host && port != 0 &&
              m2_sock_GetHostFirstIP(host, c->server_text) && m2_sock_HostnameTo32bits(&c->server_ip, c->server_text);
    if (!ok) {
        __orb_sem_unlock(c);
        return 0;
    }
    c->loop = loop;
    c->server_port = port;
    c->connected = connected;
    c->connected_user = cu;
    c->failed = failed;
    c->failed_user = fu;
    c->data = data;
    c->data_user = du;
    c->lost = lost;
    c->lost_user = lu;
    c->raw = raw;
    c->raw_user = ru;
    m2_RandomStr(c->key, ORB_UV_KEY_LEN);
    c->own = fd < 1 ? 1 : 0;
    c->fd = fd < 1 ? orb_box_NewUdpClient(loop, host, port, nullptr, nullptr) : fd;
    if (c->own && c->fd > 0)
        m2_sock_set_nonblock(c->fd); // sends run under the registry lock and must never block
    const int sizes[] = {ORB_UV_SOCK_BUFFER};
    ok = c->fd > 0 && orbx_uv_watch(loop, c->fd, sizes, 1, onReadable, c);
    if (ok) {
        sendKeyed(c, ORB_UV_CONNECT, ORB_UV_FLAG_CONNECT);
        c->connect_timer = orb_box_NewOnceTimer(loop, ORB_UV_CONNECT_MS, onConnectTimeout, c);
        ok = c->connect_timer > 0;
    }
    // Whichever step failed, the caller learns of it from the 0 alone; the failed callback is not
    // made. A socket passed in by the caller is taken out of the loop but not closed.
    if (!ok)
        giveUp(c);
    __orb_sem_unlock(c);
    return ok ? 1 : 0;
}

int orb_uvc_write(orb_uvc* c, const void* bytes, int length)
{
    if (!__orb_sem_lock(c))
        return -1;
    int result = -1;
    if (bytes && length > 0) {
        // Of 20000 bytes the first 10238 go out and the rest is not queued, so the caller has to
        // split longer data.
        result = sendToServer(c, ORB_UV_DATA, 0, bytes, std::min(length, ORB_UV_MAX_PAYLOAD), 1);
        c->sent = 1;
    }
    __orb_sem_unlock(c);
    return result;
}

void orb_uvc_close(orb_uvc* c)
{
    if (!__orb_sem_lock(c))
        return;
    closeLocked(c);
    __orb_sem_unlock(c);
}

void orb_uvc_free(orb_uvc* c)
{
    orbx_uv_free(c, [](void* handle) { closeLocked(static_cast<orb_uvc*>(handle)); });
}
