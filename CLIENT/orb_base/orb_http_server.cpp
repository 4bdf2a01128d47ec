/*
 * Listens on a loop's socket, keeps a record for accepted connections in a tree keyed by socket
 * number, and turns incoming bytes into whole requests. Bytes go into the client's filter first,
 * and finished requests are then pulled out one by one and passed to the request function. The
 * server is shared through the handle registry: callbacks get it as a raw pointer and must hold
 * the guard before reading it. The caller's functions run after the guard is released, so they may
 * delete the client or free the server.
 */
#include "orb_http_server.h"

#include "m2_alloc.h"
#include "orb_sem.h"

#include <cstring>
#include <unistd.h>

namespace {

using Server = orb_http_server;
using Client = orb_http_server_client;

// The caller must hold the server's guard, since the tree and the returned record may change once
// it is released.
Client* findClient(Server* s, int sock)
{
    void* v = nullptr;
    return m2_itree_find(s->clients, sock, &v) ? static_cast<Client*>(v) : nullptr;
}

// The client of sock; a socket the server holds no client for is taken out of the box (null).
Client* clientOrDrop(Server* s, int sock)
{
    Client* c = findClient(s, sock);
    if (!c)
        orb_box_DeleteSock(s->box, sock);
    return c;
}

void freeClient(void* value, void*)
{
    auto c = static_cast<Client*>(value);
    orb_http_filter_request_free(c->filter);
    _m2_free(c);
}

// The socket is taken out of the box even when no client is recorded for it.
void dropClient(Server* s, int sock)
{
    orb_box_DeleteSock(s->box, sock);
    m2_itree_deletex(s->clients, sock, freeClient, nullptr);
}

// Runs while the whole tree is being freed, so it leaves the tree alone and drops just the socket
// and the record.
void dropClientVisit(void* value, void* server)
{
    auto s = static_cast<Server*>(server);
    orb_box_DeleteSock(s->box, static_cast<Client*>(value)->sock);
    freeClient(value, nullptr);
}

// A client that broke its stream or closed: its close function decides; without one it goes.
void reportClose(orb_sem_guard& lock, Server* s, Client* c, int sock)
{
    orb_http_close_fn close = c->close;
    void* arg = c->close_arg;
    if (!close) {
        dropClient(s, sock);
        return;
    }
    // The function and its argument were copied out above because c may be gone once the guard is
    // released. The record stays in the tree until orb_http_server_DeleteClient is called for it.
    lock.release();
    close(s, arg, sock);
}

void onData(void*, void* user, int sock, char* bytes, int length);
void onClose(void*, void* user, int sock);

void onAccept(void*, void* user, int, int sock, const char* ip, uint16_t port)
{
    auto s = static_cast<Server*>(user);
    orb_sem_guard lock(s);
    // Without the server there is no box to go through, so the descriptor is closed directly.
    if (!lock.held()) {
        ::close(sock);
        return;
    }
    if (orb_box_AcceptTcpClient(s->box, sock, onData, s, onClose, s) < 0) {
        orb_box_DeleteSock(s->box, sock);
        return;
    }
    orb_http_accept_fn accept = s->accept;
    void* arg = s->accept_arg;
    if (!accept) {
        orb_box_DeleteSock(s->box, sock);
        return;
    }
    // No client record exists yet. The accept function is expected to call
    // orb_http_server_AcceptClient; if none is made, the first data or close event removes the
    // socket.
    lock.release();
    accept(s, arg, sock, ip, port);
}

// Every complete request is handed over in order; the client is looked up again after each call,
// since the request function may have deleted it.
void onData(void*, void* user, int sock, char* bytes, int length)
{
    auto s = static_cast<Server*>(user);
    {
        orb_sem_guard lock(s);
        if (!lock.held())
            return;
        Client* c = clientOrDrop(s, sock);
        if (!c)
            return;
        if (!orb_http_filter_request_input(c->filter, bytes, length)) {
            reportClose(lock, s, c, sock);
            return;
        }
    }
    // One chunk may complete several requests or none, so the loop runs until the filter has no
    // head left to give.
    for (;;) {
        orb_sem_guard lock(s);
        Client* c = lock.held() ? findClient(s, sock) : nullptr;
        if (!c)
            return;
        m2_jitter* body = nullptr;
        int state = 0;
        orb_http_table* head = orb_http_filter_request_get(c->filter, &body, &state);
        if (!head)
            return;
        orb_http_request_fn request = c->request;
        void* arg = c->request_arg;
        lock.release();
        if (request)
            request(s, arg, sock, head, body);
        orb_http_table_free(head);
        m2_jitter_free(body);
    }
}

void onClose(void*, void* user, int sock)
{
    auto s = static_cast<Server*>(user);
    orb_sem_guard lock(s);
    if (!lock.held())
        return;
    Client* c = clientOrDrop(s, sock);
    if (c)
        reportClose(lock, s, c, sock);
}

} // namespace

orb_http_server* orb_http_server_make()
{
    auto s = static_cast<Server*>(_m2_malloc(sizeof(Server)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->listen_sock = -1;
    s->clients = m2_itree_malloc();
    if (!s->clients || !__orb_sem_insert(s)) {
        m2_itree_free(s->clients);
        _m2_free(s);
        return nullptr;
    }
    return s;
}

int orbx_http_server_attach(orb_box* box, orb_http_server* server, const char* bind_ip, uint16_t port,
                            orb_http_accept_fn accept, void* accept_arg)
{
    if (!box || !server || port == 0 || !accept)
        return 0;
    orb_sem_guard lock(server);
    if (!lock.held() || server->listen_sock > 0)
        return 0;
    // Set before listening starts, because onAccept reads the box and the accept function. A
    // failed listen leaves listen_sock at -1, so attaching can be tried again.
    server->box = box;
    server->port = port;
    server->accept = accept;
    server->accept_arg = accept_arg;
    int sock = orb_box_NewTcpServer(box, bind_ip ? bind_ip : "0.0.0.0", port, onAccept, server);
    if (sock < 1)
        return 0;
    server->listen_sock = sock;
    return 1;
}

int orb_http_server_attach(orb_box* box, orb_http_server* server, uint16_t port, orb_http_accept_fn accept,
                           void* accept_arg)
{
    return orbx_http_server_attach(box, server, nullptr, port, accept, accept_arg);
}

// A refused call (server gone, bad number, socket already has a client) leaves the socket alone,
// so a duplicate can't harm the existing client. When making the record fails, the socket is
// deleted here.
int orb_http_server_AcceptClient(orb_http_server* server, int sock, orb_http_request_fn request, void* request_arg,
                                 orb_http_close_fn close, void* close_arg)
{
    orb_sem_guard lock(server);
    if (!lock.held() || sock < 1 || findClient(server, sock))
        return 0;
    auto c = static_cast<Client*>(_m2_malloc(sizeof(Client)));
    if (c) {
        *c = Client{sock, orb_http_filter_request_make(), request, request_arg, close, close_arg};
        if (c->filter && m2_itree_insert(server->clients, sock, c))
            return 1;
        freeClient(c, nullptr);
    }
    orb_box_DeleteSock(server->box, sock);
    return 0;
}

void orb_http_server_DeleteClient(orb_http_server* server, int sock)
{
    orb_sem_guard lock(server);
    if (lock.held())
        dropClient(server, sock);
}

int orb_http_server_NumClients(orb_http_server* server)
{
    orb_sem_guard lock(server);
    return lock.held() ? m2_itree_nnodes(server->clients) : 0;
}

void orb_http_server_free(orb_http_server* server)
{
    orb_sem_guard lock(server);
    if (!lock.held())
        return;
    // Leaves the registry first, so a callback that still carries this pointer finds no server and
    // returns.
    __orb_sem_remove(server);
    if (server->listen_sock > 0)
        orb_box_DeleteSock(server->box, server->listen_sock);
    m2_itree_freex(server->clients, dropClientVisit, server);
    _m2_free(server);
}
