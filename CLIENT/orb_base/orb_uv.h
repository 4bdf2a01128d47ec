#pragma once
#include "orb_box.h"

#include <cstdint>

// Wire format shared by the light UDP client and server: byte 0 the type, byte 1 a flag, the
// payload behind. Control datagrams that carry a connection key are exactly 66 bytes long.

constexpr int ORB_UV_KEY_LEN = 64;
constexpr int ORB_UV_HEADER = 2;
constexpr int ORB_UV_KEYED_LEN = ORB_UV_HEADER + ORB_UV_KEY_LEN;
constexpr int ORB_UV_MAX_DATAGRAM = 10240;
constexpr int ORB_UV_MAX_PAYLOAD = ORB_UV_MAX_DATAGRAM - ORB_UV_HEADER;
constexpr int ORB_UV_COPIES = 5; // control datagrams go out this often, since none is acknowledged
constexpr int ORB_UV_SOCK_BUFFER = 524288;

constexpr int ORB_UV_CONNECT_MS = 4000;
constexpr int ORB_UV_KEEPALIVE_MS = 2000;
constexpr int ORB_UV_IDLE_MS = 10000;

enum : uint8_t {
    ORB_UV_CONNECT = 10,
    ORB_UV_ACCEPT = 11,
    ORB_UV_REFUSE = 12,
    ORB_UV_CONFIRM = 13,
    ORB_UV_CLOSE = 14,
    ORB_UV_DATA = 15,
    ORB_UV_KEEPALIVE = 16,
};

enum : uint8_t {
    ORB_UV_FLAG_CONNECT = 2,
    ORB_UV_REFUSE_FULL = 1,
    ORB_UV_REFUSE_OTHER_KEY = 3,
};

// A datagram's payload counts as a key only at exactly 66 bytes; read as text of at most 64 characters.
int orbx_uv_has_key(const char* datagram, int length, const char* key);
// Copies the key text of a 66-byte datagram into key (65 bytes).
void orbx_uv_key_of(const char* datagram, char key[ORB_UV_KEY_LEN + 1]);
// Sends type, flag and payload copies times; gives the last send's result.
int orbx_uv_send(orb_box* loop, int fd, const char* ip, uint16_t port, uint8_t type, uint8_t flag, const void* payload,
                 int length, int copies);
// Takes the socket out of the loop; an owned one is closed too. Nothing for a socket below 1.
void orbx_uv_give_up(orb_box* loop, int fd, int own);
// Hands the socket to the loop as a raw read handle, with both buffers at each of the sizes in turn.
int orbx_uv_watch(orb_box* loop, int fd, const int* buffer_sizes, int count, m2_box_raw_fn handler, void* user);
// Frees a handle of either side: releaseLocked runs under the registry lock and the handle is
// unregistered. The record goes once no callback of the handle runs on another thread, so the owner
// may release what the callbacks use as soon as this returns, and no new handle takes the address
// while such a callback runs.
void orbx_uv_free(void* handle, void (*releaseLocked)(void* handle));
