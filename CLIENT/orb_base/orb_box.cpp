/*
 * Wraps an event loop so that other threads can use it through a handle. Live handles sit in one
 * process-wide table, and most calls go through guarded, which takes the registry lock, looks the
 * handle up, runs the work on the inner box and, if a foreign thread made a change, sends a
 * datagram to the loop's own socket. The thread that calls orb_box_new owns the handle and must
 * also run orb_box_loop, which frees the handle when the loop ends. Other threads can only ask the
 * loop to stop. The thread box at the end packs creation, loop and release into a detached thread.
 */
#include "orb_box.h"

#include "orb_live.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <semaphore.h>
#include <sys/socket.h>

namespace {

// The table is keyed by handle address. The same lock is also handed to each box in orb_box_new.
struct Registry {
    m2_sem* lock;
    m2_i64hash* table;
};

// Read without the mutex on each call; g_registryMake only serialises making and freeing the
// registry.
std::atomic<Registry*> g_registry{nullptr};
std::mutex g_registryMake;

// The two ranges tried are 21800 to 31799 and 31800 to 41799, so they do not overlap and the
// 16-bit port cannot wrap.
constexpr uint16_t kWakePortA = 21800;
constexpr uint16_t kWakePortB = 31800;
constexpr int kWakePortTries = 10000;
constexpr int kKeepAliveMs = 10000;
constexpr size_t kThreadStack = 524288;

int64_t keyOf(const orb_box* h)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(h));
}

Registry* registry()
{
    return g_registry.load();
}

// Looks again under the mutex, so threads racing on first use end up with the same registry.
Registry* makeRegistry()
{
    std::lock_guard<std::mutex> guard(g_registryMake);
    Registry* r = g_registry.load();
    if (r)
        return r;
    r = static_cast<Registry*>(orb_live_malloc(sizeof(Registry)));
    if (!r)
        return nullptr;
    r->lock = m2_sem_malloc();
    r->table = m2_i64hash_malloc(16);
    if (!r->lock || !r->table) {
        m2_sem_free(r->lock);
        m2_i64hash_free(r->table);
        orb_live_free(r);
        return nullptr;
    }
    // Published only once the lock and table both exist, since readers take the pointer without
    // the mutex.
    g_registry = r;
    return r;
}

// Compares only the address and does not read through h, which is why a freed handle can be asked
// about. The caller must hold the registry lock.
bool isRegistered(Registry* r, const orb_box* h)
{
    void* v = nullptr;
    return h && m2_i64hash_find(r->table, keyOf(h), &v);
}

bool onOwner(const orb_box* h)
{
    return pthread_equal(h->owner, pthread_self()) != 0;
}

// Goes out of the second wake socket to the port of the first. The text has no effect on the
// receiver, because ignoreDatagram drops it; the arrival alone matters.
void sendWake(const orb_box* h, const char* text)
{
    m2_sock_write_ByPeerIp(h->wake_fd_b, text, static_cast<int>(std::strlen(text)), "127.0.0.1", h->wake_port_a);
}

// OnSuccess treats any result from 0 up as success, so a failed add that returns -1 sends no
// datagram.
enum class Wake { Never, Always, OnSuccess };

// The guarded pattern: liveness check and work under the registry lock, then the wake-up
// datagram when a foreign thread changed the loop.
template <typename Work>
int guarded(orb_box* h, int fail, const char* wake, Wake when, Work work)
{
    Registry* r = registry();
    if (!r)
        return fail;
    m2_sem_lock(r->lock);
    if (!isRegistered(r, h)) {
        m2_sem_unlock(r->lock);
        return fail;
    }
    int result = work();
    bool wanted = when == Wake::Always || (when == Wake::OnSuccess && result >= 0);
    // Sent before the lock is released: after that the owner could free h, whose socket and port
    // are read here. On the owner's own thread no datagram is needed, as the loop is not waiting
    // while its thread runs this.
    if (wake && wanted && !onOwner(h))
        sendWake(h, wake);
    m2_sem_unlock(r->lock);
    return result;
}

void ignoreDatagram(void*, void*, int, char*, int, m2_peer_addr*)
{
}

void ignoreTimer(void*, void*, int, int)
{
}

// Takes the first port that can be bound, so several loops or processes can coexist on one
// machine. Leaves port unset and returns -1 when all tries fail.
int openWake(m2_box* box, uint16_t first, uint16_t* port)
{
    for (int i = 0; i < kWakePortTries; ++i) {
        auto candidate = static_cast<uint16_t>(first + i);
        int fd = m2_box_sock_AddLocalUdpServer(box, "127.0.0.1", candidate, ignoreDatagram, nullptr);
        if (fd > 0) {
            m2_sock_set_nonblock(fd);
            *port = candidate;
            return fd;
        }
    }
    return -1;
}

void unregister(Registry* r, orb_box* h)
{
    m2_i64hash_delete(r->table, keyOf(h));
}

} // namespace

int orb_box_registry_Setup()
{
    return makeRegistry() ? 1 : 0;
}

// Clears the pointer first, so later guarded calls return their failure value. No other thread may
// still be inside a call here, because the lock is freed too.
void orb_box_registry_Free()
{
    std::lock_guard<std::mutex> guard(g_registryMake);
    Registry* r = g_registry.exchange(nullptr);
    if (!r)
        return;
    m2_i64hash_free(r->table);
    m2_sem_free(r->lock);
    orb_live_free(r);
}

// Makes the calling thread the owner, so call it on the thread that will run the loop.
orb_box* orb_box_new()
{
    Registry* r = makeRegistry();
    if (!r)
        return nullptr;
    auto h = static_cast<orb_box*>(orb_live_malloc(sizeof(orb_box)));
    if (!h)
        return nullptr;
    std::memset(h, 0, sizeof *h);
    // Stays -1 if the box cannot be made, so the failure check below works for each stage.
    h->wake_fd_a = -1;
    h->wake_fd_b = -1;
    h->owner = pthread_self();
    // Held until setup is complete, so no other thread can pass the liveness check with a
    // half-built handle.
    m2_sem_lock(r->lock);
    if (!m2_i64hash_insert(r->table, keyOf(h), h)) {
        m2_sem_unlock(r->lock);
        orb_live_free(h);
        return nullptr;
    }
    h->box = m2_box_mallocx(r->lock);
    if (h->box) {
        m2_box_SetUserCallbackHandle(h->box, h);
        h->wake_fd_a = openWake(h->box, kWakePortA, &h->wake_port_a);
        h->wake_fd_b = h->wake_fd_a > 0 ? openWake(h->box, kWakePortB, &h->wake_port_b) : -1;
    }
    if (!h->box || h->wake_fd_a < 0 || h->wake_fd_b < 0) {
        // Taken out of the table while still locked; once the lock is released nobody can find h,
        // so it can be freed outside it.
        unregister(r, h);
        m2_box_free(h->box);
        m2_sem_unlock(r->lock);
        orb_live_free(h);
        return nullptr;
    }
    h->keepalive_id = m2_box_timer_AddLoopTimer(h->box, kKeepAliveMs, ignoreTimer, nullptr);
    m2_sem_unlock(r->lock);
    return h;
}

// The handle is gone when this returns on the owner's thread, so the caller must not use h
// afterwards.
void orb_box_loop(orb_box* h)
{
    Registry* r = registry();
    if (!r)
        return;
    m2_sem_lock(r->lock);
    bool alive = isRegistered(r, h);
    // Released before the loop starts; holding it for the loop's whole run would shut other
    // threads out of every guarded call.
    m2_sem_unlock(r->lock);
    if (!alive)
        return;
    m2_box_StartLoop(h->box);
    orb_box_free(h);
}

// Frees at once only on the owner's thread. Elsewhere it breaks and wakes the loop, and the real
// release happens when orb_box_loop calls this again on the owner's thread.
void orb_box_free(orb_box* h)
{
    Registry* r = registry();
    if (!r)
        return;
    m2_sem_lock(r->lock);
    if (!isRegistered(r, h)) {
        m2_sem_unlock(r->lock);
        return;
    }
    if (!onOwner(h)) {
        m2_box_BreakLoop(h->box);
        sendWake(h, "BreakLoop");
        m2_sem_unlock(r->lock);
        return;
    }
    m2_box_sock_Delete(h->box, h->wake_fd_a);
    m2_box_sock_Delete(h->box, h->wake_fd_b);
    m2_box_timer_Delete(h->box, h->keepalive_id);
    m2_box_free(h->box);
    // The entry goes before the memory does, and both under the lock, so a waiting thread finds
    // the handle dead. The lock belongs to the registry and outlives h.
    unregister(r, h);
    orb_live_free(h);
    m2_sem_unlock(r->lock);
}

void orb_box_BreakLoop(orb_box* h)
{
    guarded(h, 0, "BreakLoop", Wake::Always, [&] {
        m2_box_BreakLoop(h->box);
        return 1;
    });
}

// The answer holds only for the moment of the call: another thread may free the handle right
// after.
int orbx_box_IsValid(orb_box* h)
{
    return guarded(h, 0, nullptr, Wake::Never, [] { return 1; });
}

// Returns -1 for a dead handle as well as for a failed add, so callers cannot tell the two apart.
int orb_box_NewTcpClient(orb_box* h, const char* host, uint16_t port, m2_box_conn_fn connected, void* cu,
                         m2_box_conn_fn failed, void* fu, m2_box_read_fn read, void* ru, m2_box_conn_fn closed, void* clu)
{
    return guarded(h, -1, "NewTcpClient", Wake::OnSuccess, [&] {
        return m2_box_sock_AddLocalTcpClient(h->box, host, port, connected, cu, failed, fu, read, ru, closed, clu);
    });
}

int orb_box_NewUdpClient(orb_box* h, const char* host, uint16_t port, m2_box_dgram_fn datagram, void* user)
{
    return guarded(h, -1, "NewUdpClient", Wake::OnSuccess,
                   [&] { return m2_box_sock_AddLocalUdpClient(h->box, host, port, datagram, user); });
}

int orb_box_NewTcpServer(orb_box* h, const char* bind_ip, uint16_t port, m2_box_accept_fn accept, void* user)
{
    return guarded(h, -1, "NewTcpServer", Wake::OnSuccess,
                   [&] { return m2_box_sock_AddLocalTcpServer(h->box, bind_ip, port, accept, user); });
}

int orb_box_NewUdpServer(orb_box* h, const char* bind_ip, uint16_t port, m2_box_dgram_fn datagram, void* user)
{
    return guarded(h, -1, "NewUdpServer", Wake::OnSuccess,
                   [&] { return m2_box_sock_AddLocalUdpServer(h->box, bind_ip, port, datagram, user); });
}

int orb_box_AcceptTcpClient(orb_box* h, int fd, m2_box_read_fn read, void* ru, m2_box_conn_fn closed, void* clu)
{
    return guarded(h, -1, "AcceptTcpClient", Wake::OnSuccess,
                   [&] { return m2_box_sock_AddRemoteTcpClient(h->box, fd, read, ru, closed, clu); });
}

void orb_box_DeleteSock(orb_box* h, int fd)
{
    guarded(h, 0, "DeleteSock", Wake::Always, [&] {
        m2_box_sock_Delete(h->box, fd);
        return 1;
    });
}

int orb_box_GetNumSock(orb_box* h)
{
    // Hides the two wake sockets: a box holding 5 sockets reports 3.
    return guarded(h, -1, nullptr, Wake::Never, [&] { return m2_box_sock_GetNumSock(h->box) - 2; });
}

int orb_box_GetThisSockId(orb_box* h)
{
    return guarded(h, -1, nullptr, Wake::Never, [&] { return m2_box_sock_GetThisId(h->box); });
}

int orb_box_IsSockExist(orb_box* h, int fd)
{
    return guarded(h, 0, nullptr, Wake::Never, [&] { return m2_box_sock_IsExist(h->box, fd); });
}

// Sends no wake-up, and runs under the registry lock like the other guarded calls.
int orb_box_TcpWrite(orb_box* h, int fd, const void* bytes, int length)
{
    return guarded(h, -1, nullptr, Wake::Never, [&] { return m2_box_sock_TcpWrite(h->box, fd, bytes, length); });
}

int orb_box_UdpWrite(orb_box* h, int fd, const void* bytes, int length, const char* ip, uint16_t port)
{
    return guarded(h, -1, nullptr, Wake::Never,
                   [&] { return m2_box_sock_UdpWriteByIp(h->box, fd, bytes, length, ip, port); });
}

void orbx_box_SetMaxReadLen(orb_box* h, int fd, int size)
{
    guarded(h, 0, "SetMaxReadLen", Wake::Always, [&] {
        m2_box_sock_SetMaxReadLen(h->box, fd, size);
        return 1;
    });
}

// The three imports wake the loop whatever the result, and return 0 for a dead handle.
int orbx_box_ImportSockId_ForRead(orb_box* h, int fd, m2_box_raw_fn callback, void* user)
{
    return guarded(h, 0, "ImportSockId_ForRead", Wake::Always,
                   [&] { return m2_box_sock_ImportSocketId_ForRead(h->box, fd, callback, user); });
}

int orbx_box_ImportSockId_ForWrite(orb_box* h, int fd, m2_box_raw_fn callback, void* user)
{
    return guarded(h, 0, "ImportSockId_ForWrite", Wake::Always,
                   [&] { return m2_box_sock_ImportSocketId_ForWrite(h->box, fd, callback, user); });
}

int orbx_box_ImportSockId_ForExcept(orb_box* h, int fd, m2_box_raw_fn callback, void* user)
{
    return guarded(h, 0, "ImportSockId_ForExcept", Wake::Always,
                   [&] { return m2_box_sock_ImportSocketId_ForExcept(h->box, fd, callback, user); });
}

int orbx_box_ExportSockId(orb_box* h, int fd)
{
    return guarded(h, 0, "ExportSockId", Wake::Always, [&] { return m2_box_sock_ExportSocketId(h->box, fd); });
}

int orbx_box_ExportSockId_ForRead(orb_box* h, int fd)
{
    return guarded(h, 0, "ExportSockId", Wake::Always, [&] { return m2_box_sock_ExportSocketId_ForRead(h->box, fd); });
}

int orbx_box_ExportSockId_ForWrite(orb_box* h, int fd)
{
    return guarded(h, 0, "ExportSockId", Wake::Always, [&] { return m2_box_sock_ExportSocketId_ForWrite(h->box, fd); });
}

int orbx_box_ExportSockId_ForExcept(orb_box* h, int fd)
{
    return guarded(h, 0, "ExportSockId", Wake::Always,
                   [&] { return m2_box_sock_ExportSocketId_ForExcept(h->box, fd); });
}

// The handle is ignored in this and the next three calls, so they also work on a descriptor that
// no box holds.
int orbx_box_UdpRead(orb_box*, int fd, void* buffer, int size, m2_peer_addr* peer)
{
    return m2_sock_read_ByAddr(fd, buffer, size, peer);
}

int orbx_box_TcpRead(orb_box*, int fd, void* buffer, int size)
{
    // Passes recv's result on: 0 when the peer has closed the stream, -1 on an error.
    return static_cast<int>(recv(fd, buffer, static_cast<size_t>(size), 0));
}

int orbx_box_UdpWrite(orb_box*, int fd, const void* bytes, int length, const char* ip, uint16_t port)
{
    return m2_sock_write_ByPeerIp(fd, bytes, length, ip, port);
}

int orbx_box_TcpWrite(orb_box*, int fd, const void* bytes, int length)
{
    return m2_box_sock_TcpWrite(nullptr, fd, bytes, length);
}

// Like the other two timer makers, returns a negative value on failure and then sends no wake-up.
int orb_box_NewOnceTimer(orb_box* h, int interval, m2_box_timer_fn callback, void* user)
{
    return guarded(h, -1, "NewOnceTimer", Wake::OnSuccess,
                   [&] { return m2_box_timer_AddOnceTimer(h->box, interval, callback, user); });
}

int orb_box_NewLoopTimer(orb_box* h, int interval, m2_box_timer_fn callback, void* user)
{
    return guarded(h, -1, "NewLoopTimer", Wake::OnSuccess,
                   [&] { return m2_box_timer_AddLoopTimer(h->box, interval, callback, user); });
}

int orb_box_NewLimitTimer(orb_box* h, int limit, int interval, m2_box_timer_fn callback, void* user)
{
    return guarded(h, -1, "NewLimitTimer", Wake::OnSuccess,
                   [&] { return m2_box_timer_AddLimitTimer(h->box, limit, interval, callback, user); });
}

int orb_box_RefreshTimeout(orb_box* h, int id, int milliseconds)
{
    return guarded(h, 0, "RefreshTimeout", Wake::Always,
                   [&] { return m2_box_timer_RefreshTimeout(h->box, id, milliseconds); });
}

int orb_box_RefreshCallback(orb_box* h, int id, m2_box_timer_fn callback, void* user)
{
    return guarded(h, 0, "RefreshCallback", Wake::Always,
                   [&] { return m2_box_timer_RefreshCallback(h->box, id, callback, user); });
}

void orb_box_DeleteTimer(orb_box* h, int id)
{
    guarded(h, 0, "DeleteTimer", Wake::Always, [&] {
        m2_box_timer_Delete(h->box, id);
        return 1;
    });
}

int orb_box_GetNumTimer(orb_box* h)
{
    // Leaves out the keep-alive timer that orb_box_new adds.
    return guarded(h, -1, nullptr, Wake::Never, [&] { return m2_box_timer_GetNumTimer(h->box) - 1; });
}

int orb_box_GetThisTimerId(orb_box* h)
{
    return guarded(h, -1, nullptr, Wake::Never, [&] { return m2_box_timer_GetThisId(h->box); });
}

int orb_box_IsTimerExist(orb_box* h, int id)
{
    return guarded(h, 0, nullptr, Wake::Never, [&] { return m2_box_timer_IsExist(h->box, id); });
}

namespace {

// Lives on the creator's stack, so the new thread may use it only until it posts ready.
struct ThreadStart {
    sem_t ready;
    orb_box* handle;
};

void* threadBoxMain(void* arg)
{
    auto start = static_cast<ThreadStart*>(arg);
    // Made on this thread so that it becomes the owner and its loop can free the handle.
    orb_box* h = orb_box_new();
    // Stored before the post, which is what lets the creator read it. A null handle is passed on
    // too, so the creator does not wait forever.
    start->handle = h;
    sem_post(&start->ready);
    // The loop frees the handle as it returns; the address is not touched again, since another
    // thread's new handle may already live there.
    if (h)
        orb_box_loop(h);
    return nullptr;
}

} // namespace

// Blocks until the new thread has made its handle or failed to; null covers a failed semaphore,
// thread or handle.
orb_box* orbx_ThreadBox_create()
{
    ThreadStart start{};
    if (sem_init(&start.ready, 0, 0) != 0) {
        std::printf("orbx_ThreadBox_create()->CreateEvent() error!\n");
        return nullptr;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kThreadStack);
    // Nobody joins the thread, so it is detached and its resources go back when it ends.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int failed = pthread_create(&thread, &attr, threadBoxMain, &start);
    pthread_attr_destroy(&attr);
    if (failed) {
        std::printf("error: orbx_ThreadBox_create()->CreateThread() error!");
        std::fflush(stdout);
        sem_destroy(&start.ready);
        return nullptr;
    }
    // sem_wait can be interrupted by a signal. Returning early would leave the thread writing into
    // a dead stack frame, so the wait is repeated.
    while (sem_wait(&start.ready) != 0) {
    }
    sem_destroy(&start.ready);
    return start.handle;
}

// Returns without waiting for the loop to end. The inner call takes the registry lock a second
// time, which works only because that lock is re-entrant.
void orbx_ThreadBox_destroy(orb_box* h)
{
    guarded(h, 0, "ThreadBox_destroy", Wake::Always, [&] {
        orb_box_BreakLoop(h);
        return 1;
    });
}
