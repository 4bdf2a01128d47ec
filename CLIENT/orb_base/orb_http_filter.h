#pragma once

#include "m2_jitter.h"
#include "m2_list.h"
#include "orb_http_table.h"

#include <cstdint>

// Cuts HTTP messages out of a byte stream: a list of slots, bytes always going to the last one
// and results taken from the first, so pipelined messages come out in order. Response filters
// read bodies by Content-Length, chunked coding or (status 200 with "Connection: close") until
// the peer closes; request filters only by Content-Length, and refuse heads without a method.
// A filter holds a bounded amount: a message whose body would pass its limit is refused (at its
// head when the length is announced, else when the body reaches it), and so is input that would
// make the bytes waiting in the filter pass it.

constexpr int ORB_HTTP_SLOT_NEW = 0;
constexpr int ORB_HTTP_SLOT_HEAD = 11;
constexpr int ORB_HTTP_SLOT_BODY = 12;
constexpr int ORB_HTTP_SLOT_DONE = 13;
constexpr int ORB_HTTP_SLOT_CHUNKED = 14;
constexpr int ORB_HTTP_SLOT_FAILED = 21;

constexpr int ORB_HTTP_HEAD_LIMIT = 5120;
constexpr int ORB_HTTP_CHUNK_LINE_LIMIT = 1024;
constexpr int32_t ORB_HTTP_UNTIL_CLOSE = 1073741824;
// The limit of a new filter. A server holds a request body whole before handing it over; a client
// gets response bodies in slices as they arrive and sets a larger limit when it expects more.
constexpr int32_t ORB_HTTP_BODY_LIMIT = 16 * 1024 * 1024;

struct orb_http_slot {
    orb_http_table* head;
    m2_jitter* input;
    m2_jitter* body;
    int32_t expected;
    int32_t received;
    int32_t state;
};

struct orb_http_filter {
    m2_list* queue; // orb_http_slot, oldest first
    int32_t limit;  // bytes of one body, and of all that waits in the filter besides one head
};

// 1, or 0 for a limit below 1.
int orbx_http_filter_SetLimit(orb_http_filter* filter, int32_t bytes);

orb_http_filter* orb_http_filter_response_make();
int orb_http_filter_response_input(orb_http_filter* filter, const void* bytes, int length);
// The first slot's result: state 13 hands over the complete message (head and body, the slot
// is removed); state 12 a copy of the head and the body bytes received since the last call
// (null when none wait); state 11 and null while the head is incomplete; 21 and null after a failure.
orb_http_table* orb_http_filter_response_get(orb_http_filter* filter, m2_jitter** body, int* state);
void orb_http_filter_response_free(orb_http_filter* filter);

orb_http_filter* orb_http_filter_request_make();
int orb_http_filter_request_input(orb_http_filter* filter, const void* bytes, int length);
// Only complete requests come out (state 13); 11 or 12 with null while one is incomplete.
orb_http_table* orb_http_filter_request_get(orb_http_filter* filter, m2_jitter** body, int* state);
void orb_http_filter_request_free(orb_http_filter* filter);
