#pragma once

#include "orb_box.h"

#include <cstdint>

// A TCP tunnel through an HTTP proxy (CONNECT, with Basic authorization when a user is given).
// Callbacks run on the loop's thread after the registry lock was released; once ready, the
// caller writes into the tunnel with orb_box_TcpWrite on the socket id.

using orb_proxy_conn_fn = void (*)(void* arg, int sock);
using orb_proxy_data_fn = void (*)(void* arg, int sock, char* bytes, int length);

constexpr int ORB_PROXY_HTTP_TIMEOUT_MS = 15000;
constexpr int ORB_PROXY_HTTP_ANSWER_LIMIT = 1024;

struct orb_proxy_http {
    orb_box* box;
    int32_t sock;
    int32_t timer; // -1 when there is none
    char proxy_host[129];
    uint16_t proxy_port;
    char user[65];
    char password[65];
    char target_host[129];
    uint16_t target_port;
    orb_proxy_conn_fn ready;
    void* ready_arg;
    orb_proxy_conn_fn failed;
    void* failed_arg;
    orb_proxy_data_fn data;
    void* data_arg;
    orb_proxy_conn_fn closed;
    void* closed_arg;
    char exchange[2052]; // the CONNECT request, then the proxy's answer
    int32_t answer_length;
    int32_t established;
    int32_t timeout_ms;
};

orb_proxy_http* orb_proxy_http_make();
// Before attach: the time allowed for the proxy to accept (15 s unless set).
int orbx_proxy_http_SetTimeout(orb_proxy_http* tunnel, int milliseconds);
int orb_proxy_http_attach(orb_box* box, orb_proxy_http* tunnel, const char* proxy_host, uint16_t proxy_port,
                          const char* user, const char* password, const char* target_host, uint16_t target_port,
                          orb_proxy_conn_fn ready, void* ready_arg, orb_proxy_conn_fn failed, void* failed_arg,
                          orb_proxy_data_fn data, void* data_arg, orb_proxy_conn_fn closed, void* closed_arg);
void orb_proxy_http_free(orb_proxy_http* tunnel);

// Collects the proxy's answer into answer (ORB_PROXY_HTTP_ANSWER_LIMIT bytes, kept zero-terminated) as
// bytes arrive: 0 while it is not complete (every byte taken), 1 when it ended with its empty line and
// accepts the tunnel, -1 when it is refused (too long, or not a status 200). *used receives the bytes
// taken; the bytes after an accepted answer belong to the tunnel.
int orbx_proxy_http_AnswerInput(char* answer, int32_t* answer_length, const char* bytes, int length, int* used);
