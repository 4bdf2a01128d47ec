#pragma once
#include "m2_box.h"

#include <cstdint>
#include <pthread.h>

// Thread-safe face of the event loop. Every call checks that the handle is still alive under one
// process-wide re-entrant lock, so a call on a freed handle fails instead of touching freed memory.
// A change made from a thread other than the loop's wakes the loop with a datagram on loopback.

struct orb_box {
    m2_box* box;
    uint16_t wake_port_a;
    int32_t wake_fd_a;
    uint16_t wake_port_b;
    int32_t wake_fd_b;
    pthread_t owner;
    int32_t keepalive_id;
};

orb_box* orb_box_new();
void orb_box_loop(orb_box* h);
void orb_box_free(orb_box* h);
void orb_box_BreakLoop(orb_box* h);
int orbx_box_IsValid(orb_box* h);

int orb_box_NewTcpClient(orb_box* h, const char* host, uint16_t port, m2_box_conn_fn connected, void* cu,
                         m2_box_conn_fn failed, void* fu, m2_box_read_fn read, void* ru, m2_box_conn_fn closed, void* clu);
int orb_box_NewUdpClient(orb_box* h, const char* host, uint16_t port, m2_box_dgram_fn datagram, void* user);
int orb_box_NewTcpServer(orb_box* h, const char* bind_ip, uint16_t port, m2_box_accept_fn accept, void* user);
int orb_box_NewUdpServer(orb_box* h, const char* bind_ip, uint16_t port, m2_box_dgram_fn datagram, void* user);
int orb_box_AcceptTcpClient(orb_box* h, int fd, m2_box_read_fn read, void* ru, m2_box_conn_fn closed, void* clu);
void orb_box_DeleteSock(orb_box* h, int fd);
int orb_box_GetNumSock(orb_box* h);
int orb_box_GetThisSockId(orb_box* h);
int orb_box_IsSockExist(orb_box* h, int fd);
int orb_box_TcpWrite(orb_box* h, int fd, const void* bytes, int length);
int orb_box_UdpWrite(orb_box* h, int fd, const void* bytes, int length, const char* ip, uint16_t port);
void orbx_box_SetMaxReadLen(orb_box* h, int fd, int size);
int orbx_box_ImportSockId_ForRead(orb_box* h, int fd, m2_box_raw_fn callback, void* user);
int orbx_box_ImportSockId_ForWrite(orb_box* h, int fd, m2_box_raw_fn callback, void* user);
int orbx_box_ImportSockId_ForExcept(orb_box* h, int fd, m2_box_raw_fn callback, void* user);
int orbx_box_ExportSockId(orb_box* h, int fd);
int orbx_box_ExportSockId_ForRead(orb_box* h, int fd);
int orbx_box_ExportSockId_ForWrite(orb_box* h, int fd);
int orbx_box_ExportSockId_ForExcept(orb_box* h, int fd);

// Unguarded: no liveness check and no lock.
int orbx_box_UdpRead(orb_box* h, int fd, void* buffer, int size, m2_peer_addr* peer);
int orbx_box_TcpRead(orb_box* h, int fd, void* buffer, int size);
int orbx_box_UdpWrite(orb_box* h, int fd, const void* bytes, int length, const char* ip, uint16_t port);
int orbx_box_TcpWrite(orb_box* h, int fd, const void* bytes, int length);

int orb_box_NewOnceTimer(orb_box* h, int interval, m2_box_timer_fn callback, void* user);
int orb_box_NewLoopTimer(orb_box* h, int interval, m2_box_timer_fn callback, void* user);
int orb_box_NewLimitTimer(orb_box* h, int limit, int interval, m2_box_timer_fn callback, void* user);
int orb_box_RefreshTimeout(orb_box* h, int id, int milliseconds);
int orb_box_RefreshCallback(orb_box* h, int id, m2_box_timer_fn callback, void* user);
void orb_box_DeleteTimer(orb_box* h, int id);
int orb_box_GetNumTimer(orb_box* h);
int orb_box_GetThisTimerId(orb_box* h);
int orb_box_IsTimerExist(orb_box* h, int id);

// A loop on a thread of its own (512 KB stack). Destroy only asks the loop to end; the loop's
// thread frees the handle and ends by itself.
orb_box* orbx_ThreadBox_create();
void orbx_ThreadBox_destroy(orb_box* h);

// The facade registry: made on first use, freed by orb_Shutdown.
int orb_box_registry_Setup();
void orb_box_registry_Free();
