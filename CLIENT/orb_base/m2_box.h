#pragma once
#include "m2_hash.h"
#include "m2_sem.h"
#include "m2_sock.h"
#include "m2_timer_queue.h"

#include <cstdint>
#include <sys/epoll.h>

// Single-threaded event loop over sockets, raw handles and timers. Readiness comes from epoll, so
// handles that are not ready cost a pass nothing, and a box takes as many handles as the process may
// open; each pass serves every ready handle once per interest (read, then write, then except, highest
// handle first), and timers only in a pass where no handle was ready. With a lock, other threads may
// change the tables while the loop runs; no lock is held while a callback runs.

// Ready handles one wait reports at most; the others are reported by the next.
constexpr int M2_BOX_WAIT_EVENTS = 3072;
// A datagram read.
constexpr int M2_BOX_DATAGRAM_READ_SIZE = 5120;
// A stream read takes what the socket holds, up to this; SetMaxReadLen may lower it.
constexpr int M2_BOX_STREAM_READ_SIZE = 256 * 1024;

using m2_box_raw_fn = void (*)(void* user);
using m2_box_conn_fn = void (*)(void* h, void* user, int fd);
using m2_box_read_fn = void (*)(void* h, void* user, int fd, char* bytes, int length);
using m2_box_dgram_fn = void (*)(void* h, void* user, int fd, char* bytes, int length, m2_peer_addr* peer);
using m2_box_accept_fn = void (*)(void* h, void* user, int listen_fd, int new_fd, const char* ip, uint16_t port);
using m2_box_timer_fn = void (*)(void* h, void* user, int id, int fired);

struct m2_fd_entry {
    int32_t interest; // 0 read, 1 write, 2 except
    int32_t fd;
    m2_box_raw_fn callback;
    void* user;
};

struct m2_fd_table {
    m2_list* entries[3];
    m2_ihash* index[3]; // handle -> its node in entries
    int32_t counts[3];
    int32_t total;
    int32_t current; // -1 outside a handle callback
};

struct m2_event_set {
    m2_timer_queue timers;
    m2_fd_table fds;
    int32_t brk;
    int32_t epfd;
    int32_t unwatched; // a handle epoll would not take: the next pass looks for handles no longer open
    epoll_event* events; // M2_BOX_WAIT_EVENTS slots for one wait
    int32_t* ready[3]; // ready handles of the last wait, descending; M2_BOX_WAIT_EVENTS slots each
    int32_t nready[3];
    // The first timer's expiry as a handle in the wait, so a wait with timers pending costs no more than
    // one without; set again only when the first timer changes or the handle fired. -1 without one.
    int32_t timerfd;
    int32_t armed; // the handle is set for the timer below
    int32_t armed_id;
    int32_t armed_sec;
    int32_t armed_usec;
};

struct m2_box {
    m2_event_set ev;
    m2_sem* lock;
    m2_ihash* socks;  // fd -> socket entry
    m2_ihash* timers; // id -> timer record
    int32_t nsock;
    int32_t ntimer;
    void* cb_handle;
    int32_t next_timer; // where the search for a free timer id starts, counted from the first id
    char* stream_buffer; // M2_BOX_STREAM_READ_SIZE + 1 bytes, made at the first stream read
};

m2_box* m2_box_mallocx(m2_sem* lock);
m2_box* m2_box_malloc();
void m2_box_destroy(m2_box* box);
void m2_box_free(m2_box* box);
void m2_box_SetUserCallbackHandle(m2_box* box, void* value);
void m2_box_StartLoop(m2_box* box);
void m2_box_BreakLoop(m2_box* box);

int m2_box_sock_AddLocalTcpClient(m2_box* box, const char* host, uint16_t port, m2_box_conn_fn connected, void* cu,
                                  m2_box_conn_fn failed, void* fu, m2_box_read_fn read, void* ru, m2_box_conn_fn closed,
                                  void* clu);
int m2_box_sock_AddRemoteTcpClient(m2_box* box, int fd, m2_box_read_fn read, void* ru, m2_box_conn_fn closed, void* clu);
int m2_box_sock_AddLocalUdpClient(m2_box* box, const char* host, uint16_t port, m2_box_dgram_fn datagram, void* user);
int m2_box_sock_AddLocalTcpServer(m2_box* box, const char* bind_ip, uint16_t port, m2_box_accept_fn accept, void* user);
int m2_box_sock_AddLocalUdpServer(m2_box* box, const char* bind_ip, uint16_t port, m2_box_dgram_fn datagram, void* user);
void m2_box_sock_Delete(m2_box* box, int fd);
void m2_box_sock_DeleteThis(m2_box* box);
int m2_box_sock_ImportSocketId_ForRead(m2_box* box, int fd, m2_box_raw_fn callback, void* user);
int m2_box_sock_ImportSocketId_ForWrite(m2_box* box, int fd, m2_box_raw_fn callback, void* user);
int m2_box_sock_ImportSocketId_ForExcept(m2_box* box, int fd, m2_box_raw_fn callback, void* user);
int m2_box_sock_ExportSocketId(m2_box* box, int fd);
int m2_box_sock_ExportSocketId_ForRead(m2_box* box, int fd);
int m2_box_sock_ExportSocketId_ForWrite(m2_box* box, int fd);
int m2_box_sock_ExportSocketId_ForExcept(m2_box* box, int fd);
using m2_box_sock_visit = void (*)(void* h, int kind, int fd, void* user);
void m2_box_sock_foreach(m2_box* box, m2_box_sock_visit fn, void* user);
int m2_box_sock_GetNumSock(m2_box* box);
int m2_box_sock_GetThisId(m2_box* box);
int m2_box_sock_IsExist(m2_box* box, int fd);
void m2_box_sock_SetMaxReadLen(m2_box* box, int fd, int size);
int m2_box_sock_TcpWrite(m2_box* box, int fd, const void* bytes, int length);
int m2_box_sock_UdpWrite(m2_box* box, int fd, const void* bytes, int length, const m2_peer_addr* peer);
int m2_box_sock_UdpWriteByIp(m2_box* box, int fd, const void* bytes, int length, const char* ip, uint16_t port);

int m2_box_timer_AddOnceTimer(m2_box* box, int interval, m2_box_timer_fn callback, void* user);
int m2_box_timer_AddLoopTimer(m2_box* box, int interval, m2_box_timer_fn callback, void* user);
int m2_box_timer_AddLimitTimer(m2_box* box, int limit, int interval, m2_box_timer_fn callback, void* user);
int m2_box_timer_Refresh(m2_box* box, int id, int milliseconds, m2_box_timer_fn callback, void* user);
int m2_box_timer_RefreshTimeout(m2_box* box, int id, int milliseconds);
int m2_box_timer_RefreshCallback(m2_box* box, int id, m2_box_timer_fn callback, void* user);
void m2_box_timer_Delete(m2_box* box, int id);
void m2_box_timer_DeleteThis(m2_box* box);
int m2_box_timer_GetNumTimer(m2_box* box);
int m2_box_timer_GetThisId(m2_box* box);
int m2_box_timer_IsExist(m2_box* box, int id);
