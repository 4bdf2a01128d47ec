/*
 * Runs one HTTP request over a box's TCP client and reports through the caller's callbacks. The
 * caller makes a request, sets method, fields and form, and then attaches it, which parses the
 * URL, connects and starts a timer. On connection the head and form are written; arriving bytes go
 * through a response filter, and each result goes to the response callback. Every event handler
 * first takes the guard on the request and compares the id it was given, and releases the guard
 * before calling out.
 */
#include "orb_http_request.h"

#include "m2_alloc.h"
#include "m2_sock.h"
#include "m2_string.h"
#include "orb_sem.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Request = orb_http_request;

constexpr int kSendBuffer = 131072;
constexpr int kReceiveBuffer = 1048576;

struct DefaultField {
    const char* name;
    const char* value; // null: the URL's host
};

constexpr DefaultField kDefaultFields[] = {
    {"Host", nullptr},
    {"User-Agent", "Mozilla/5.0 (compatible; MSIE6.0; MSIE 7.0; Windows NT 5.1) Gecko/20071127"},
    {"Accept", "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/gif,"
               "image/x-xbitmap,image/jpeg,image/png,*/*;q=0.5"},
    {"Accept-Language", "zh-cn,zh;q=0.5"},
    {"Accept-Charset", "GB2312,utf-8;q=0.7,*;q=0.7"},
    {"Keep-Alive", "300"},
    {"Connection", "Keep-Alive"},
};

void urlError(const char* url, int code)
{
    std::printf("error: url(%s) error %d!\n", url, code);
    std::fflush(stdout);
}

// The id -1 means no timer, so a second call does nothing, and onTimeout ignores an id that no
// longer matches.
void stopTimer(Request* r)
{
    if (r->timer > 0)
        orb_box_DeleteTimer(r->box, r->timer);
    r->timer = -1;
}

// Resetting sock makes the handlers ignore a late event for the old descriptor.
void dropSocket(Request* r)
{
    if (r->sock > 0)
        orb_box_DeleteSock(r->box, r->sock);
    r->sock = -1;
}

// Ends the exchange: the timer goes (and the socket when drop is set), then fn hears of it with
// the registry lock released.
void finish(orb_sem_guard& lock, Request* r, int fd, bool drop, orb_http_conn_fn fn, void* arg)
{
    stopTimer(r);
    if (drop)
        dropSocket(r);
    // The box is copied while the lock is held, because r must not be read after the release: the
    // callback may free the request.
    orb_box* box = r->box;
    lock.release();
    if (fn)
        fn(arg, box, fd);
}

// The head actually sent: method, target, the default fields, then the caller's fields and form.
orb_http_table* outgoingHead(Request* r)
{
    orb_http_table* t = orb_http_table_make();
    if (!t)
        return nullptr;
    const char* method = orb_http_table_GetMethod(r->table);
    orb_http_table_SetMethod(t, method ? method : "GET");
    char* target = orb_uri_GetURIRequest(r->uri);
    orb_http_table_SetRequest(t, target && *target ? target : "/");
    _m2_free(target);
    for (const auto& d : kDefaultFields)
        orb_http_table_SetField(t, d.name, d.value ? d.value : orb_uri_GetHost(r->uri));
    const char* name = nullptr;
    const char* value = nullptr;
    const char* raw = nullptr;
    // The table keeps its own position for these walks, so each one is rewound before it starts.
    orb_http_table_RewindField(r->table);
    while (orb_http_table_GetNextField(r->table, &name, &value))
        orb_http_table_SetField(t, name, value);
    orb_http_table_RewindForm(r->table);
    while (orb_http_table_GetNextForm(r->table, &name, &value, &raw))
        orb_http_table_SetForm(t, name, raw);
    return t;
}

// A short write counts as failure and is not continued. A null text, as from a failed conversion,
// fails too, while an empty one counts as sent.
bool writeAll(Request* r, const char* text)
{
    if (!text)
        return false;
    int n = static_cast<int>(std::strlen(text));
    return n == 0 || orb_box_TcpWrite(r->box, r->sock, text, n) == n;
}

bool sendRequest(Request* r)
{
    orb_http_table* head = outgoingHead(r);
    if (!head)
        return false;
    char* text = orb_http_table_GetHeaderStr(head);
    // Without form entries no body is written; with them the form goes out in a second write, and
    // only if the head went out whole.
    char* form = head->forms ? orb_http_table_GetFormStr(head) : nullptr;
    bool ok = writeAll(r, text) && (!head->forms || writeAll(r, form));
    _m2_free(text);
    _m2_free(form);
    orb_http_table_free(head);
    return ok;
}

void onConnected(void*, void* user, int fd)
{
    auto r = static_cast<Request*>(user);
    orb_sem_guard lock(r);
    // The test of held() comes first, as r may be read only when the guard is held.
    if (!lock.held() || fd != r->sock)
        return;
    m2_sock_set_send_buff(fd, kSendBuffer);
    m2_sock_set_recv_buff(fd, kReceiveBuffer);
    // The timer is left running here: the timeout started at attach also covers the wait for the
    // first response bytes.
    if (!sendRequest(r)) {
        finish(lock, r, fd, true, r->cb.failed, r->cb.failed_arg);
        return;
    }
    orb_box* box = r->box;
    // Copied under the lock, so that nothing in r is needed once it is released.
    orb_http_callback cb = r->cb;
    lock.release();
    if (cb.connected)
        cb.connected(cb.connected_arg, box, fd);
}

void onConnectFailed(void*, void* user, int fd)
{
    auto r = static_cast<Request*>(user);
    orb_sem_guard lock(r);
    if (!lock.held() || fd != r->sock)
        return;
    // The connection never came up, so finish is told not to delete the socket.
    finish(lock, r, fd, false, r->cb.failed, r->cb.failed_arg);
}

void onData(void*, void* user, int fd, char* bytes, int length)
{
    auto r = static_cast<Request*>(user);
    orb_sem_guard lock(r);
    if (!lock.held() || fd != r->sock)
        return;
    // Any received bytes end the timeout, so it limits connecting and waiting for the first data,
    // not the length of the transfer.
    stopTimer(r);
    orb_box* box = r->box;
    orb_http_callback cb = r->cb;
    if (!orb_http_filter_response_input(r->filter, bytes, length)) {
        finish(lock, r, fd, true, cb.failed, cb.failed_arg);
        return;
    }
    m2_jitter* body = nullptr;
    int state = 0;
    orb_http_table* head = orb_http_filter_response_get(r->filter, &body, &state);
    // No result yet: the head is incomplete or no body bytes wait, so the callback is not
    // bothered.
    if (!head)
        return;
    // The URL text, head and body are all independent of r, so the response callback may free the
    // request.
    char* url = orb_uri_GetURIString(r->uri);
    lock.release();
    if (cb.response)
        cb.response(cb.response_arg, box, fd, url, head, body, state);
    // These three are freed as soon as the callback returns, so it must copy what it wants to
    // keep.
    _m2_free(url);
    orb_http_table_free(head);
    m2_jitter_free(body);
}

void onClosed(void*, void* user, int fd)
{
    auto r = static_cast<Request*>(user);
    orb_sem_guard lock(r);
    if (!lock.held() || fd != r->sock)
        return;
    // For a body that runs until the peer closes, this callback marks the end; its bytes went out
    // before as state 12 results.
    finish(lock, r, fd, false, r->cb.closed, r->cb.closed_arg);
}

void onTimeout(void*, void* user, int id, int)
{
    auto r = static_cast<Request*>(user);
    orb_sem_guard lock(r);
    if (!lock.held() || id != r->timer)
        return;
    // The descriptor is passed by value, so the callback still gets the old number although finish
    // resets r->sock to -1.
    finish(lock, r, r->sock, true, r->cb.failed, r->cb.failed_arg);
}

// The URL as an http URL; a text without host is taken as one without its "http://".
orb_uri* parseUrl(const char* url)
{
    orb_uri* u = orb_uri_malloc(url);
    if (!u) {
        urlError(url, 1);
        return nullptr;
    }
    // The printed codes tell the cases apart: 1 for a text that does not parse, 3 for one that
    // fails with the prefix added, 4 when scheme or host is still lacking, and 5 for a scheme
    // other than http, https included.
    if (!orb_uri_GetHost(u)) {
        orb_uri_free(u);
        std::string prefixed = std::string("http://") + url;
        u = orb_uri_malloc(prefixed.c_str());
        if (!u) {
            urlError(url, 3);
            return nullptr;
        }
        if (!orb_uri_GetScheme(u) || !orb_uri_GetHost(u)) {
            urlError(url, 4);
            orb_uri_free(u);
            return nullptr;
        }
    }
    if (m2_stricmp(orb_uri_GetScheme(u), "http") != 0) {
        urlError(url, 5);
        orb_uri_free(u);
        return nullptr;
    }
    return u;
}

// Fails an attach: the request is freed, as callers of a failed attach expect.
int refuse(orb_sem_guard& lock, Request* r)
{
    // orb_http_request_free takes a guard of its own, so this one is let go first. The caller must
    // not use the request afterwards.
    lock.release();
    orb_http_request_free(r);
    return 0;
}

// Runs one change of the caller's table under the guard, and does nothing when the guard is not
// held. The table is read when the connection is up, so changes made after that do not reach the
// request already sent.
template <typename Work>
void withTable(Request* r, Work work)
{
    orb_sem_guard lock(r);
    if (lock.held())
        work(r->table);
}

} // namespace

orb_http_request* orb_http_request_make()
{
    auto r = static_cast<Request*>(_m2_malloc(sizeof(Request)));
    if (!r)
        return nullptr;
    // Zeroing leaves box, URL, filter and callbacks null until attach fills them; the ids below
    // need -1 instead.
    std::memset(r, 0, sizeof *r);
    r->sock = -1;
    r->timer = -1;
    r->timeout_ms = ORB_HTTP_REQUEST_TIMEOUT_MS;
    r->body_limit = ORB_HTTP_BODY_LIMIT;
    r->table = orb_http_table_make();
    // A request that could not be registered is taken apart by hand, as orb_http_request_free
    // works only on one whose guard can be held.
    if (!r->table || !__orb_sem_insert(r)) {
        orb_http_table_free(r->table);
        _m2_free(r);
        return nullptr;
    }
    return r;
}

// Attach reads this value when it starts the timer, so it has to be set before that; a later
// change does not move a running timer.
int orbx_http_request_SetTimeout(orb_http_request* request, int milliseconds)
{
    orb_sem_guard lock(request);
    if (!lock.held() || milliseconds < 1)
        return 0;
    request->timeout_ms = milliseconds;
    return 1;
}

// Attach copies this value into the new filter, so a change after it has no effect on the
// exchange.
int orbx_http_request_SetBodyLimit(orb_http_request* request, int32_t bytes)
{
    orb_sem_guard lock(request);
    if (!lock.held() || bytes < 1)
        return 0;
    request->body_limit = bytes;
    return 1;
}

int orbx_http_request_attach(orb_box* box, int, orb_http_request* request, const char* url, const char* proxy_host,
                             uint16_t proxy_port, orb_http_conn_fn connected, void* connected_arg,
                             orb_http_conn_fn failed, void* failed_arg, orb_http_response_fn response,
                             void* response_arg, orb_http_conn_fn closed, void* closed_arg)
{
    if (!box || !request || !url)
        return 0;
    // Held over the whole setup: the event handlers take the same guard, so they find socket,
    // timer and filter in place.
    orb_sem_guard lock(request);
    if (!lock.held())
        return 0;
    // From here on each failure goes through refuse, which frees the request.
    Request* r = request;
    r->box = box;
    r->uri = parseUrl(url);
    if (!r->uri) {
        std::printf("error: http 'URL' parse error in orbx_http_request_make()!\n");
        std::fflush(stdout);
        return refuse(lock, r);
    }
    if (proxy_host) {
        r->proxy_host = m2_strdup(proxy_host);
        if (!r->proxy_host)
            return refuse(lock, r);
    }
    r->proxy_port = proxy_port;
    // Stored before the client is created, as the handlers take the callbacks from here.
    r->cb = orb_http_callback{connected, connected_arg, failed, failed_arg, response, response_arg, closed, closed_arg};
    // A proxy replaces only the address to connect to; the Host field still comes from the URL.
    const char* host = r->proxy_host ? r->proxy_host : orb_uri_GetHost(r->uri);
    uint16_t port = r->proxy_host ? r->proxy_port : orb_uri_GetPort(r->uri);
    r->sock = orb_box_NewTcpClient(box, host, port, onConnected, r, onConnectFailed, r, onData, r, onClosed, r);
    if (r->sock < 1) {
        r->sock = -1;
        std::printf(r->proxy_host ? "error: proxy '%s:%d' error in orbx_http_request_make()!\n"
                                  : "error: host '%s:%d' error in orbx_http_request_make()!\n",
                    host, static_cast<int>(port));
        std::fflush(stdout);
        return refuse(lock, r);
    }
    r->timer = orb_box_NewOnceTimer(box, r->timeout_ms, onTimeout, r);
    // Without a timer no filter is made, so the one test below catches both failures.
    r->filter = r->timer > 0 ? orb_http_filter_response_make() : nullptr;
    if (!r->filter || !orbx_http_filter_SetLimit(r->filter, r->body_limit))
        return refuse(lock, r);
    return 1;
}

int orb_http_request_attach(orb_box* box, int flag, orb_http_request* request, const char* url,
                            orb_http_conn_fn connected, void* connected_arg, orb_http_conn_fn failed, void* failed_arg,
                            orb_http_response_fn response, void* response_arg, orb_http_conn_fn closed,
                            void* closed_arg)
{
    return orbx_http_request_attach(box, flag, request, url, nullptr, 0, connected, connected_arg, failed, failed_arg,
                                    response, response_arg, closed, closed_arg);
}

void orb_http_request_SetMethod(orb_http_request* request, const char* method)
{
    withTable(request, [&](orb_http_table* t) { orb_http_table_SetMethod(t, method); });
}

void orb_http_request_SetField(orb_http_request* request, const char* name, const char* value)
{
    withTable(request, [&](orb_http_table* t) { orb_http_table_SetField(t, name, value); });
}

void orb_http_request_UnsetField(orb_http_request* request, const char* name)
{
    withTable(request, [&](orb_http_table* t) { orb_http_table_UnsetField(t, name); });
}

void orb_http_request_SetForm(orb_http_request* request, const char* name, const char* value)
{
    withTable(request, [&](orb_http_table* t) { orb_http_table_SetForm(t, name, value); });
}

void orb_http_request_UnsetForm(orb_http_request* request, const char* name)
{
    withTable(request, [&](orb_http_table* t) { orb_http_table_UnsetForm(t, name); });
}

// Lends the request's own URL object: it must not be freed, and it ends with the request. It is
// null before attach. The guard is gone on return, so it does not protect later use.
orb_uri* orb_http_request_GetUri_in(orb_http_request* request)
{
    orb_sem_guard lock(request);
    return lock.held() ? request->uri : nullptr;
}

// Gives a copy that the caller owns, independent of the request's lifetime.
orb_uri* orb_http_request_GetUri(orb_http_request* request)
{
    orb_sem_guard lock(request);
    return lock.held() ? orb_uri_clone(request->uri) : nullptr;
}

// The text is a separate allocation for the caller to free, as onData does with its own.
char* orb_http_request_GetUrl(orb_http_request* request)
{
    orb_sem_guard lock(request);
    return lock.held() ? orb_uri_GetURIString(request->uri) : nullptr;
}

orb_box* orb_http_request_GetBox(orb_http_request* request)
{
    orb_sem_guard lock(request);
    return lock.held() ? request->box : nullptr;
}

void orb_http_request_free(orb_http_request* request)
{
    orb_sem_guard lock(request);
    if (!lock.held())
        return;
    // The request leaves the registry first, with the guard still held. Socket and timer go next,
    // since their handlers use the filter and table freed below. None of the caller's callbacks is
    // called from here.
    __orb_sem_remove(request);
    dropSocket(request);
    stopTimer(request);
    _m2_free(request->proxy_host);
    orb_uri_free(request->uri);
    orb_http_filter_response_free(request->filter);
    orb_http_table_free(request->table);
    _m2_free(request);
}
