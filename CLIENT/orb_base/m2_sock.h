#pragma once
#include <cstdint>
#include <netinet/in.h>

// Thin IPv4 socket layer. Handles are plain descriptors; values below 1 mean none.
// Error codes handed out keep the numbering callers compare against (10038 = not a socket).

constexpr int M2_SOCK_ENOTSOCK = 10038;
constexpr int M2_SOCK_EWOULDBLOCK = 10035;

struct m2_peer_addr {
    sockaddr_in addr;
    uint32_t addr_len;
    char ip_text[24];
    uint32_t ip;     // host order
    uint16_t port;   // host order
};

struct m2_sock_client {
    int32_t kind; // 1 TCP, 2 datagram
    uint16_t port;
    char ip_text[21];
    char host[257];
    uint32_t ip; // host order
    int32_t fd;
    sockaddr_in remote;
    int32_t state; // 0 unset, 1 initialised, 2 open, -1 closed
};

struct m2_sock_server {
    int32_t kind; // 1 TCP, 2 datagram
    sockaddr_in local;
    char bind_text[16];
    uint16_t port;
    uint32_t bind_ip;
    int32_t backlog;
    int32_t fd;
    int32_t accepted;
    int32_t state;
};

// The last socket error of this thread in the library's numbering.
int m2_sock_last_error();

int m2_sock_startup();
void m2_sock_cleanup();

int m2_sock_set_block(int fd);
int m2_sock_set_nonblock(int fd);
int m2_sock_set_recv_buff(int fd, int size);
int m2_sock_set_send_buff(int fd, int size);
int m2_sock_keep_alive(int fd);
int m2_sock_keep_nonalive(int fd);
int m2_sock_set_linger(int fd, int seconds);
int m2_sock_set_nonlinger(int fd);
int m2_sock_set_delay(int fd);
int m2_sock_set_nondelay(int fd);
int m2_sock_set_reuse(int fd);
int m2_sock_set_nonreuse(int fd);

int m2_sock_is_fd_valid(int fd, int* error);
void m2_sock_fd_status(int fd, int* error);
int m2_sock_is_fd_writable(int fd);
int m2_sock_IsRealIp(const char* text);

int m2_sock_GetLocalHostname(char* buffer, int size);
int m2_sock_GetHostIP(const char* host, char (*addresses)[21], int slot_count, int* count);
int m2_sock_GetHostFirstIP(const char* host, char out[16]);
// The first IPv4 address of host; a dotted address is taken as it is.
bool m2_sock_ResolveFirst(const char* host, in_addr* out);
int m2_sock_GetLocalHostIP(char (*addresses)[21], int slot_count, int* count);
int m2_sock_HostnameTo32bits(uint32_t* out, const char* host);
int m2_sock_GetPeer(int fd, char* text, int text_size, uint16_t* port);

int m2_sock_write_ByPeerIp(int fd, const void* bytes, int length, const char* ip, uint16_t port);
int m2_sock_write_ByAddr(int fd, const void* bytes, int length, const m2_peer_addr* peer);
int m2_sock_read_ByPeerIp(int fd, void* buffer, int size, char* ip_out, uint16_t* port_out);
int m2_sock_read_ByAddr(int fd, void* buffer, int size, m2_peer_addr* peer);

m2_sock_client* m2_sock_client_make(int kind, const char* host, uint16_t port);
int m2_sock_client_read(m2_sock_client* c, void* buffer, int size);
int m2_sock_client_read_from(m2_sock_client* c, void* buffer, int size, m2_peer_addr* peer);
int m2_sock_client_fd(const m2_sock_client* c);
void m2_sock_client_free(m2_sock_client* c);
// Frees the object and leaves its descriptor open.
void m2_sock_client_release(m2_sock_client* c);

m2_sock_server* m2_sock_server_make(int kind, const char* bind_ip, uint16_t port);
int m2_sock_server_accept(m2_sock_server* s, char* ip_out, int text_size, uint16_t* port_out);
int m2_sock_server_read(m2_sock_server* s, int fd, void* buffer, int size);
int m2_sock_server_read_from(m2_sock_server* s, void* buffer, int size, m2_peer_addr* peer);
int m2_sock_server_fd(const m2_sock_server* s);
void m2_sock_server_free(m2_sock_server* s);
void m2_sock_server_release(m2_sock_server* s);
