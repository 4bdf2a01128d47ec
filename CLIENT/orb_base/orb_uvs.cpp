/*
 * Serves many clients over one UDP socket. onReadable takes one datagram under the registry lock,
 * dispatch looks up the sender and returns a Call, and run makes that callback once the lock is
 * gone. A client sits in two tables, by_addr for incoming datagrams and by_id for the owner's
 * calls and idle ticks, and both must change together. One keep-alive timer covers the whole
 * server, while a client has its own idle timer. The owner learns the id in new_client, sets
 * callbacks with orb_uvs_AcceptClient and ends the client with orb_uvs_DeleteClient.
 */
#include "orb_uvs.h"

#include "m2_sock.h"
#include "orb_live.h"
#include "orb_sem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// What a handler decided while it held the registry lock; run once the lock is released.
struct Call {
    orb_uvs_new_fn new_client = nullptr;
    orb_uvs_raw_fn raw = nullptr;
    orb_uvs_data_fn data = nullptr;
    orb_uvs_closed_fn closed = nullptr;
    void* user = nullptr;
    int id = -1;
    // A copy, not a pointer into the client: run works without the lock, when another thread may
    // already have deleted the client.
    char ip[16] = {};
    uint16_t port = 0;
};

struct Received {
    const char* bytes;
    int length;
    const m2_peer_addr* peer;
};

// The functions that build a Call set one callback at most, so nothing here follows a callback
// that may have freed the server. An empty Call does nothing.
void run(orb_uvs* s, const Call& call, const Received* in = nullptr)
{
    if (call.new_client)
        call.new_client(s, call.user, call.id, call.ip, call.port);
    if (call.closed)
        call.closed(s, call.user);
    if (call.data && in && in->length > ORB_UV_HEADER)
        call.data(s, call.user, in->bytes + ORB_UV_HEADER, in->length - ORB_UV_HEADER);
    if (call.raw && in)
        call.raw(s, call.user, in->peer->ip_text, in->peer->port, in->bytes, in->length);
}

Call rawCall(orb_uvs* s)
{
    Call call;
    call.raw = s->raw;
    call.user = s->user;
    return call;
}

// The closed callback is given no client id, so current is set for the owner to ask with
// orb_uvs_GetThisClientId.
Call closedCall(orb_uvs* s, orb_uvs_client* client)
{
    s->current = client->id;
    Call call;
    call.closed = client->closed;
    call.user = client->closed_user;
    return call;
}

struct Where {
    uint32_t ip;
    uint16_t port;
};

int sameAddress(void* value, void* arg)
{
    auto client = static_cast<orb_uvs_client*>(value);
    auto where = static_cast<Where*>(arg);
    return client->ip == where->ip && client->port == where->port ? 1 : 0;
}

orb_uvs_client* findByAddress(orb_uvs* s, uint32_t ip, uint16_t port)
{
    Where where{ip, port};
    void* value = nullptr;
    return m2_ihash_findx(s->by_addr, static_cast<int32_t>(ip), sameAddress, &where, &value)
               ? static_cast<orb_uvs_client*>(value)
               : nullptr;
}

orb_uvs_client* findById(orb_uvs* s, int id)
{
    void* value = nullptr;
    return m2_ihash_find(s->by_id, id, &value) ? static_cast<orb_uvs_client*>(value) : nullptr;
}

int sendTo(orb_uvs* s, const char* ip, uint16_t port, uint8_t type, uint8_t flag, const void* payload, int length,
           int copies)
{
    return orbx_uv_send(s->loop, s->fd, ip, port, type, flag, payload, length, copies);
}

int sendToClient(orb_uvs* s, orb_uvs_client* client, uint8_t type, const void* payload, int length, int copies)
{
    return sendTo(s, client->ip_text, client->port, type, 0, payload, length, copies);
}

void onIdle(void*, void* user, int id, int);

Call newClient(orb_uvs* s, const char* bytes, const m2_peer_addr& peer)
{
    // With 9999 clients one more is let in, with 10000 the newcomer is refused. The refusal
    // carries the newcomer's own key back, because the client side ignores a REFUSE without it.
    if (s->count >= ORB_UVS_MAX_CLIENTS) {
        sendTo(s, peer.ip_text, peer.port, ORB_UV_REFUSE, ORB_UV_REFUSE_FULL, bytes + ORB_UV_HEADER, ORB_UV_KEY_LEN,
               ORB_UV_COPIES);
        return {};
    }
    auto client = static_cast<orb_uvs_client*>(orb_live_malloc(sizeof(orb_uvs_client)));
    if (!client)
        return {};
    std::memset(client, 0, sizeof *client);
    // The timer is made before the client is entered anywhere, since its id becomes the client's
    // id. That is how onIdle, which gets only the server and a timer id, finds the client whose
    // tick it is.
    client->idle_timer = orb_box_NewLoopTimer(s->loop, ORB_UV_IDLE_MS, onIdle, s);
    if (client->idle_timer < 0) {
        orb_live_free(client);
        return {};
    }
    client->id = client->idle_timer;
    client->ip = peer.ip;
    std::snprintf(client->ip_text, sizeof client->ip_text, "%.15s", peer.ip_text);
    client->port = peer.port;
    orbx_uv_key_of(bytes, client->key);
    client->state = ORB_UVS_CONNECTED;
    if (!m2_ihash_insert(s->by_addr, static_cast<int32_t>(client->ip), client) ||
        !m2_ihash_insert(s->by_id, client->id, client)) {
        // If by_id refused the client, by_addr already holds it; the entry has to go before the
        // record is freed, or a later lookup would follow a dead pointer.
        m2_ihash_deletex(s->by_addr, static_cast<int32_t>(client->ip), client);
        orb_box_DeleteTimer(s->loop, client->idle_timer);
        orb_live_free(client);
        return {};
    }
    // The payload as it came, so that a key with a NUL in it is answered byte for byte.
    sendToClient(s, client, ORB_UV_ACCEPT, bytes + ORB_UV_HEADER, ORB_UV_KEY_LEN, ORB_UV_COPIES);
    ++s->count;
    s->current = client->id;
    Call call;
    call.new_client = s->new_client;
    call.user = s->user;
    call.id = client->id;
    std::memcpy(call.ip, client->ip_text, sizeof call.ip);
    call.port = client->port;
    return call;
}

Call connectFrom(orb_uvs* s, const char* bytes, int length, const m2_peer_addr& peer)
{
    if (length != ORB_UV_KEYED_LEN)
        return rawCall(s);
    // A known address keeps its client until the owner deletes it, even when that client is lost
    // or closed. Repeated copies of its CONNECT carry the same key and are ignored; a CONNECT with
    // another key is refused and leaves the old client as it was.
    orb_uvs_client* known = findByAddress(s, peer.ip, peer.port);
    if (!known)
        return newClient(s, bytes, peer);
    if (!orbx_uv_has_key(bytes, length, known->key))
        sendTo(s, peer.ip_text, peer.port, ORB_UV_REFUSE, ORB_UV_REFUSE_OTHER_KEY, bytes + ORB_UV_HEADER,
               ORB_UV_KEY_LEN, ORB_UV_COPIES);
    return {};
}

// Decides what one received datagram means for the server and its clients.
Call dispatch(orb_uvs* s, const char* bytes, int length, const m2_peer_addr& peer)
{
    if (length < ORB_UV_HEADER)
        return rawCall(s);
    auto type = static_cast<uint8_t>(bytes[0]);
    if (type == ORB_UV_CONNECT)
        return connectFrom(s, bytes, length, peer);
    // Nothing waits for the CONFIRM: the client counts as connected from its CONNECT on.
    if (type == ORB_UV_CONFIRM)
        return {};
    orb_uvs_client* client = findByAddress(s, peer.ip, peer.port);
    switch (type) {
    case ORB_UV_CLOSE:
        // The key must match as well as the address, so a late CLOSE of an earlier connection from
        // the same port does not end the present one.
        if (!client || !orbx_uv_has_key(bytes, length, client->key))
            return rawCall(s);
        // The close comes in several copies; the owner hears of it once.
        if (client->state == ORB_UVS_CLOSED)
            return {};
        client->state = ORB_UVS_CLOSED;
        return closedCall(s, client);
    case ORB_UV_DATA: {
        if (!client)
            return rawCall(s);
        if (client->state != ORB_UVS_CONNECTED)
            return {};
        // Data is a sign of life too: a client that keeps sending sends no keep-alives.
        client->received = 1;
        s->current = client->id;
        Call call;
        call.data = client->data;
        call.user = client->data_user;
        return call;
    }
    case ORB_UV_KEEPALIVE:
        if (!client)
            return rawCall(s);
        if (client->state == ORB_UVS_CONNECTED)
            client->received = 1;
        return {};
    default:
        return rawCall(s);
    }
}

void onReadable(void* user)
{
    auto s = static_cast<orb_uvs*>(user);
    if (!__orb_sem_lock(s))
        return;
    if (s->fd < 1) {
        __orb_sem_unlock(s);
        return;
    }
    // The bytes live on this stack, not in the record, so a callback may free the server.
    char buffer[ORB_UV_MAX_DATAGRAM + 1];
    m2_peer_addr peer{};
    int n = orbx_box_UdpRead(s->loop, s->fd, buffer, ORB_UV_MAX_DATAGRAM, &peer);
    if (n < 1) {
        __orb_sem_unlock(s);
        return;
    }
    buffer[n] = '\0';
    Call call = dispatch(s, buffer, n, peer);
    orb_sem_call running(s);
    Received in{buffer, n, &peer};
    run(s, call, &in);
}

void keepAliveOne(void* value, void* arg)
{
    auto client = static_cast<orb_uvs_client*>(value);
    auto s = static_cast<orb_uvs*>(arg);
    // A client written to since the last tick needs no keep-alive. After a write at 2.5 s the tick
    // at 4 s only clears sent, and the tick at 6 s sends one if nothing else was written.
    if (!client->sent)
        sendToClient(s, client, ORB_UV_KEEPALIVE, nullptr, 0, 1);
    client->sent = 0;
}

void onKeepAlive(void*, void* user, int id, int)
{
    auto s = static_cast<orb_uvs*>(user);
    if (!__orb_sem_lock(s))
        return;
    if (id == s->keepalive_timer)
        m2_ihash_foreach(s->by_id, keepAliveOne, s);
    __orb_sem_unlock(s);
}

void onIdle(void*, void* user, int id, int)
{
    auto s = static_cast<orb_uvs*>(user);
    if (!__orb_sem_lock(s))
        return;
    Call call;
    // Serves the idle timers of the clients together. For a connected client heard at 1 s after
    // its start, the tick at 10 s clears received and the tick at 20 s reports it lost. If the
    // client was deleted meanwhile, the lookup finds nothing and the Call stays empty.
    orb_uvs_client* client = findById(s, id);
    if (client && !client->received) {
        client->state = ORB_UVS_LOST;
        call = closedCall(s, client);
    } else if (client) {
        client->received = 0;
    }
    orb_sem_call running(s);
    run(s, call);
}

void freeClient(orb_uvs* s, orb_uvs_client* client)
{
    orb_box_DeleteTimer(s->loop, client->idle_timer);
    orb_live_free(client);
}

void freeClientVisit(void* value, void* arg)
{
    freeClient(static_cast<orb_uvs*>(arg), static_cast<orb_uvs_client*>(value));
}

// Undoes an attach, for a failed one as well as for orb_uvs_free. No CLOSE goes to the clients;
// they are left to notice the silence. With fd at -1 and by_id null, attachable holds again
// afterwards.
void releaseLocked(orb_uvs* s)
{
    if (s->keepalive_timer > 0)
        orb_box_DeleteTimer(s->loop, s->keepalive_timer);
    s->keepalive_timer = 0;
    orbx_uv_give_up(s->loop, s->fd, s->own);
    s->fd = -1;
    // by_addr holds the same client pointers, so the clients are freed through by_id only and the
    // second table is dropped without visiting its values.
    m2_ihash_freex(s->by_id, freeClientVisit, s);
    m2_ihash_free(s->by_addr);
    s->by_id = nullptr;
    s->by_addr = nullptr;
    s->count = 0;
}

int attachLocked(orb_box* loop, orb_uvs* s, int fd, int own, orb_uvs_new_fn new_client, void* ignored,
                 orb_uvs_raw_fn raw, void* user)
{
    s->loop = loop;
    s->new_client = new_client;
    s->ignored = ignored;
    s->raw = raw;
    s->user = user;
    s->own = own;
    s->by_addr = m2_ihash_malloc(ORB_UVS_BUCKETS);
    s->by_id = m2_ihash_malloc(ORB_UVS_BUCKETS);
    if (fd < 1) {
        // Never bound: it only receives from whom it has sent to.
        fd = orb_box_NewUdpClient(loop, "127.0.0.1", 82, nullptr, nullptr);
        s->own = 1;
    }
    s->fd = fd;
    if (s->own && fd > 0)
        m2_sock_set_nonblock(fd); // sends run under the registry lock and must never block
    const int sizes[] = {ORB_UV_SOCK_BUFFER, 2 * ORB_UV_SOCK_BUFFER};
    // Both tables must exist before the socket is watched, since a datagram is looked up in them
    // at once. The sizes tried for the socket buffers are 524288 and then 1048576.
    bool ok = s->by_addr && s->by_id && fd > 0 && orbx_uv_watch(loop, fd, sizes, 2, onReadable, s);
    if (ok) {
        s->keepalive_timer = orb_box_NewLoopTimer(loop, ORB_UV_KEEPALIVE_MS, onKeepAlive, s);
        ok = s->keepalive_timer > 0;
    }
    if (!ok)
        releaseLocked(s);
    return ok ? 1 : 0;
}

bool attachable(const orb_uvs* s)
{
    // A second attach would leave the first socket, tables and timer behind.
    return s->fd < 1 && !s->by_id;
}

} // namespace

orb_uvs* orb_uvs_make()
{
    auto s = static_cast<orb_uvs*>(orb_live_malloc(sizeof(orb_uvs)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->fd = -1;
    s->current = -1;
    if (!__orb_sem_insert(s)) {
        orb_live_free(s);
        return nullptr;
    }
    return s;
}

int orb_uvs_attach(orb_box* loop, orb_uvs* s, uint16_t port, orb_uvs_new_fn new_client, void* ignored,
                   orb_uvs_raw_fn raw, void* user)
{
    if (!__orb_sem_lock(s))
        return 0;
    int ok = 0;
    if (attachable(s) && port != 0) {
        // Opened only after the checks, so a refused attach leaves no socket behind. From here on
        // attachLocked owns it and closes it if a later step fails.
        int fd = orb_box_NewUdpServer(loop, nullptr, port, nullptr, nullptr);
        ok = fd > 0 && attachLocked(loop, s, fd, 1, new_client, ignored, raw, user);
    }
    __orb_sem_unlock(s);
    return ok;
}

int orbx_uvs_attach(orb_box* loop, orb_uvs* s, int fd, orb_uvs_new_fn new_client, void* ignored, orb_uvs_raw_fn raw,
                    void* user)
{
    if (!__orb_sem_lock(s))
        return 0;
    int ok = attachable(s) ? attachLocked(loop, s, fd, 0, new_client, ignored, raw, user) : 0;
    __orb_sem_unlock(s);
    return ok;
}

// Sets the callbacks of a client already entered; a new one has none, and until this call its data
// datagrams count as signs of life but are dropped. Called from within new_client, it takes effect
// before the loop reads the next datagram.
int orb_uvs_AcceptClient(orb_uvs* s, int id, orb_uvs_data_fn data, void* du, orb_uvs_closed_fn closed, void* cu)
{
    if (!__orb_sem_lock(s))
        return 0;
    orb_uvs_client* client = findById(s, id);
    if (client) {
        client->data = data;
        client->data_user = du;
        client->closed = closed;
        client->closed_user = cu;
    }
    __orb_sem_unlock(s);
    return client ? 1 : 0;
}

int orb_uvs_write(orb_uvs* s, int id, const void* bytes, int length)
{
    if (!__orb_sem_lock(s))
        return -1;
    int result = -1;
    orb_uvs_client* client = bytes && length > 0 ? findById(s, id) : nullptr;
    if (client) {
        result = sendToClient(s, client, ORB_UV_DATA, bytes, std::min(length, ORB_UV_MAX_PAYLOAD), 1);
        client->sent = 1;
    } else if (bytes && length > 0) {
        // Separates an id that is gone, 0, from bad arguments, which keep the -1.
        result = 0;
    }
    __orb_sem_unlock(s);
    return result;
}

void orb_uvs_DeleteClient(orb_uvs* s, int id)
{
    if (!__orb_sem_lock(s))
        return;
    orb_uvs_client* client = findById(s, id);
    if (client) {
        // The CLOSE uses the client's address and key, so it goes out before the record is freed.
        // A lost or closed client is sent none.
        if (client->state == ORB_UVS_CONNECTED)
            sendToClient(s, client, ORB_UV_CLOSE, client->key, ORB_UV_KEY_LEN, ORB_UV_COPIES);
        // Out of both tables first, then freed. From then on DATA from this address goes to the
        // raw callback, and a CONNECT from it makes a new client with a new id.
        m2_ihash_deletex(s->by_addr, static_cast<int32_t>(client->ip), client);
        m2_ihash_delete(s->by_id, id);
        freeClient(s, client);
        --s->count;
    }
    __orb_sem_unlock(s);
}

int orb_uvs_GetThisClientId(orb_uvs* s)
{
    if (!__orb_sem_lock(s))
        return -1;
    // current is not reset when a callback ends: it stays at the last client that connected, sent
    // data or was reported closed, so the answer is of use only inside a callback.
    int id = s->current;
    __orb_sem_unlock(s);
    return id;
}

void orb_uvs_free(orb_uvs* s)
{
    orbx_uv_free(s, [](void* handle) { releaseLocked(static_cast<orb_uvs*>(handle)); });
}
