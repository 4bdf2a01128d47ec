/*
 * Opens a TCP connection to an HTTP proxy, asks it with CONNECT for a tunnel to a target, then
 * hands the received bytes to the caller. Attaching starts the socket and a one-shot timer; the
 * connect event sends the request, and arriving bytes are collected until the answer's empty line.
 * Once the answer is accepted, later data go straight to the data callback. Each event handler
 * locks the tunnel through the registry and ignores events whose socket or timer id is not the
 * stored one.
 */
#include "orb_proxy_http.h"

#include "m2_alloc.h"
#include "m2_base64.h"
#include "m2_sock.h"
#include "m2_string.h"
#include "orb_sem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Tunnel = orb_proxy_http;

constexpr int kBuffer = 1048576;
constexpr int kTunnelRead = 10240;

// A null source becomes an empty string and a long one is cut: a 70-character user name keeps 64
// characters and the NUL in its 65 bytes.
void copyCut(char* dst, size_t size, const char* src)
{
    std::snprintf(dst, size, "%s", src ? src : "");
}

void stopTimer(Tunnel* t)
{
    if (t->timer > 0)
        orb_box_DeleteTimer(t->box, t->timer);
    t->timer = -1;
}

// With sock at -1, an event still under way for the old id fails the handlers' fd comparison and
// is ignored.
void dropSocket(Tunnel* t)
{
    if (t->sock > 0)
        orb_box_DeleteSock(t->box, t->sock);
    t->sock = -1;
}

// Ends the exchange: the timer goes (and the socket when drop is set), then fn hears of it with
// the registry lock released.
void finish(orb_sem_guard& lock, Tunnel* t, int fd, bool drop, orb_proxy_conn_fn fn, void* arg)
{
    stopTimer(t);
    if (drop)
        dropSocket(t);
    // The tunnel may be freed once the lock is gone, so nothing below reads t. fd is a copy as
    // well: fn still gets the real id after dropSocket has set t->sock to -1.
    lock.release();
    if (fn)
        fn(arg, fd);
}

// The CONNECT request in the exchange buffer; its length, or -1 when it does not fit.
int buildRequest(Tunnel* t)
{
    int n = std::snprintf(t->exchange, sizeof t->exchange,
                          "CONNECT %s:%d HTTP/1.0\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; "
                          "Alexa Toolbar)\r\nProxy-Connection: Keep-Alive\r\nContent-Length: 0\r\nHost: %s:%d\r\n"
                          "Pragma: no-cache\r\n",
                          t->target_host, t->target_port, t->target_host, t->target_port);
    // An empty user sends no authorization line, even when a password was given.
    if (t->user[0]) {
        char credentials[sizeof t->user + sizeof t->password + 2];
        std::snprintf(credentials, sizeof credentials, "%s:%s", t->user, t->password);
        // Base64 turns 3 bytes into 4 characters: at most 64 + 1 + 64 = 129 bytes of credentials
        // give 172 characters, and this buffer holds 132 * 4 / 3 + 8 = 184.
        char encoded[sizeof credentials * 4 / 3 + 8];
        if (m2_base64_encode(encoded, credentials, static_cast<int>(std::strlen(credentials))) < 0)
            return -1;
        n += std::snprintf(t->exchange + n, sizeof t->exchange - static_cast<size_t>(n),
                           "Proxy-Authorization: Basic %s\r\n", encoded);
    }
    n += std::snprintf(t->exchange + n, sizeof t->exchange - static_cast<size_t>(n), "\r\n");
    // snprintf returns the length it wanted to write, so n at or above the buffer size means the
    // request was cut.
    return n < static_cast<int>(sizeof t->exchange) ? n : -1;
}

// Returns the position behind a run of digits, or null when there is none: for "200 OK" it is the
// blank.
const char* digits(const char* p)
{
    const char* start = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    return p > start ? p : nullptr;
}

// "HTTP/" major (not 0) "." minor " " status " ", and the status must be 200.
bool accepted(const char* answer)
{
    if (std::strncmp(answer, "HTTP/", 5) != 0)
        return false;
    const char* p = answer + 5;
    const char* end = digits(p);
    if (!end || std::strtol(p, nullptr, 10) == 0 || *end != '.')
        return false;
    p = digits(end + 1);
    if (!p || *p != ' ')
        return false;
    const char* status = p + 1;
    end = digits(status);
    // The run must be exactly three digits with a blank behind it: "HTTP/1.1 200 OK" passes, while
    // status 2001 or 407 is refused.
    return end && *end == ' ' && end - status == 3 && std::strncmp(status, "200", 3) == 0;
}

void onConnected(void*, void* user, int fd)
{
    auto t = static_cast<Tunnel*>(user);
    orb_sem_guard lock(t);
    if (!lock.held() || fd != t->sock)
        return;
    m2_sock_set_send_buff(fd, kBuffer);
    m2_sock_set_recv_buff(fd, kBuffer);
    orbx_box_SetMaxReadLen(t->box, fd, 1);
    std::printf("info: connect to proxy server(%s:%d) OK!\n", t->proxy_host, t->proxy_port);
    std::fflush(stdout);
    int n = buildRequest(t);
    // The answer is collected from the front of exchange, over the request.
    t->answer_length = 0;
    // A partial write counts as a failure, because nothing here would send the rest.
    if (n > 0 && orb_box_TcpWrite(t->box, fd, t->exchange, n) == n)
        return;
    finish(lock, t, fd, true, t->failed, t->failed_arg);
}

void onConnectFailed(void*, void* user, int fd)
{
    auto t = static_cast<Tunnel*>(user);
    orb_sem_guard lock(t);
    if (!lock.held() || fd != t->sock)
        return;
    finish(lock, t, fd, false, t->failed, t->failed_arg);
}

void onData(void*, void* user, int fd, char* bytes, int length)
{
    auto t = static_cast<Tunnel*>(user);
    orb_sem_guard lock(t);
    if (!lock.held() || fd != t->sock)
        return;
    if (t->established) {
        // Callback and argument are copied under the lock, since t must not be read after the
        // release.
        orb_proxy_data_fn data = t->data;
        void* arg = t->data_arg;
        lock.release();
        if (data)
            data(arg, fd, bytes, length);
        return;
    }
    // The answer is read one byte at a time, so nothing behind it is taken before the tunnel stands.
    int at = 0;
    const int answer = orbx_proxy_http_AnswerInput(t->exchange, &t->answer_length, bytes, length, &at);
    if (answer == 0)
        return;
    if (answer < 0) {
        finish(lock, t, fd, true, t->failed, t->failed_arg);
        return;
    }
    // The time limit covers only the way to acceptance; an established tunnel may stay idle.
    stopTimer(t);
    orbx_box_SetMaxReadLen(t->box, fd, kTunnelRead);
    t->established = 1;
    orb_proxy_conn_fn ready = t->ready;
    void* readyArg = t->ready_arg;
    orb_proxy_data_fn data = t->data;
    void* dataArg = t->data_arg;
    lock.release();
    if (ready)
        ready(readyArg, fd);
    // ready runs first, so the caller knows of the tunnel before its first bytes. If 100 bytes
    // came in and the answer ended after 39, data gets the last 61.
    if (at < length && data)
        data(dataArg, fd, bytes + at, length - at);
}

// A connection that ends before the answer is complete is also reported through closed, not
// through failed.
void onClosed(void*, void* user, int fd)
{
    auto t = static_cast<Tunnel*>(user);
    orb_sem_guard lock(t);
    if (!lock.held() || fd != t->sock)
        return;
    finish(lock, t, fd, false, t->closed, t->closed_arg);
}

void onTimeout(void*, void* user, int id, int)
{
    auto t = static_cast<Tunnel*>(user);
    orb_sem_guard lock(t);
    // stopTimer sets the stored id to -1, so a timeout that was already waiting for the lock when
    // the answer was accepted does nothing.
    if (!lock.held() || id != t->timer)
        return;
    finish(lock, t, t->sock, true, t->failed, t->failed_arg);
}

} // namespace

int orbx_proxy_http_AnswerInput(char* answer, int32_t* answer_length, const char* bytes, int length, int* used)
{
    int at = 0;
    bool ended = false;
    while (at < length && !ended) {
        // One byte stays reserved for the NUL: 1023 characters fit, and the next one is refused.
        if (*answer_length + 1 >= ORB_PROXY_HTTP_ANSWER_LIMIT) {
            std::printf("error: return request too long(%d)!\n", *answer_length + 1);
            std::fflush(stdout);
            *used = at;
            return -1;
        }
        answer[(*answer_length)++] = bytes[at++];
        answer[*answer_length] = 0;
        // The end is looked for in the collected text, not in the new bytes, so an empty line
        // split over several calls is still found.
        ended = *answer_length >= 4 && std::strcmp(answer + *answer_length - 4, "\r\n\r\n") == 0;
    }
    *used = at;
    if (!ended)
        return 0;
    if (accepted(answer))
        return 1;
    std::printf("error: return request status error!\n");
    std::fflush(stdout);
    return -1;
}

orb_proxy_http* orb_proxy_http_make()
{
    auto t = static_cast<Tunnel*>(_m2_malloc(sizeof(Tunnel)));
    if (!t)
        return nullptr;
    std::memset(t, 0, sizeof *t);
    t->sock = -1;
    t->timer = -1;
    t->timeout_ms = ORB_PROXY_HTTP_TIMEOUT_MS;
    // The other functions act only on a registered handle, so a tunnel that can't be registered is
    // useless and is released at once.
    if (!__orb_sem_insert(t)) {
        _m2_free(t);
        return nullptr;
    }
    return t;
}

// Values below 1 are refused. The time is read when attach creates its timer, so a later change
// does not move a running one.
int orbx_proxy_http_SetTimeout(orb_proxy_http* tunnel, int milliseconds)
{
    orb_sem_guard lock(tunnel);
    if (!lock.held() || milliseconds < 1)
        return 0;
    tunnel->timeout_ms = milliseconds;
    return 1;
}

int orb_proxy_http_attach(orb_box* box, orb_proxy_http* tunnel, const char* proxy_host, uint16_t proxy_port,
                          const char* user, const char* password, const char* target_host, uint16_t target_port,
                          orb_proxy_conn_fn ready, void* ready_arg, orb_proxy_conn_fn failed, void* failed_arg,
                          orb_proxy_data_fn data, void* data_arg, orb_proxy_conn_fn closed, void* closed_arg)
{
    if (!box || !tunnel || !proxy_host || !target_host)
        return 0;
    // The lock is held until both ids are stored; a handler on another thread therefore can't
    // compare its fd with a socket id not yet written.
    orb_sem_guard lock(tunnel);
    if (!lock.held())
        return 0;
    Tunnel* t = tunnel;
    t->box = box;
    copyCut(t->proxy_host, sizeof t->proxy_host, proxy_host);
    t->proxy_port = proxy_port;
    copyCut(t->user, sizeof t->user, user);
    copyCut(t->password, sizeof t->password, password);
    copyCut(t->target_host, sizeof t->target_host, target_host);
    t->target_port = target_port;
    t->ready = ready;
    t->ready_arg = ready_arg;
    t->failed = failed;
    t->failed_arg = failed_arg;
    t->data = data;
    t->data_arg = data_arg;
    t->closed = closed;
    t->closed_arg = closed_arg;
    t->sock = orb_box_NewTcpClient(box, t->proxy_host, proxy_port, onConnected, t, onConnectFailed, t, onData, t,
                                   onClosed, t);
    if (t->sock < 1) {
        t->sock = -1;
        return 0;
    }
    // This single timer runs from here over both the connecting and the proxy's answer.
    t->timer = orb_box_NewOnceTimer(box, t->timeout_ms, onTimeout, t);
    if (t->timer < 1) {
        t->timer = -1;
        // Without a timer a silent proxy would never be given up, so the socket goes too and the
        // caller learns of it from the 0.
        dropSocket(t);
        return 0;
    }
    return 1;
}

// Does nothing for a handle that is not registered, which makes a second free of the same tunnel
// harmless as long as its address has not been registered again.
void orb_proxy_http_free(orb_proxy_http* tunnel)
{
    orb_sem_guard lock(tunnel);
    if (!lock.held())
        return;
    // Socket and timer are deleted while the record, which holds box and both ids, still exists.
    dropSocket(tunnel);
    stopTimer(tunnel);
    __orb_sem_remove(tunnel);
    _m2_free(tunnel);
}
