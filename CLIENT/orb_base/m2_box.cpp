#include "m2_box.h"

#include "orb_live.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

struct SockEntry {
    int32_t kind; // 1 outgoing TCP, 2 handed-in TCP, 3 datagram client, 4 TCP server, 5 datagram server
    int32_t fd;
    m2_sock_client* client;
    m2_sock_server* server;
    int32_t read_size;
    m2_box_conn_fn connected;
    void* cu;
    m2_box_conn_fn failed;
    void* fu;
    m2_box_read_fn read;
    void* ru;
    m2_box_conn_fn closed;
    void* clu;
    m2_box_dgram_fn datagram;
    void* du;
    m2_box_accept_fn accept;
    void* au;
};

struct TimerRecord {
    int32_t id;
    int32_t fired;
    m2_box_timer_fn callback;
    void* user;
};

class Locked {
public:
    explicit Locked(m2_box* box) : m_lock(box->lock)
    {
        if (m_lock)
            m2_sem_lock(m_lock);
    }
    ~Locked()
    {
        if (m_lock)
            m2_sem_unlock(m_lock);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    m2_sem* m_lock;
};

int isBroken(m2_box* box)
{
    return __atomic_load_n(&box->ev.brk, __ATOMIC_ACQUIRE);
}

SockEntry* findSock(m2_box* box, int fd)
{
    void* v = nullptr;
    return m2_ihash_find(box->socks, fd, &v) ? static_cast<SockEntry*>(v) : nullptr;
}

TimerRecord* findTimer(m2_box* box, int id)
{
    void* v = nullptr;
    return m2_ihash_find(box->timers, id, &v) ? static_cast<TimerRecord*>(v) : nullptr;
}

m2_list* findFd(m2_fd_table* t, int interest, int fd)
{
    void* node = nullptr;
    return m2_ihash_find(t->index[interest], fd, &node) ? static_cast<m2_list*>(node) : nullptr;
}

constexpr uint32_t kInterestEvents[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};
// Buckets of each interest's handle index; chains stay short up to a few thousand handles.
constexpr int kHandleBuckets = 4096;

// The epoll events the handle's interests ask for.
uint32_t wantedEvents(m2_fd_table* t, int fd)
{
    uint32_t events = 0;
    for (int i = 0; i < 3; ++i) {
        if (findFd(t, i, fd))
            events |= kInterestEvents[i];
    }
    return events;
}

// The event carries the handle and the interests it was entered with, so a wait's results need no lookup.
int changeWatch(m2_box* box, int op, int fd, uint32_t events)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = (uint64_t{events} << 32) | static_cast<uint32_t>(fd);
    return epoll_ctl(box->ev.epfd, op, fd, &ev);
}

// Brings epoll in line with the handle's interests, which were had before the change. A handle closed
// and opened again under its number may have left epoll meanwhile; one epoll does not take is looked at
// in the next pass.
void watch(m2_box* box, int fd, uint32_t had)
{
    const uint32_t wanted = wantedEvents(&box->ev.fds, fd);
    if (wanted == had)
        return;
    if (wanted == 0) {
        changeWatch(box, EPOLL_CTL_DEL, fd, 0);
        return;
    }
    const int op = had == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (changeWatch(box, op, fd, wanted) == 0)
        return;
    if (errno == EEXIST && changeWatch(box, EPOLL_CTL_MOD, fd, wanted) == 0)
        return;
    if (errno == ENOENT && changeWatch(box, EPOLL_CTL_ADD, fd, wanted) == 0)
        return;
    box->ev.unwatched = 1;
}

// A handle entered now was not part of the last wait, even when it reuses the number of one that was
// ready in it: the rest of the pass must not serve it.
void forgetReady(m2_box* box, int fd)
{
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < box->ev.nready[i]; ++k) {
            if (box->ev.ready[i][k] == fd)
                box->ev.ready[i][k] = -1;
        }
    }
}

int addFd(m2_box* box, int interest, int fd, m2_box_raw_fn callback, void* user)
{
    m2_fd_table* t = &box->ev.fds;
    if (fd < 1 || !callback || findFd(t, interest, fd))
        return 0;
    auto e = static_cast<m2_fd_entry*>(orb_live_malloc(sizeof(m2_fd_entry)));
    m2_list* node = e ? m2_list_new() : nullptr;
    if (!node) {
        orb_live_free(e);
        return 0;
    }
    *e = {interest, fd, callback, user};
    node->data = e;
    if (!m2_ihash_insert(t->index[interest], fd, node)) {
        orb_live_free(e);
        m2_list_delete_link_only(node, node);
        return 0;
    }
    const uint32_t had = wantedEvents(t, fd) & ~kInterestEvents[interest];
    forgetReady(box, fd);
    node->next = t->entries[interest];
    if (node->next)
        node->next->prev = node;
    t->entries[interest] = node;
    ++t->counts[interest];
    ++t->total;
    watch(box, fd, had);
    return 1;
}

void removeNode(m2_box* box, int interest, m2_list* node)
{
    m2_fd_table* t = &box->ev.fds;
    const int fd = static_cast<m2_fd_entry*>(node->data)->fd;
    const uint32_t had = wantedEvents(t, fd);
    m2_ihash_delete(t->index[interest], fd);
    orb_live_free(node->data);
    t->entries[interest] = m2_list_delete_link_only(t->entries[interest], node);
    --t->counts[interest];
    --t->total;
    watch(box, fd, had);
}

void removeFd(m2_box* box, int interest, int fd)
{
    m2_list* node = findFd(&box->ev.fds, interest, fd);
    if (node)
        removeNode(box, interest, node);
}

bool hasAnyInterest(m2_box* box, int fd)
{
    for (int i = 0; i < 3; ++i) {
        if (findFd(&box->ev.fds, i, fd))
            return true;
    }
    return false;
}

// Frees a socket entry; with close_it the socket goes too, otherwise the handle stays open.
void freeSock(SockEntry* s, bool close_it)
{
    if (s->client)
        close_it ? m2_sock_client_free(s->client) : m2_sock_client_release(s->client);
    else if (s->server)
        close_it ? m2_sock_server_free(s->server) : m2_sock_server_release(s->server);
    else if (close_it)
        close(s->fd);
    orb_live_free(s);
}

void dropSock(m2_box* box, SockEntry* s, bool close_it)
{
    m2_ihash_delete(box->socks, s->fd);
    --box->nsock;
    freeSock(s, close_it);
}

SockEntry* newSock(m2_box* box, int kind, int fd)
{
    auto s = static_cast<SockEntry*>(orb_live_malloc(sizeof(SockEntry)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->kind = kind;
    s->fd = fd;
    s->read_size = M2_BOX_STREAM_READ_SIZE;
    if (!m2_ihash_insert(box->socks, fd, s)) {
        orb_live_free(s);
        return nullptr;
    }
    ++box->nsock;
    return s;
}

// Takes every interest of fd and its entry away; with close_it the socket goes too. False when fd had no entry.
bool removeSock(m2_box* box, int fd, bool close_it)
{
    for (int i = 0; i < 3; ++i)
        removeFd(box, i, fd);
    SockEntry* s = findSock(box, fd);
    if (!s)
        return false;
    dropSock(box, s, close_it);
    return true;
}

// Undoes a half-made socket: its interests, its entry and the socket itself.
int undoSock(m2_box* box, SockEntry* s)
{
    removeSock(box, s->fd, true);
    return -1;
}

// The entry of a client socket just made; the client goes when no entry can be made.
SockEntry* adoptClient(m2_box* box, int kind, m2_sock_client* c)
{
    SockEntry* s = newSock(box, kind, c->fd);
    if (!s) {
        m2_sock_client_free(c);
        return nullptr;
    }
    s->client = c;
    return s;
}

// Points a timer at another callback; the record, or null when there is no such timer.
TimerRecord* retargetTimer(m2_box* box, int id, m2_box_timer_fn callback, void* user)
{
    TimerRecord* r = findTimer(box, id);
    if (!r)
        return nullptr;
    r->callback = callback;
    r->user = user;
    return r;
}

// The box's one stream buffer: too large for a loop thread's stack, and made only by a box that reads a
// stream. Null when it cannot be had.
char* streamBuffer(m2_box* box)
{
    if (!box->stream_buffer)
        box->stream_buffer = static_cast<char*>(orb_live_malloc(M2_BOX_STREAM_READ_SIZE + 1));
    return box->stream_buffer;
}

// A read that fills its size may have left more in the socket: up to this many are taken in one pass,
// which saves a wait between them while the other handles still get their turn.
constexpr int kStreamReadsPerPass = 4;

// One read of a stream handle and its callback. True when the read filled its size, so the socket may
// hold more.
bool streamReadOnce(m2_box* box, int fd)
{
    char* buffer = nullptr;
    m2_box_read_fn read = nullptr;
    m2_box_conn_fn closed = nullptr;
    void* user = nullptr;
    int n = 0;
    int size = 0;
    {
        Locked l(box);
        SockEntry* s = findSock(box, fd);
        buffer = s ? streamBuffer(box) : nullptr;
        if (!buffer)
            return false;
        size = s->read_size;
        n = static_cast<int>(recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return false;
        if (n > 0) {
            read = s->read;
            user = s->ru;
        } else {
            removeFd(box, 0, fd);
            closed = s->closed;
            user = s->clu;
        }
    }
    if (n <= 0) {
        if (closed)
            closed(box->cb_handle, user, fd);
        return false;
    }
    buffer[n] = 0;
    if (read)
        read(box->cb_handle, user, fd, buffer, n);
    return n == size;
}

void streamRead(void* arg)
{
    auto box = static_cast<m2_box*>(arg);
    const int fd = box->ev.fds.current;
    for (int k = 0; k < kStreamReadsPerPass; ++k) {
        if (!streamReadOnce(box, fd) || isBroken(box))
            return;
    }
}

// Dotted text of a host-order IPv4 address into out (16 bytes at least), without inet_ntop's formatting
// machinery, which would cost more than the rest of a datagram's delivery.
void formatIp(uint32_t ip, char* out)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned part = (ip >> shift) & 0xff;
        if (part >= 100)
            *out++ = static_cast<char>('0' + part / 100);
        if (part >= 10)
            *out++ = static_cast<char>('0' + part / 10 % 10);
        *out++ = static_cast<char>('0' + part % 10);
        *out++ = shift > 0 ? '.' : '\0';
    }
}

void datagramRead(void* arg)
{
    auto box = static_cast<m2_box*>(arg);
    char buffer[M2_BOX_DATAGRAM_READ_SIZE + 1];
    m2_peer_addr peer{};
    m2_box_dgram_fn cb = nullptr;
    void* user = nullptr;
    int fd = box->ev.fds.current;
    int n = 0;
    {
        Locked l(box);
        SockEntry* s = findSock(box, fd);
        if (!s)
            return;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        n = static_cast<int>(
            recvfrom(fd, buffer, M2_BOX_DATAGRAM_READ_SIZE, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n >= 0) {
            peer.addr = from;
            peer.addr_len = sizeof from;
            formatIp(ntohl(from.sin_addr.s_addr), peer.ip_text);
            peer.ip = ntohl(from.sin_addr.s_addr);
            peer.port = ntohs(from.sin_port);
        }
        cb = s->datagram;
        user = s->du;
    }
    if (n < 1)
        n = 0;
    buffer[n] = 0;
    if (cb)
        cb(box->cb_handle, user, fd, buffer, n, &peer);
}

void connectFailed(void* arg)
{
    auto box = static_cast<m2_box*>(arg);
    int fd = box->ev.fds.current;
    m2_box_conn_fn failed = nullptr;
    void* user = nullptr;
    {
        Locked l(box);
        SockEntry* s = findSock(box, fd);
        if (!s)
            return;
        removeFd(box, 1, fd);
        removeFd(box, 2, fd);
        failed = s->failed;
        user = s->fu;
    }
    if (failed)
        failed(box->cb_handle, user, fd);
}

void connectDone(void* arg)
{
    auto box = static_cast<m2_box*>(arg);
    int fd = box->ev.fds.current;
    m2_box_conn_fn cb = nullptr;
    void* user = nullptr;
    {
        Locked l(box);
        SockEntry* s = findSock(box, fd);
        if (!s)
            return;
        removeFd(box, 1, fd);
        removeFd(box, 2, fd);
        int pending = 0;
        m2_sock_fd_status(fd, &pending);
        bool ok = m2_sock_is_fd_valid(fd, nullptr) && pending == 0;
        if (ok && !addFd(box, 0, fd, streamRead, box) && !findFd(&box->ev.fds, 0, fd))
            ok = false;
        if (ok) {
            m2_sock_keep_alive(fd);
            cb = s->connected;
            user = s->cu;
        } else {
            cb = s->failed;
            user = s->fu;
        }
    }
    if (cb)
        cb(box->cb_handle, user, fd);
}

void acceptOne(void* arg)
{
    auto box = static_cast<m2_box*>(arg);
    int fd = box->ev.fds.current;
    char ip[20] = {};
    uint16_t port = 0;
    int nfd = -1;
    m2_box_accept_fn cb = nullptr;
    void* user = nullptr;
    {
        Locked l(box);
        SockEntry* s = findSock(box, fd);
        if (!s)
            return;
        nfd = m2_sock_server_accept(s->server, ip, sizeof ip - 1, &port);
        cb = s->accept;
        user = s->au;
    }
    if (nfd <= 0)
        return;
    m2_sock_keep_alive(nfd);
    if (cb)
        cb(box->cb_handle, user, fd, nfd, ip, port);
    else
        close(nfd);
}

void timerTrampoline(void* arg)
{
    auto box = static_cast<m2_box*>(arg);
    m2_box_timer_fn cb = nullptr;
    void* user = nullptr;
    int id = -1;
    int fired = 0;
    {
        Locked l(box);
        id = box->ev.timers.current_id;
        TimerRecord* r = findTimer(box, id);
        if (!r)
            return;
        fired = ++r->fired;
        cb = r->callback;
        user = r->user;
    }
    if (cb)
        cb(box->cb_handle, user, id, fired);
}

void serveTimer(m2_box* box)
{
    m2_timer_fn cb = nullptr;
    void* user = nullptr;
    {
        Locked l(box);
        m2_timer_queue_pop(&box->ev.timers, &cb, &user);
    }
    if (cb)
        cb(user);
    Locked l(box);
    m2_timer_queue_clear_current(&box->ev.timers);
}

int timeoutMs(m2_box* box)
{
    m2_timeval tv{};
    if (!m2_timer_queue_next(&box->ev.timers, &tv))
        return -1;
    int64_t us = int64_t{tv.tv_sec} * 1000000 + tv.tv_usec;
    int64_t ms = (us + 999) / 1000;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

// Sorts the epoll results into ready handles per interest, highest handle first, so that under load no
// handle waits more than one pass. A failed connection shows as except only, so that a connecting socket
// never looks writable.
int collectReady(m2_box* box, int n, bool* timerDue)
{
    int total = 0;
    for (int i = 0; i < 3; ++i)
        box->ev.nready[i] = 0;
    for (int k = 0; k < n; ++k) {
        const epoll_event& e = box->ev.events[k];
        const int fd = static_cast<int>(static_cast<uint32_t>(e.data.u64));
        if (fd == box->ev.timerfd) {
            *timerDue = true;
            continue;
        }
        const auto wanted = static_cast<uint32_t>(e.data.u64 >> 32);
        const bool err = (e.events & EPOLLERR) != 0;
        const bool ready[3] = {
            (wanted & EPOLLIN) && (e.events & (EPOLLIN | EPOLLHUP | EPOLLERR)),
            (wanted & EPOLLOUT) && (e.events & EPOLLOUT) && !(err && (wanted & EPOLLPRI)),
            (wanted & EPOLLPRI) && (e.events & (EPOLLPRI | EPOLLERR)),
        };
        for (int i = 0; i < 3; ++i) {
            if (ready[i]) {
                box->ev.ready[i][box->ev.nready[i]++] = fd;
                ++total;
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        int32_t* ready = box->ev.ready[i];
        if (box->ev.nready[i] > 1)
            std::sort(ready, ready + box->ev.nready[i], [](int32_t a, int32_t b) { return a > b; });
    }
    return total;
}

// Serves the k-th ready handle of one interest when it is still entered for it. False when the loop
// must end.
bool serveReady(m2_box* box, int interest, int k)
{
    m2_box_raw_fn cb = nullptr;
    void* user = nullptr;
    {
        Locked l(box);
        // Read under the lock: a callback before this one may have entered the number anew.
        const int fd = box->ev.ready[interest][k];
        m2_list* node = fd < 0 ? nullptr : findFd(&box->ev.fds, interest, fd);
        if (!node)
            return true;
        auto e = static_cast<m2_fd_entry*>(node->data);
        box->ev.fds.current = e->fd;
        cb = e->callback;
        user = e->user;
    }
    cb(user);
    // The number means something only to the loop's own callbacks: it is cleared without the lock, and read
    // atomically by whoever asks from elsewhere.
    __atomic_store_n(&box->ev.fds.current, -1, __ATOMIC_RELAXED);
    return !isBroken(box);
}

// Serves every ready handle of one interest in the order collected. Each lookup ends before its callback
// runs, so a callback may delete any handle, its own included. False when the loop must end.
bool serveInterest(m2_box* box, int interest)
{
    for (int k = 0; k < box->ev.nready[interest]; ++k) {
        if (!serveReady(box, interest, k))
            return false;
    }
    return true;
}

// A handle closed behind the loop's back leaves epoll without a word: its entries go here.
void dropInvalidFds(m2_box* box)
{
    Locked l(box);
    for (int i = 0; i < 3; ++i) {
        for (m2_list* node = box->ev.fds.entries[i]; node;) {
            m2_list* next = node->next;
            const int fd = static_cast<m2_fd_entry*>(node->data)->fd;
            if (!m2_sock_is_fd_valid(fd, nullptr)) {
                removeNode(box, i, node);
                std::printf("_m2_fd_delete_InvalidFd_foreach()->InvalidFd=%d\n", fd);
                std::fflush(stdout);
            }
            node = next;
        }
    }
}

// Sets the timer handle to the first timer's expiry when that is not what it was set for.
void armTimer(m2_box* box)
{
    m2_event_set& ev = box->ev;
    const m2_list* first = ev.timers.entries;
    const auto e = first ? static_cast<const m2_timer_entry*>(first->data) : nullptr;
    if (!e && !ev.armed)
        return;
    if (e && ev.armed && e->id == ev.armed_id && e->sec == ev.armed_sec && e->usec == ev.armed_usec)
        return;
    itimerspec when{};
    m2_timeval left{};
    if (e && m2_timer_queue_next(&ev.timers, &left)) {
        when.it_value.tv_sec = left.tv_sec;
        when.it_value.tv_nsec = static_cast<long>(left.tv_usec) * 1000;
        // All zero would disarm it: a timer already due fires at once.
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
            when.it_value.tv_nsec = 1;
    }
    timerfd_settime(ev.timerfd, 0, &when, nullptr);
    ev.armed = e ? 1 : 0;
    if (e) {
        ev.armed_id = e->id;
        ev.armed_sec = e->sec;
        ev.armed_usec = e->usec;
    }
}

// The timer handle fired: it is emptied, and set anew in the next pass (the timers' clock may not have
// reached the first one yet).
void takeTimerDue(m2_box* box)
{
    uint64_t expirations = 0;
    if (read(box->ev.timerfd, &expirations, sizeof expirations) < 0 && errno != EAGAIN)
        std::printf("m2_box timer handle: read failed (%d)\n", errno);
    Locked l(box);
    box->ev.armed = 0;
}

bool sleepPass(m2_box* box, int timeout)
{
    if (timeout < 0)
        return false;
    poll(nullptr, 0, timeout);
    if (isBroken(box))
        return false;
    serveTimer(box);
    return !isBroken(box);
}

// One wait and what it brings, or only the timers' wait while no handle is entered. The state for the
// wait is read under one lock. False when the loop must end.
bool loopPass(m2_box* box)
{
    int timeout = -1;
    bool waited[3] = {};
    bool unwatched = false;
    bool idle = false;
    {
        Locked l(box);
        idle = box->ev.fds.total <= 0;
        if (idle || box->ev.timerfd < 0)
            timeout = timeoutMs(box);
        else
            armTimer(box);
        for (int i = 0; i < 3 && !idle; ++i)
            waited[i] = box->ev.fds.counts[i] > 0;
        unwatched = !idle && box->ev.unwatched != 0;
        if (!idle)
            box->ev.unwatched = 0;
    }
    if (idle)
        return sleepPass(box, timeout);
    if (unwatched) {
        dropInvalidFds(box);
        return true;
    }
    const int r = epoll_wait(box->ev.epfd, box->ev.events, M2_BOX_WAIT_EVENTS, timeout);
    if (r < 0)
        return errno == EINTR;
    int ready = 0;
    bool timerDue = false;
    if (r > 0) {
        Locked l(box);
        ready = collectReady(box, r, &timerDue);
    }
    if (ready == 0) {
        if (timerDue)
            takeTimerDue(box);
        if (r == 0 || timerDue)
            dropInvalidFds(box);
        serveTimer(box);
        return !isBroken(box);
    }
    for (int i = 0; i < 3; ++i) {
        if (waited[i] && !serveInterest(box, i))
            return false;
    }
    return true;
}

// Timer ids lie in 51200..83967. The next free one after the id given last is taken, so an id comes
// round again only after all the others, and a full table answers at once instead of after many draws.
int nextTimerId(m2_box* box)
{
    constexpr int first = 51200;
    constexpr int count = 32768;
    for (int step = 0; step < count; ++step) {
        const int candidate = first + (box->next_timer + step) % count;
        if (!findTimer(box, candidate) && !m2_timer_queue_has(&box->ev.timers, candidate)) {
            box->next_timer = (candidate - first + 1) % count;
            return candidate;
        }
    }
    return -1;
}

int addTimer(m2_box* box, int kind, int limit, int interval, m2_box_timer_fn callback, void* user)
{
    if (interval == 0 || limit < 1)
        return -1;
    Locked l(box);
    const int id = nextTimerId(box);
    if (id < 0)
        return -1;
    auto r = static_cast<TimerRecord*>(orb_live_malloc(sizeof(TimerRecord)));
    if (!r)
        return -1;
    *r = {id, 0, callback, user};
    if (!m2_ihash_insert(box->timers, id, r)) {
        orb_live_free(r);
        return -1;
    }
    if (!m2_timer_queue_add(&box->ev.timers, kind, id, interval, timerTrampoline, box, limit, 0)) {
        m2_ihash_delete(box->timers, id);
        orb_live_free(r);
        return -1;
    }
    ++box->ntimer;
    return id;
}

int importFd(m2_box* box, int interest, int fd, m2_box_raw_fn callback, void* user)
{
    Locked l(box);
    return addFd(box, interest, fd, callback, user);
}

int exportOne(m2_box* box, int interest, int fd)
{
    Locked l(box);
    removeFd(box, interest, fd);
    SockEntry* s = findSock(box, fd);
    if (s && !hasAnyInterest(box, fd))
        dropSock(box, s, false);
    return 1;
}

void freeSockVisit(void* value, void*)
{
    freeSock(static_cast<SockEntry*>(value), true);
}

void freeTimerVisit(void* value, void*)
{
    orb_live_free(value);
}

} // namespace

m2_box* m2_box_mallocx(m2_sem* lock)
{
    auto box = static_cast<m2_box*>(orb_live_malloc(sizeof(m2_box)));
    if (!box)
        return nullptr;
    std::memset(box, 0, sizeof *box);
    box->lock = lock;
    box->cb_handle = box;
    box->ev.fds.current = -1;
    m2_timer_queue_init(&box->ev.timers);
    box->ev.epfd = epoll_create1(EPOLL_CLOEXEC);
    box->ev.timerfd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // Without the handle (or with epoll refusing it) the wait takes the first timer's time as its limit.
    if (box->ev.timerfd >= 0 && box->ev.epfd >= 0 && changeWatch(box, EPOLL_CTL_ADD, box->ev.timerfd, EPOLLIN) != 0) {
        close(box->ev.timerfd);
        box->ev.timerfd = -1;
    }
    box->ev.events = static_cast<epoll_event*>(orb_live_malloc(sizeof(epoll_event) * M2_BOX_WAIT_EVENTS));
    bool made = box->ev.epfd >= 0 && box->ev.events;
    for (int i = 0; i < 3; ++i) {
        box->ev.ready[i] = static_cast<int32_t*>(orb_live_malloc(sizeof(int32_t) * M2_BOX_WAIT_EVENTS));
        box->ev.fds.index[i] = m2_ihash_malloc(kHandleBuckets);
        made = made && box->ev.ready[i] && box->ev.fds.index[i];
    }
    box->socks = m2_ihash_malloc(5120);
    box->timers = m2_ihash_malloc(51200);
    if (!made || !box->socks || !box->timers) {
        m2_box_free(box);
        return nullptr;
    }
    return box;
}

m2_box* m2_box_malloc()
{
    return m2_box_mallocx(nullptr);
}

void m2_box_destroy(m2_box* box)
{
    if (!box)
        return;
    Locked l(box);
    if (box->timers) {
        m2_ihash_freex(box->timers, freeTimerVisit, nullptr);
        box->timers = nullptr;
    }
    if (box->socks) {
        m2_ihash_freex(box->socks, freeSockVisit, nullptr);
        box->socks = nullptr;
    }
    for (int i = 0; i < 3; ++i) {
        while (box->ev.fds.entries[i])
            removeNode(box, i, box->ev.fds.entries[i]);
    }
    m2_timer_queue_destroy(&box->ev.timers);
    box->nsock = 0;
    box->ntimer = 0;
}

void m2_box_free(m2_box* box)
{
    if (!box)
        return;
    if (box->ev.fds.index[0] && box->ev.fds.index[1] && box->ev.fds.index[2])
        m2_box_destroy(box);
    if (box->ev.epfd >= 0)
        close(box->ev.epfd);
    if (box->ev.timerfd >= 0)
        close(box->ev.timerfd);
    orb_live_free(box->ev.events);
    orb_live_free(box->stream_buffer);
    for (int i = 0; i < 3; ++i) {
        orb_live_free(box->ev.ready[i]);
        if (box->ev.fds.index[i])
            m2_ihash_free(box->ev.fds.index[i]);
    }
    orb_live_free(box);
}

void m2_box_SetUserCallbackHandle(m2_box* box, void* value)
{
    box->cb_handle = value;
}

void m2_box_BreakLoop(m2_box* box)
{
    __atomic_store_n(&box->ev.brk, 1, __ATOMIC_RELEASE);
}

void m2_box_StartLoop(m2_box* box)
{
    while (!isBroken(box)) {
        if (!loopPass(box))
            return;
    }
}

int m2_box_sock_AddLocalTcpClient(m2_box* box, const char* host, uint16_t port, m2_box_conn_fn connected, void* cu,
                                  m2_box_conn_fn failed, void* fu, m2_box_read_fn read, void* ru, m2_box_conn_fn closed,
                                  void* clu)
{
    m2_sock_client* c = m2_sock_client_make(1, host, port);
    if (!c)
        return -1;
    Locked l(box);
    int fd = c->fd;
    SockEntry* s = adoptClient(box, 1, c);
    if (!s)
        return -1;
    s->connected = connected;
    s->cu = cu;
    s->failed = failed;
    s->fu = fu;
    s->read = read;
    s->ru = ru;
    s->closed = closed;
    s->clu = clu;
    if (!addFd(box, 1, fd, connectDone, box) || !addFd(box, 2, fd, connectFailed, box))
        return undoSock(box, s);
    return fd;
}

int m2_box_sock_AddRemoteTcpClient(m2_box* box, int fd, m2_box_read_fn read, void* ru, m2_box_conn_fn closed, void* clu)
{
    if (fd < 1)
        return -1;
    Locked l(box);
    if (findSock(box, fd))
        return -1;
    SockEntry* s = newSock(box, 2, fd);
    if (!s)
        return -1;
    s->read = read;
    s->ru = ru;
    s->closed = closed;
    s->clu = clu;
    if (!addFd(box, 0, fd, streamRead, box)) {
        dropSock(box, s, false);
        return -1;
    }
    m2_sock_set_nonblock(fd);
    m2_sock_keep_alive(fd);
    return fd;
}

int m2_box_sock_AddLocalUdpClient(m2_box* box, const char* host, uint16_t port, m2_box_dgram_fn datagram, void* user)
{
    m2_sock_client* c = m2_sock_client_make(2, host, port);
    if (!c)
        return -1;
    Locked l(box);
    SockEntry* s = adoptClient(box, 3, c);
    if (!s)
        return -1;
    s->datagram = datagram;
    s->du = user;
    if (!addFd(box, 0, c->fd, datagramRead, box))
        return undoSock(box, s);
    return c->fd;
}

namespace {

int addServer(m2_box* box, int kind, const char* bind_ip, uint16_t port, m2_box_raw_fn handler, SockEntry** out)
{
    m2_sock_server* sv = m2_sock_server_make(kind, bind_ip, port);
    if (!sv)
        return -1;
    SockEntry* s = newSock(box, kind == 1 ? 4 : 5, sv->fd);
    if (!s) {
        m2_sock_server_free(sv);
        return -1;
    }
    s->server = sv;
    if (!addFd(box, 0, sv->fd, handler, box))
        return undoSock(box, s);
    *out = s;
    return sv->fd;
}

} // namespace

int m2_box_sock_AddLocalTcpServer(m2_box* box, const char* bind_ip, uint16_t port, m2_box_accept_fn accept, void* user)
{
    Locked l(box);
    SockEntry* s = nullptr;
    int fd = addServer(box, 1, bind_ip, port, acceptOne, &s);
    if (fd < 0)
        return -1;
    s->accept = accept;
    s->au = user;
    return fd;
}

int m2_box_sock_AddLocalUdpServer(m2_box* box, const char* bind_ip, uint16_t port, m2_box_dgram_fn datagram, void* user)
{
    Locked l(box);
    SockEntry* s = nullptr;
    int fd = addServer(box, 2, bind_ip, port, datagramRead, &s);
    if (fd < 0)
        return -1;
    s->datagram = datagram;
    s->du = user;
    return fd;
}

void m2_box_sock_Delete(m2_box* box, int fd)
{
    if (fd <= 0)
        return;
    Locked l(box);
    if (!removeSock(box, fd, true))
        close(fd);
}

void m2_box_sock_DeleteThis(m2_box* box)
{
    m2_box_sock_Delete(box, box->ev.fds.current);
}

int m2_box_sock_ImportSocketId_ForRead(m2_box* box, int fd, m2_box_raw_fn callback, void* user)
{
    return importFd(box, 0, fd, callback, user);
}

int m2_box_sock_ImportSocketId_ForWrite(m2_box* box, int fd, m2_box_raw_fn callback, void* user)
{
    return importFd(box, 1, fd, callback, user);
}

int m2_box_sock_ImportSocketId_ForExcept(m2_box* box, int fd, m2_box_raw_fn callback, void* user)
{
    return importFd(box, 2, fd, callback, user);
}

int m2_box_sock_ExportSocketId(m2_box* box, int fd)
{
    Locked l(box);
    removeSock(box, fd, false);
    return 1;
}

int m2_box_sock_ExportSocketId_ForRead(m2_box* box, int fd) { return exportOne(box, 0, fd); }
int m2_box_sock_ExportSocketId_ForWrite(m2_box* box, int fd) { return exportOne(box, 1, fd); }
int m2_box_sock_ExportSocketId_ForExcept(m2_box* box, int fd) { return exportOne(box, 2, fd); }

void m2_box_sock_foreach(m2_box* box, m2_box_sock_visit fn, void* user)
{
    Locked l(box);
    int32_t key = 0;
    void* value = nullptr;
    m2_ihash_rewind(box->socks);
    for (int ok = m2_ihash_GetFirst(box->socks, &key, &value); ok; ok = m2_ihash_GetNext(box->socks, &key, &value)) {
        auto s = static_cast<SockEntry*>(value);
        fn(box->cb_handle, s->kind, s->fd, user);
    }
}

int m2_box_sock_GetNumSock(m2_box* box)
{
    Locked l(box);
    return box->nsock;
}

int m2_box_sock_GetThisId(m2_box* box)
{
    return __atomic_load_n(&box->ev.fds.current, __ATOMIC_RELAXED);
}

int m2_box_sock_IsExist(m2_box* box, int fd)
{
    if (fd < 1)
        return 0;
    Locked l(box);
    return findSock(box, fd) ? 1 : 0;
}

void m2_box_sock_SetMaxReadLen(m2_box* box, int fd, int size)
{
    size = size < 1 ? 1 : (size > M2_BOX_STREAM_READ_SIZE ? M2_BOX_STREAM_READ_SIZE : size);
    Locked l(box);
    SockEntry* s = findSock(box, fd);
    if (s && (s->kind == 1 || s->kind == 2))
        s->read_size = size;
}

int m2_box_sock_TcpWrite(m2_box*, int fd, const void* bytes, int length)
{
    if (length < 0)
        return -1;
    return static_cast<int>(send(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT));
}

int m2_box_sock_UdpWrite(m2_box*, int fd, const void* bytes, int length, const m2_peer_addr* peer)
{
    return m2_sock_write_ByAddr(fd, bytes, length, peer);
}

int m2_box_sock_UdpWriteByIp(m2_box*, int fd, const void* bytes, int length, const char* ip, uint16_t port)
{
    return m2_sock_write_ByPeerIp(fd, bytes, length, ip, port);
}

int m2_box_timer_AddOnceTimer(m2_box* box, int interval, m2_box_timer_fn callback, void* user)
{
    return addTimer(box, 0, 1, interval, callback, user);
}

int m2_box_timer_AddLoopTimer(m2_box* box, int interval, m2_box_timer_fn callback, void* user)
{
    return addTimer(box, 1, 1, interval, callback, user);
}

int m2_box_timer_AddLimitTimer(m2_box* box, int limit, int interval, m2_box_timer_fn callback, void* user)
{
    return addTimer(box, 2, limit, interval, callback, user);
}

int m2_box_timer_Refresh(m2_box* box, int id, int milliseconds, m2_box_timer_fn callback, void* user)
{
    if (id < 1 || !callback)
        return 0;
    Locked l(box);
    if (!retargetTimer(box, id, callback, user))
        return 0;
    m2_timer_queue_refresh(&box->ev.timers, id, milliseconds);
    return 1;
}

int m2_box_timer_RefreshTimeout(m2_box* box, int id, int milliseconds)
{
    if (milliseconds == 0)
        return 0;
    Locked l(box);
    if (!findTimer(box, id))
        return 0;
    m2_timer_queue_refresh(&box->ev.timers, id, milliseconds);
    return 1;
}

int m2_box_timer_RefreshCallback(m2_box* box, int id, m2_box_timer_fn callback, void* user)
{
    Locked l(box);
    return retargetTimer(box, id, callback, user) ? 1 : 0;
}

void m2_box_timer_Delete(m2_box* box, int id)
{
    if (id <= 0)
        return;
    Locked l(box);
    TimerRecord* r = findTimer(box, id);
    if (!r)
        return;
    m2_timer_queue_delete(&box->ev.timers, id);
    m2_ihash_delete(box->timers, id);
    orb_live_free(r);
    --box->ntimer;
}

void m2_box_timer_DeleteThis(m2_box* box)
{
    m2_box_timer_Delete(box, box->ev.timers.current_id);
}

int m2_box_timer_GetNumTimer(m2_box* box)
{
    Locked l(box);
    return box->ntimer;
}

int m2_box_timer_GetThisId(m2_box* box)
{
    return box->ev.timers.current_id;
}

int m2_box_timer_IsExist(m2_box* box, int id)
{
    if (id < 1)
        return 0;
    Locked l(box);
    return findTimer(box, id) ? 1 : 0;
}
