#pragma once

#include "m2_jitter.h"
#include "m2_tree.h"
#include "orb_box.h"
#include "orb_http_filter.h"
#include "orb_http_table.h"

#include <cstdint>

// An HTTP server on a loop: it listens, lets the caller accept each connection, cuts every
// client's bytes into whole requests and hands them over; the caller answers by writing to the
// client's socket itself. Callbacks run on the loop's thread without the registry lock held.

struct orb_http_server;

using orb_http_accept_fn = void (*)(orb_http_server* server, void* arg, int sock, const char* ip, uint16_t port);
// head and body belong to the server and are freed when the function returns.
using orb_http_request_fn = void (*)(orb_http_server* server, void* arg, int sock, orb_http_table* head,
                                     m2_jitter* body);
using orb_http_close_fn = void (*)(orb_http_server* server, void* arg, int sock);

struct orb_http_server_client {
    int32_t sock;
    orb_http_filter* filter;
    orb_http_request_fn request;
    void* request_arg;
    orb_http_close_fn close;
    void* close_arg;
};

struct orb_http_server {
    orb_box* box;
    int32_t listen_sock;
    uint16_t port;
    orb_http_accept_fn accept;
    void* accept_arg;
    m2_itree* clients; // socket id -> orb_http_server_client
};

orb_http_server* orb_http_server_make();
// Listens on the port on every address; 1 listening, 0 failed.
int orb_http_server_attach(orb_box* box, orb_http_server* server, uint16_t port, orb_http_accept_fn accept,
                           void* accept_arg);
// The same on one address (for instance "127.0.0.1").
int orbx_http_server_attach(orb_box* box, orb_http_server* server, const char* bind_ip, uint16_t port,
                            orb_http_accept_fn accept, void* accept_arg);
int orb_http_server_AcceptClient(orb_http_server* server, int sock, orb_http_request_fn request, void* request_arg,
                                 orb_http_close_fn close, void* close_arg);
void orb_http_server_DeleteClient(orb_http_server* server, int sock);
int orb_http_server_NumClients(orb_http_server* server);
void orb_http_server_free(orb_http_server* server);
