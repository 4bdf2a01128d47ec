/*
 * Wraps IPv4 sockets: options, name lookup, datagram transfer, and client and server objects that
 * each own one descriptor. Making an object validates its arguments, moves its state from 0 to 1,
 * opens the socket and sets state 2, which the object reads and accept require. TCP clients and
 * listeners are non-blocking, while datagram sockets keep the blocking default. Addresses and
 * ports are in host order in the objects' own fields and in network order inside each sockaddr_in.
 * Failure details come from errno through m2_sock_last_error.
 */
#include "m2_sock.h"

#include "orb_live.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_started = 0;

int setIntOption(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof value) == 0 ? 1 : 0;
}

// Codes not listed pass through as raw errno values, so callers can meet both numberings.
int mapErrno(int e)
{
    switch (e) {
    case EBADF:
    case ENOTSOCK:
        return M2_SOCK_ENOTSOCK;
    case EAGAIN:
        return M2_SOCK_EWOULDBLOCK;
    case EINPROGRESS:
        return 10036;
    case EADDRINUSE:
        return 10048;
    case ECONNRESET:
        return 10054;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    default:
        return e;
    }
}

// max leaves out the terminator, so dst needs max + 1 bytes: a 257-byte field takes a max of 256.
// Longer text is cut.
void copyText(char* dst, const char* src, size_t max)
{
    size_t n = strnlen(src, max);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

bool parseDotted(const char* text, in_addr* out)
{
    return text && inet_pton(AF_INET, text, out) == 1;
}

// Keeps the raw address for replying through m2_sock_write_ByAddr, next to readable host-order
// copies.
void fillPeer(m2_peer_addr* peer, const sockaddr_in& from)
{
    peer->addr = from;
    peer->addr_len = sizeof(sockaddr_in);
    inet_ntop(AF_INET, &from.sin_addr, peer->ip_text, sizeof peer->ip_text);
    peer->ip = ntohl(from.sin_addr.s_addr);
    peer->port = ntohs(from.sin_port);
}

sockaddr_in makeAddr(uint32_t hostOrderIp, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(hostOrderIp);
    return a;
}

} // namespace

bool m2_sock_ResolveFirst(const char* host, in_addr* out)
{
    if (!host || !out)
        return false;
    if (parseDotted(host, out))
        return true;
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return false;
    *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

// Reads errno, so call it straight after the failure, before another call overwrites it.
int m2_sock_last_error()
{
    return mapErrno(errno);
}

int m2_sock_startup()
{
    g_started = 1;
    return 1;
}

void m2_sock_cleanup()
{
    g_started = 0;
}

// Reads the flags first so that the others survive. Unlike the option setters, which return 1 or
// 0, this returns -1 on failure and fcntl's result otherwise.
int m2_sock_set_block(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int m2_sock_set_nonblock(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int m2_sock_set_recv_buff(int fd, int size) { return setIntOption(fd, SOL_SOCKET, SO_RCVBUF, size); }
int m2_sock_set_send_buff(int fd, int size) { return setIntOption(fd, SOL_SOCKET, SO_SNDBUF, size); }
int m2_sock_keep_alive(int fd) { return setIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1); }
int m2_sock_keep_nonalive(int fd) { return setIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, 0); }
// Delay means Nagle's algorithm: clearing TCP_NODELAY lets small writes be held back and joined,
// setting it sends them at once.
int m2_sock_set_delay(int fd) { return setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 0); }
int m2_sock_set_nondelay(int fd) { return setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1); }
int m2_sock_set_reuse(int fd) { return setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1); }
int m2_sock_set_nonreuse(int fd) { return setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 0); }

// With a positive value, close may wait that long for unsent data; with 0, closing a TCP
// connection drops the data and resets it.
int m2_sock_set_linger(int fd, int seconds)
{
    linger l{1, seconds};
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 1 : 0;
}

int m2_sock_set_nonlinger(int fd)
{
    linger l{0, 0};
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 1 : 0;
}

// Success only shows that fd is a socket. Reading SO_ERROR also clears it, so a pending error
// consumed here is no longer there for m2_sock_fd_status.
int m2_sock_is_fd_valid(int fd, int* error)
{
    int pending = 0;
    socklen_t len = sizeof pending;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len) == 0)
        return 1;
    if (error)
        *error = m2_sock_last_error();
    return 0;
}

// Stores 0 when no error is pending. After a non-blocking connect this tells how the attempt
// ended.
void m2_sock_fd_status(int fd, int* error)
{
    int pending = 0;
    socklen_t len = sizeof pending;
    if (!error)
        return;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len) == 0)
        *error = pending ? mapErrno(pending) : 0;
    else
        *error = m2_sock_last_error();
}

int m2_sock_is_fd_writable(int fd)
{
    if (fd < 0)
        return 0;
    pollfd p{fd, POLLOUT, 0};
    // The zero timeout makes this a check that doesn't wait. POLLERR is excluded because a refused
    // connect also reports the socket as writable.
    return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLNVAL)) ? 1 : 0;
}

int m2_sock_IsRealIp(const char* text)
{
    in_addr a{};
    if (!parseDotted(text, &a))
        return 0;
    return a.s_addr == INADDR_BROADCAST ? 0 : 1;
}

int m2_sock_GetLocalHostname(char* buffer, int size)
{
    if (!buffer || size < 1)
        return -1;
    return gethostname(buffer, static_cast<size_t>(size));
}

// Each slot holds 20 characters and a terminator. Dotted text is copied without a lookup;
// otherwise at most slot_count addresses are stored. On failure count is left untouched.
int m2_sock_GetHostIP(const char* host, char (*addresses)[21], int slot_count, int* count)
{
    m2_sock_startup();
    if (!host || !addresses || slot_count < 1)
        return 0;
    in_addr direct{};
    if (parseDotted(host, &direct)) {
        copyText(addresses[0], host, 20);
        if (count)
            *count = 1;
        return 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, the resolver would list the same address once per type and fill the
    // slots with duplicates.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return 0;
    int n = 0;
    for (addrinfo* it = res; it && n < slot_count; it = it->ai_next) {
        auto sa = reinterpret_cast<sockaddr_in*>(it->ai_addr);
        inet_ntop(AF_INET, &sa->sin_addr, addresses[n], 21);
        ++n;
    }
    freeaddrinfo(res);
    if (count)
        *count = n;
    return 1;
}

int m2_sock_GetHostFirstIP(const char* host, char out[16])
{
    in_addr a{};
    if (!host || !out || !m2_sock_ResolveFirst(host, &a))
        return 0;
    inet_ntop(AF_INET, &a, out, 16);
    return 1;
}

int m2_sock_GetLocalHostIP(char (*addresses)[21], int slot_count, int* count)
{
    char name[256];
    if (m2_sock_GetLocalHostname(name, sizeof name) != 0)
        return 0;
    // gethostname may leave a truncated name without a terminator.
    name[sizeof name - 1] = 0;
    return m2_sock_GetHostIP(name, addresses, slot_count, count);
}

int m2_sock_HostnameTo32bits(uint32_t* out, const char* host)
{
    in_addr a{};
    if (!out || !host || !m2_sock_ResolveFirst(host, &a))
        return 0;
    *out = ntohl(a.s_addr);
    return 1;
}

int m2_sock_GetPeer(int fd, char* text, int text_size, uint16_t* port)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    if (text && text_size > 0) {
        char dotted[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a.sin_addr, dotted, sizeof dotted);
        copyText(text, dotted, static_cast<size_t>(text_size - 1));
    }
    if (port)
        *port = ntohs(a.sin_port);
    return 1;
}

// Returns 0 for refused arguments, -1 for text that isn't a dotted address or for a failed send,
// and otherwise the bytes sent. Host names are not looked up.
int m2_sock_write_ByPeerIp(int fd, const void* bytes, int length, const char* ip, uint16_t port)
{
    in_addr a{};
    if (!ip || length < 1 || port == 0)
        return 0;
    if (!parseDotted(ip, &a))
        return -1;
    sockaddr_in to = makeAddr(ntohl(a.s_addr), port);
    // MSG_NOSIGNAL turns a broken stream into an error return instead of a SIGPIPE that could end
    // the process.
    return static_cast<int>(sendto(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                                   reinterpret_cast<sockaddr*>(&to), sizeof to));
}

int m2_sock_write_ByAddr(int fd, const void* bytes, int length, const m2_peer_addr* peer)
{
    if (!peer || length < 1 || fd < 1)
        return 0;
    return static_cast<int>(sendto(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&peer->addr), peer->addr_len));
}

// ip_out needs 16 bytes, and port_out is filled only when ip_out is given as well.
int m2_sock_read_ByPeerIp(int fd, void* buffer, int size, char* ip_out, uint16_t* port_out)
{
    sockaddr_in from{};
    socklen_t len = sizeof from;
    int n = static_cast<int>(recvfrom(fd, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), &len));
    if (n < 0)
        return n;
    if (ip_out)
        inet_ntop(AF_INET, &from.sin_addr, ip_out, 16);
    if (ip_out && port_out)
        *port_out = ntohs(from.sin_port);
    return n;
}

int m2_sock_read_ByAddr(int fd, void* buffer, int size, m2_peer_addr* peer)
{
    if (!peer)
        return static_cast<int>(recvfrom(fd, buffer, static_cast<size_t>(size), 0, nullptr, nullptr));
    // Clears the address, its length and the start of ip_text, so a failed read leaves an empty
    // text; ip and port are not reset.
    std::memset(peer, 0, 24);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    int n = static_cast<int>(recvfrom(fd, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), &len));
    // Zero is included because an empty datagram still has a sender.
    if (n >= 0)
        fillPeer(peer, from);
    return n;
}

namespace {

int clientInit(m2_sock_client* c, int kind, const char* host, uint16_t port)
{
    if (!host || port <= 2)
        return 0;
    m2_sock_startup();
    c->kind = kind;
    c->port = port;
    c->fd = -1;
    copyText(c->host, host, 256);
    in_addr a{};
    if (!m2_sock_ResolveFirst(host, &a))
        return 0;
    char dotted[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    copyText(c->ip_text, dotted, 20);
    c->ip = ntohl(a.s_addr);
    // Set last, after the name has resolved, because clientOpen refuses any other state.
    c->state = 1;
    return 1;
}

// State 2 means that the socket exists, not that it is connected. A datagram socket isn't
// connected at all; remote just records the target.
int clientOpen(m2_sock_client* c)
{
    if (c->state != 1)
        return -1;
    int fd = socket(AF_INET, c->kind == 1 ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (fd < 0)
        return -2;
    c->remote = makeAddr(c->ip, c->port);
    if (c->kind == 1) {
        m2_sock_set_nonblock(fd);
        // A non-blocking connect normally returns at once with EINPROGRESS, so its result says
        // little here. The outcome shows later through m2_sock_is_fd_writable and
        // m2_sock_fd_status.
        connect(fd, reinterpret_cast<sockaddr*>(&c->remote), sizeof c->remote);
    }
    c->fd = fd;
    c->state = 2;
    return fd;
}

} // namespace

// Returns an open client or null. The name lookup may block the caller.
m2_sock_client* m2_sock_client_make(int kind, const char* host, uint16_t port)
{
    auto c = static_cast<m2_sock_client*>(orb_live_malloc(sizeof(m2_sock_client)));
    if (!c)
        return nullptr;
    std::memset(c, 0, sizeof *c);
    // No descriptor needs closing here: clientOpen fails only before or at socket().
    if (!clientInit(c, kind, host, port) || clientOpen(c) < 0) {
        orb_live_free(c);
        return nullptr;
    }
    return c;
}

// On a TCP client 0 means that the peer closed, and -1 may just mean that nothing has arrived yet;
// m2_sock_last_error then gives M2_SOCK_EWOULDBLOCK.
int m2_sock_client_read(m2_sock_client* c, void* buffer, int size)
{
    if (!c || c->state != 2)
        return -1;
    if (c->kind == 1)
        return static_cast<int>(recv(c->fd, buffer, static_cast<size_t>(size), 0));
    return static_cast<int>(recvfrom(c->fd, buffer, static_cast<size_t>(size), 0, nullptr, nullptr));
}

// Asking for the sender works for datagram clients only; a null peer makes it a plain read.
int m2_sock_client_read_from(m2_sock_client* c, void* buffer, int size, m2_peer_addr* peer)
{
    if (!peer)
        return m2_sock_client_read(c, buffer, size);
    if (!c || c->state != 2 || c->kind != 2)
        return -1;
    return m2_sock_read_ByAddr(c->fd, buffer, size, peer);
}

int m2_sock_client_fd(const m2_sock_client* c)
{
    return c ? c->fd : -1;
}

void m2_sock_client_free(m2_sock_client* c)
{
    if (!c)
        return;
    if (c->state == 2) {
        close(c->fd);
        c->state = -1;
    }
    orb_live_free(c);
}

// Fetch the descriptor with m2_sock_client_fd first, since the caller must close it from then on.
void m2_sock_client_release(m2_sock_client* c)
{
    orb_live_free(c);
}

namespace {

// Each failure after socket() closes the descriptor before returning. The negative codes tell the
// steps apart, but m2_sock_server_make turns them all into null.
int serverOpen(m2_sock_server* s)
{
    if (s->state != 1)
        return -1;
    if (s->kind != 1 && s->kind != 2)
        return -2;
    int fd = socket(AF_INET, s->kind == 1 ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (fd < 0)
        return -3;
    in_addr a{};
    a.s_addr = htonl(INADDR_ANY);
    // With no bind text the server listens on all local addresses.
    if (s->bind_text[0] && !parseDotted(s->bind_text, &a)) {
        close(fd);
        return -4;
    }
    s->bind_ip = ntohl(a.s_addr);
    s->local = makeAddr(s->bind_ip, s->port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&s->local), sizeof s->local) != 0) {
        close(fd);
        return -4;
    }
    if (s->kind == 1) {
        if (listen(fd, s->backlog) != 0) {
            close(fd);
            return -5;
        }
        m2_sock_set_nonblock(fd);
    }
    s->fd = fd;
    s->state = 2;
    return fd;
}

} // namespace

m2_sock_server* m2_sock_server_make(int kind, const char* bind_ip, uint16_t port)
{
    if (port == 0)
        return nullptr;
    m2_sock_startup();
    auto s = static_cast<m2_sock_server*>(orb_live_malloc(sizeof(m2_sock_server)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->kind = kind;
    s->port = port;
    s->backlog = 100;
    s->fd = -1;
    // 15 characters are the longest dotted address, and the terminator fills the 16-byte field.
    copyText(s->bind_text, bind_ip ? bind_ip : "", 15);
    s->state = 1;
    if (serverOpen(s) < 0) {
        orb_live_free(s);
        return nullptr;
    }
    return s;
}

// Returns -1 at once when no connection is waiting, as the listener is non-blocking. The caller
// owns the new descriptor and has to close it; on Linux it starts out blocking.
int m2_sock_server_accept(m2_sock_server* s, char* ip_out, int text_size, uint16_t* port_out)
{
    if (!s || s->kind != 1 || s->state != 2)
        return -1;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    int fd = accept(s->fd, reinterpret_cast<sockaddr*>(&from), &len);
    if (fd < 0)
        return -1;
    ++s->accepted;
    if (ip_out && text_size > 0) {
        char dotted[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
        copyText(ip_out, dotted, static_cast<size_t>(text_size));
    }
    if (port_out)
        *port_out = ntohs(from.sin_port);
    return fd;
}

// TCP reads from the accepted descriptor passed in; a datagram server ignores fd and reads its own
// socket.
int m2_sock_server_read(m2_sock_server* s, int fd, void* buffer, int size)
{
    if (!s || s->state != 2)
        return -1;
    if (s->kind == 1)
        return static_cast<int>(recv(fd, buffer, static_cast<size_t>(size), 0));
    if (s->kind == 2)
        return static_cast<int>(recvfrom(s->fd, buffer, static_cast<size_t>(size), 0, nullptr, nullptr));
    return -2;
}

int m2_sock_server_read_from(m2_sock_server* s, void* buffer, int size, m2_peer_addr* peer)
{
    if (!s || s->state != 2)
        return -1;
    if (s->kind == 1)
        return static_cast<int>(recv(s->fd, buffer, static_cast<size_t>(size), 0));
    // A null peer is allowed and simply drops the sender's address.
    if (s->kind == 2)
        return m2_sock_read_ByAddr(s->fd, buffer, size, peer);
    return -2;
}

int m2_sock_server_fd(const m2_sock_server* s)
{
    return s ? s->fd : -1;
}

// Closes the server's own socket; accepted connections stay open.
void m2_sock_server_free(m2_sock_server* s)
{
    if (!s)
        return;
    if (s->state == 2) {
        s->accepted = 0;
        close(s->fd);
        s->state = -1;
    }
    orb_live_free(s);
}

void m2_sock_server_release(m2_sock_server* s)
{
    orb_live_free(s);
}
