/*
 * Converts a task record to and from a fixed byte layout. Pack and Unpack use the same literal
 * offsets, so a field moved or resized in one must change in the other too. Each text has a
 * 256-byte slot: a length byte, then up to 255 bytes.
 */
#include "TaskRecord.h"

#include "GbkText.h"

#include <cstring>

namespace updater {

void PutShortText(uint8_t* at, const std::string& text)
{
    // The limit of 255 is the largest count that at[0] can hold; longer text is cut.
    const size_t length = GbkSafeLength(text.data(), text.size(), 255);
    at[0] = static_cast<uint8_t>(length);
    std::memcpy(at + 1, text.data(), length);
}

std::string GetShortText(const uint8_t* at)
{
    return std::string(reinterpret_cast<const char*>(at + 1), at[0]);
}

namespace {

template <typename T>
void Put(uint8_t* at, T value)
{
    // memcpy works at unaligned offsets, such as the double at 2100, and keeps the machine's own
    // byte order.
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
T Get(const uint8_t* at)
{
    T value{};
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

void TTaskRecord::Pack(uint8_t (&out)[kSize]) const
{
    // PutShortText leaves the rest of a slot untouched, so without this the tails would hold stale
    // bytes.
    std::memset(out, 0, kSize);
    Put(out + 0, fileSize);
    std::memcpy(out + 8, fileHash.data(), 16);
    std::memcpy(out + 24, fingerprint.data(), 16);
    out[40] = hashUnknown;
    out[41] = kind;
    out[42] = hashSegments;
    out[43] = hostValue;
    PutShortText(out + 44, fileName);
    PutShortText(out + 300, savedFileName);
    PutShortText(out + 556, tempFileName);
    PutShortText(out + 812, configFileName);
    // Carried through unchanged, so that unpacking and packing again preserves these bytes.
    std::memcpy(out + 1068, reserved1.data(), reserved1.size());
    PutShortText(out + 1324, webAddress);
    PutShortText(out + 1580, referrer);
    std::memcpy(out + 1836, reserved2.data(), reserved2.size());
    Put(out + 2092, addResult);
    Put(out + 2096, ownLimit);
    Put(out + 2100, lastStartStop);
}

TTaskRecord TTaskRecord::Unpack(const uint8_t (&in)[kSize])
{
    TTaskRecord r;
    r.fileSize = Get<int64_t>(in + 0);
    std::memcpy(r.fileHash.data(), in + 8, 16);
    std::memcpy(r.fingerprint.data(), in + 24, 16);
    r.hashUnknown = in[40];
    r.kind = in[41];
    r.hashSegments = in[42];
    r.hostValue = in[43];
    r.fileName = GetShortText(in + 44);
    r.savedFileName = GetShortText(in + 300);
    r.tempFileName = GetShortText(in + 556);
    r.configFileName = GetShortText(in + 812);
    std::memcpy(r.reserved1.data(), in + 1068, r.reserved1.size());
    r.webAddress = GetShortText(in + 1324);
    r.referrer = GetShortText(in + 1580);
    std::memcpy(r.reserved2.data(), in + 1836, r.reserved2.size());
    r.addResult = Get<int32_t>(in + 2092);
    r.ownLimit = Get<int32_t>(in + 2096);
    r.lastStartStop = Get<double>(in + 2100);
    return r;
}

} // namespace updater
