/*
 * Implements a fixed-size heap buffer that is read and written through one shared cursor.
 * Initialising allocates the buffer and attaches it; seeking and transfers work while it is
 * attached, and a transfer that reaches the end is cut short instead of failing. Detaching ends
 * access but keeps the memory until destroy releases it. There is no locking here, so threads
 * sharing a region must arrange their own.
 */
#include "m2_shm.h"

#include "m2_alloc.h"

#include <cstring>

namespace {

constexpr int32_t kUnusable = -1;
constexpr int32_t kAttached = 2;
constexpr int32_t kDetached = 3;

bool attached(const m2_shm* shm)
{
    return shm && shm->state == kAttached;
}

// Bytes a transfer of n may move from the cursor.
uint32_t room(const m2_shm* shm, int n)
{
    // Can't wrap, because seek and the transfers keep position at or below size. With size 10 and
    // position 8, a request for 5 bytes gets 2.
    uint32_t left = shm->size - shm->position;
    return static_cast<uint32_t>(n) < left ? static_cast<uint32_t>(n) : left;
}

} // namespace

int m2_shm_init(m2_shm* shm, uint32_t size)
{
    if (!shm || size == 0)
        return 0;
    auto base = static_cast<unsigned char*>(_m2_malloc(size));
    if (!base)
        return 0;
    shm->size = size;
    shm->base = base;
    shm->position = 0;
    shm->state = kAttached;
    return 1;
}

// The middle argument is ignored; the region is always fresh memory.
int m2_shm_init_ex(m2_shm* shm, int, uint32_t size)
{
    return m2_shm_init(shm, size);
}

m2_shm* m2_shm_malloc(uint32_t size)
{
    auto shm = static_cast<m2_shm*>(_m2_malloc(sizeof(m2_shm)));
    if (!shm)
        return nullptr;
    if (!m2_shm_init(shm, size)) {
        _m2_free(shm);
        return nullptr;
    }
    return shm;
}

void m2_shm_free(m2_shm* shm)
{
    if (!shm)
        return;
    m2_shm_destroy(shm);
    _m2_free(shm);
}

int m2_shm_seek(m2_shm* shm, long offset, int whence)
{
    if (!attached(shm))
        return 0;
    long size = static_cast<long>(shm->size);
    long target = 0;
    switch (whence) {
    case M2_SHM_SEEK_CUR:
        target = static_cast<long>(shm->position) + offset;
        break;
    case M2_SHM_SEEK_SET:
        target = offset;
        break;
    case M2_SHM_SEEK_END:
        // The offset counts back from the end: size 100 and offset 10 give position 90.
        target = size - offset;
        break;
    default:
        return 0;
    }
    // A target equal to size is allowed; transfers from there return 0.
    if (target < 0 || target > size || offset > size)
        return 0;
    shm->position = static_cast<uint32_t>(target);
    return 1;
}

int m2_shm_write(m2_shm* shm, const void* data, int n)
{
    if (!attached(shm) || !data || n < 1)
        return 0;
    uint32_t count = room(shm, n);
    std::memcpy(shm->base + shm->position, data, count);
    shm->position += count;
    return static_cast<int>(count);
}

int m2_shm_read(m2_shm* shm, void* buf, int n)
{
    if (!attached(shm) || !buf || n < 1)
        return 0;
    uint32_t count = room(shm, n);
    std::memcpy(buf, shm->base + shm->position, count);
    shm->position += count;
    return static_cast<int>(count);
}

uint32_t m2_shm_GetPos(m2_shm* shm)
{
    return shm ? shm->position : 0;
}

void* m2_shm_BaseAddr(m2_shm* shm)
{
    return attached(shm) ? shm->base : nullptr;
}

// The base pointer stays set so that m2_shm_destroy can still free it.
int m2_shm_detach(m2_shm* shm)
{
    if (!attached(shm))
        return 0;
    shm->state = kDetached;
    return 1;
}

int m2_shm_destroy(m2_shm* shm)
{
    if (!shm || (shm->state != kAttached && shm->state != kDetached))
        return 0;
    // A detached region is released here too, so that no path leaks it.
    _m2_free(shm->base);
    shm->base = nullptr;
    shm->state = kUnusable;
    return 1;
}
