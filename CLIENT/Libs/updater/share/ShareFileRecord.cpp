/*
 * Converts a shared-file record to and from its fixed slot, field by field at set offsets, leaving
 * the key out.
 */
#include "ShareFileRecord.h"

#include "TaskRecord.h"

#include <cstring>

namespace updater {
namespace {

// The fields before the path take 8+16+4+8+8+1 = 45 bytes, which leaves 512 for the path.
constexpr size_t kPathAt = 45;

// Copied bytewise because offsets such as 28 are not aligned for a double.
template <typename T> void Put(uint8_t* out, size_t at, const T& value)
{
    std::memcpy(out + at, &value, sizeof value);
}

template <typename T> T Take(const uint8_t* in, size_t at)
{
    T value;
    std::memcpy(&value, in + at, sizeof value);
    return value;
}

} // namespace

void TShareFileRecord::Pack(uint8_t (&out)[kSize]) const
{
    // Save reuses one slot buffer, so without this the tail of a longer path would leak into the
    // next record.
    std::memset(out, 0, kSize);
    Put(out, 0, fileSize);
    std::memcpy(out + 8, digest.data(), digest.size());
    Put(out, 24, serverValue);
    Put(out, 28, publishTime);
    Put(out, 36, modifyTime);
    out[44] = state;
    PutShortText(out + kPathAt, path);
}

TShareFileRecord TShareFileRecord::Unpack(const uint8_t (&in)[kSize])
{
    TShareFileRecord r;
    r.fileSize = Take<int64_t>(in, 0);
    std::memcpy(r.digest.data(), in + 8, r.digest.size());
    r.serverValue = Take<uint32_t>(in, 24);
    r.publishTime = Take<double>(in, 28);
    r.modifyTime = Take<double>(in, 36);
    r.state = in[44];
    r.path = GetShortText(in + kPathAt);
    return r;
}

} // namespace updater
