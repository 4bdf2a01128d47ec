#pragma once
#include "orb_uv.h"

#include <cstdint>

// Light connection to a UDP server: connect with a random 64-character key, keep-alives both ways,
// payload datagrams, close from either side. Runs in a facade loop; every operation is guarded by
// the handle registry, and callbacks run on the loop's thread with no lock held. Datagrams that
// are not this connection's (another sender, another key, unknown types) go to the raw callback.

struct orb_uvc;

using orb_uvc_fn = void (*)(orb_uvc* c, void* user);
using orb_uvc_data_fn = void (*)(orb_uvc* c, void* user, const char* bytes, int length);
using orb_uvc_raw_fn = void (*)(orb_uvc* c, void* user, const char* ip, uint16_t port, const char* bytes, int length);

enum : int32_t { ORB_UVC_CONNECTING = 0, ORB_UVC_CONNECTED = 1, ORB_UVC_LOST = 2, ORB_UVC_CLOSED = 3 };

struct orb_uvc {
    orb_box* loop;
    int32_t fd; // below 1 once the socket was given up
    int32_t own;
    uint32_t server_ip; // host order
    char server_text[16];
    uint16_t server_port;
    char key[ORB_UV_KEY_LEN + 1];
    int32_t connect_timer;
    int32_t keepalive_timer;
    int32_t idle_timer;
    int32_t sent;
    int32_t received;
    orb_uvc_fn connected;
    void* connected_user;
    orb_uvc_fn failed;
    void* failed_user;
    orb_uvc_data_fn data;
    void* data_user;
    orb_uvc_fn lost;
    void* lost_user;
    orb_uvc_raw_fn raw;
    void* raw_user;
    int32_t state;
};

orb_uvc* orb_uvc_make();
int orb_uvc_attach(orb_box* loop, orb_uvc* c, const char* host, uint16_t port, orb_uvc_fn connected, void* cu,
                   orb_uvc_fn failed, void* fu, orb_uvc_data_fn data, void* du, orb_uvc_fn lost, void* lu);
// fd below 1: the client opens and owns its socket; otherwise it watches the caller's socket.
int orbx_uvc_attach(orb_box* loop, orb_uvc* c, int fd, const char* host, uint16_t port, orb_uvc_fn connected, void* cu,
                    orb_uvc_fn failed, void* fu, orb_uvc_data_fn data, void* du, orb_uvc_fn lost, void* lu,
                    orb_uvc_raw_fn raw, void* ru);
// Sends at most 10238 bytes as one data datagram; the send's result, -1 for a bad argument or handle.
int orb_uvc_write(orb_uvc* c, const void* bytes, int length);
void orb_uvc_close(orb_uvc* c);
// Waits for a callback of the client that runs on another thread; after it no callback runs.
void orb_uvc_free(orb_uvc* c);
