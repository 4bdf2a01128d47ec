#pragma once
#include "m2_hash.h"
#include "orb_uv.h"

#include <cstdint>

// Server side of the light UDP connections: one socket, clients told apart by address and port,
// at most 10000 of them. A client stays (connected, lost or closed) until the owner deletes it;
// a lost client is reported again on every idle tick until then. Every operation is guarded by
// the handle registry; callbacks run on the loop's thread with no lock held.

struct orb_uvs;

using orb_uvs_new_fn = void (*)(orb_uvs* s, void* user, int id, const char* ip, uint16_t port);
using orb_uvs_raw_fn = void (*)(orb_uvs* s, void* user, const char* ip, uint16_t port, const char* bytes, int length);
using orb_uvs_data_fn = void (*)(orb_uvs* s, void* user, const char* bytes, int length);
using orb_uvs_closed_fn = void (*)(orb_uvs* s, void* user);

constexpr int ORB_UVS_MAX_CLIENTS = 10000;
constexpr int ORB_UVS_BUCKETS = 5120;

enum : int32_t { ORB_UVS_CONNECTED = 1, ORB_UVS_LOST = 2, ORB_UVS_CLOSED = 3 };

struct orb_uvs_client {
    int32_t id; // the id of its idle timer
    uint32_t ip; // host order
    char ip_text[16];
    uint16_t port;
    char key[ORB_UV_KEY_LEN + 1];
    int32_t sent;
    int32_t idle_timer;
    int32_t received;
    orb_uvs_data_fn data;
    void* data_user;
    orb_uvs_closed_fn closed;
    void* closed_user;
    int32_t state;
};

struct orb_uvs {
    orb_box* loop;
    int32_t fd; // below 1 once the socket was given up
    int32_t own;
    m2_ihash* by_addr; // address -> clients, several per address told apart by port
    m2_ihash* by_id;
    int32_t keepalive_timer;
    int32_t current; // the client of the running per-client callback, -1 at start
    orb_uvs_new_fn new_client;
    void* ignored;
    orb_uvs_raw_fn raw;
    void* user; // given to both server callbacks
    int32_t count;
};

orb_uvs* orb_uvs_make();
// Listens on the port on every local address.
int orb_uvs_attach(orb_box* loop, orb_uvs* s, uint16_t port, orb_uvs_new_fn new_client, void* ignored,
                   orb_uvs_raw_fn raw, void* user);
// fd below 1: an unbound socket of the server's own; otherwise the caller's socket.
int orbx_uvs_attach(orb_box* loop, orb_uvs* s, int fd, orb_uvs_new_fn new_client, void* ignored, orb_uvs_raw_fn raw,
                    void* user);
int orb_uvs_AcceptClient(orb_uvs* s, int id, orb_uvs_data_fn data, void* du, orb_uvs_closed_fn closed, void* cu);
// The send's result, 0 for an unknown client, -1 for a bad argument or handle.
int orb_uvs_write(orb_uvs* s, int id, const void* bytes, int length);
void orb_uvs_DeleteClient(orb_uvs* s, int id);
int orb_uvs_GetThisClientId(orb_uvs* s);
// Waits for a callback of the server that runs on another thread; after it no callback runs.
void orb_uvs_free(orb_uvs* s);
