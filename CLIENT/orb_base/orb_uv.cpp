/*
 * Shared steps for UDP handlers on a loop: building and sending datagrams, recognising their keys,
 * moving sockets in and out of the loop, and freeing handles. Sender and key functions rely on one
 * layout, two leading bytes and then the payload at ORB_UV_HEADER. A free releases and unregisters
 * under the registry lock, then waits for callbacks without it.
 */
#include "orb_uv.h"

#include "m2_sock.h"
#include "orb_live.h"
#include "orb_sem.h"

#include <cstring>
#include <unistd.h>

int orbx_uv_has_key(const char* datagram, int length, const char* key)
{
    if (!datagram || !key || length != ORB_UV_KEYED_LEN)
        return 0;
    const char* payload = datagram + ORB_UV_HEADER;
    // A key longer than the field measures ORB_UV_KEY_LEN + 1, which n cannot reach, so it never
    // matches by its first bytes.
    size_t n = strnlen(payload, ORB_UV_KEY_LEN);
    return n == strnlen(key, ORB_UV_KEY_LEN + 1) && std::memcmp(payload, key, n) == 0 ? 1 : 0;
}

// Copies without a length check, so the caller must know that the key field is present.
void orbx_uv_key_of(const char* datagram, char key[ORB_UV_KEY_LEN + 1])
{
    std::memcpy(key, datagram + ORB_UV_HEADER, ORB_UV_KEY_LEN);
    key[ORB_UV_KEY_LEN] = '\0';
}

int orbx_uv_send(orb_box* loop, int fd, const char* ip, uint16_t port, uint8_t type, uint8_t flag, const void* payload,
                 int length, int copies)
{
    if (length < 0 || length > ORB_UV_MAX_PAYLOAD || (length > 0 && !payload))
        return -1;
    char datagram[ORB_UV_MAX_DATAGRAM];
    datagram[0] = static_cast<char>(type);
    datagram[1] = static_cast<char>(flag);
    if (length > 0)
        std::memcpy(datagram + ORB_UV_HEADER, payload, static_cast<size_t>(length));
    int result = -1;
    for (int i = 0; i < copies; ++i)
        result = orbx_box_UdpWrite(loop, fd, datagram, ORB_UV_HEADER + length, ip, port);
    // Reports the last copy's write, or -1 when copies is below 1.
    return result;
}

void orbx_uv_give_up(orb_box* loop, int fd, int own)
{
    if (fd < 1)
        return;
    // Closing here rather than through the loop also frees an owned socket whose loop has ended.
    orbx_box_ExportSockId(loop, fd);
    if (own)
        close(fd);
}

int orbx_uv_watch(orb_box* loop, int fd, const int* buffer_sizes, int count, m2_box_raw_fn handler, void* user)
{
    for (int i = 0; i < count; ++i) {
        m2_sock_set_send_buff(fd, buffer_sizes[i]);
        m2_sock_set_recv_buff(fd, buffer_sizes[i]);
    }
    if (!orbx_box_ExportSockId(loop, fd))
        return 0;
    return orbx_box_ImportSockId_ForRead(loop, fd, handler, user) ? 1 : 0;
}

void orbx_uv_free(void* handle, void (*releaseLocked)(void* handle))
{
    bool mine = __orb_sem_lock(handle) == 1;
    if (mine) {
        releaseLocked(handle);
        __orb_sem_remove(handle);
        __orb_sem_unlock(handle);
    }
    // Also when another thread freed it first: that free may be a callback still running.
    __orb_sem_wait_calls(handle);
    // Only the thread that found the handle registered frees it, so racing frees do not release it
    // twice.
    if (mine)
        orb_live_free(handle);
}
