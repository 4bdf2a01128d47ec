#pragma once

#include "m2_jitter.h"
#include "orb_box.h"
#include "orb_http_filter.h"
#include "orb_http_table.h"
#include "orb_uri.h"

#include <cstdint>

// An HTTP/1.1 request run on a loop: it connects to the URL's server (or a proxy), writes the
// head (and a URL-encoded form) and cuts the answer into responses. Every callback runs on the
// loop's thread after the handle registry's lock was released, so a callback may free the request.

using orb_http_conn_fn = void (*)(void* arg, orb_box* box, int sock);
// state 12: more body follows and body holds the bytes since the last call (head is a copy);
// state 13: the response is complete. url, head and body are freed when the callback returns.
using orb_http_response_fn = void (*)(void* arg, orb_box* box, int sock, const char* url, orb_http_table* head,
                                      m2_jitter* body, int state);

constexpr int ORB_HTTP_REQUEST_TIMEOUT_MS = 30000;

struct orb_http_callback {
    orb_http_conn_fn connected;
    void* connected_arg;
    orb_http_conn_fn failed;
    void* failed_arg;
    orb_http_response_fn response;
    void* response_arg;
    orb_http_conn_fn closed;
    void* closed_arg;
};

struct orb_http_request {
    orb_box* box;
    int32_t sock;  // -1 when there is none
    int32_t timer; // -1 when there is none
    orb_http_table* table;
    orb_uri* uri;
    char* proxy_host;
    uint16_t proxy_port;
    orb_http_callback cb;
    orb_http_filter* filter;
    int32_t timeout_ms;
    int32_t body_limit;
};

orb_http_request* orb_http_request_make();
// Before attach: the time allowed from attach to the first answer byte (30 s unless set).
int orbx_http_request_SetTimeout(orb_http_request* request, int milliseconds);
// Before attach: the longest response body taken (ORB_HTTP_BODY_LIMIT unless set). Bodies reach the
// response callback in slices as they arrive; one that passes the limit ends the request as failed.
int orbx_http_request_SetBodyLimit(orb_http_request* request, int32_t bytes);
// 1 started, 0 failed (the request is then already freed). flag is not read.
int orbx_http_request_attach(orb_box* box, int flag, orb_http_request* request, const char* url, const char* proxy_host,
                             uint16_t proxy_port, orb_http_conn_fn connected, void* connected_arg,
                             orb_http_conn_fn failed, void* failed_arg, orb_http_response_fn response,
                             void* response_arg, orb_http_conn_fn closed, void* closed_arg);
int orb_http_request_attach(orb_box* box, int flag, orb_http_request* request, const char* url,
                            orb_http_conn_fn connected, void* connected_arg, orb_http_conn_fn failed, void* failed_arg,
                            orb_http_response_fn response, void* response_arg, orb_http_conn_fn closed,
                            void* closed_arg);
void orb_http_request_SetMethod(orb_http_request* request, const char* method);
void orb_http_request_SetField(orb_http_request* request, const char* name, const char* value);
void orb_http_request_UnsetField(orb_http_request* request, const char* name);
void orb_http_request_SetForm(orb_http_request* request, const char* name, const char* value);
void orb_http_request_UnsetForm(orb_http_request* request, const char* name);
orb_uri* orb_http_request_GetUri_in(orb_http_request* request);
orb_uri* orb_http_request_GetUri(orb_http_request* request);
char* orb_http_request_GetUrl(orb_http_request* request);
orb_box* orb_http_request_GetBox(orb_http_request* request);
void orb_http_request_free(orb_http_request* request);
