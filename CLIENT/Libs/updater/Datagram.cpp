/*
 * Cuts a message into datagrams of at most 1300 bytes and opens received ones, and also wraps
 * single blocks of raw data. A message datagram gets its clear header and data first and is then
 * checked and scrambled through DatagramCheck; opening runs those steps backwards before it trusts
 * a header field. Raw datagrams carry a check value but stay unscrambled. Putting fragments back
 * together is left to the caller, who has the message number, count and index.
 */
#include "Datagram.h"

#include "DatagramCheck.h"

#include <algorithm>
#include <cstring>

namespace updater {
namespace {

void PutU32(uint8_t* p, uint32_t v)
{
    // Lowest byte first whatever the host's byte order, and p needs no alignment: 0x01020304 is
    // stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

const char* DatagramErrorText(DatagramError error)
{
    switch (error) {
    case DatagramError::None: return "ok";
    case DatagramError::TooShort: return "datagram shorter than its header";
    case DatagramError::TooLong: return "datagram longer than 1300 bytes";
    case DatagramError::NotMessage: return "not a message datagram";
    case DatagramError::CheckFailed: return "datagram failed its check";
    case DatagramError::BadFragment: return "datagram names an impossible fragment";
    }
    return "?";
}

size_t FragmentCountFor(size_t size)
{
    if (size == 0 || size > kMaxMessageSize)
        return 0;
    // Rounds up: 1284 bytes need 1 datagram, 1285 need 2, and the largest message, 10271 bytes,
    // needs 8.
    return (size + kMaxFragmentData - 1) / kMaxFragmentData;
}

std::vector<std::vector<uint8_t>> BuildMessageDatagrams(uint8_t kind, uint32_t userId, uint32_t messageNumber,
                                                        const uint8_t* data, size_t size)
{
    const size_t count = FragmentCountFor(size);
    std::vector<std::vector<uint8_t>> datagrams;
    if (count == 0 || !data)
        return datagrams;
    datagrams.reserve(count);
    for (size_t index = 0; index < count; ++index) {
        const size_t offset = index * kMaxFragmentData;
        // The last fragment takes what is left: 3000 bytes split into 1284, 1284 and 432.
        const size_t part = std::min(kMaxFragmentData, size - offset);
        std::vector<uint8_t> d(kDatagramHeaderSize + part);
        d[0] = kFrameMessage;
        d[1] = kind;
        PutU32(&d[6], userId);
        PutU32(&d[10], messageNumber);
        d[14] = static_cast<uint8_t>(count);
        d[15] = static_cast<uint8_t>(index);
        std::memcpy(&d[kDatagramHeaderSize], data + offset, part);
        // Must come after bytes 6 to the end are filled, since the check covers the plain header
        // fields and data. Bytes 0 to 5 stay readable.
        PutU32(&d[2], ScrambleDatagram(&d[6], d.size() - 6));
        datagrams.push_back(std::move(d));
    }
    return datagrams;
}

DatagramError OpenMessageDatagram(uint8_t* bytes, size_t size, DatagramHeader& header)
{
    if (size < kDatagramHeaderSize)
        return DatagramError::TooShort;
    if (size > kMaxDatagramSize)
        return DatagramError::TooLong;
    if (bytes[0] != kFrameMessage)
        return DatagramError::NotMessage;
    // Changes the buffer even when the check fails, so a datagram can be opened just once.
    if (!UnscrambleAndVerify(GetU32(bytes + 2), bytes + 6, size - 6))
        return DatagramError::CheckFailed;
    header.kind = bytes[1];
    header.userId = GetU32(bytes + 6);
    header.messageNumber = GetU32(bytes + 10);
    header.fragmentCount = bytes[14];
    header.fragmentIndex = bytes[15];
    // The index counts from 0, so count 3 allows 0 to 2. A datagram without data is refused too.
    if (header.fragmentCount == 0 || header.fragmentCount > kMaxFragments
        || header.fragmentIndex >= header.fragmentCount || size == kDatagramHeaderSize)
        return DatagramError::BadFragment;
    return DatagramError::None;
}

std::vector<uint8_t> BuildRawDatagram(const uint8_t* data, size_t size)
{
    if (!data || size == 0 || size > kMaxDatagramSize - kRawHeaderSize)
        return {};
    std::vector<uint8_t> d(kRawHeaderSize + size);
    d[0] = kFrameRaw;
    std::memcpy(&d[kRawHeaderSize], data, size);
    // Covers the data but not the frame type byte.
    PutU32(&d[1], ComputeCheckValue(&d[kRawHeaderSize], size));
    return d;
}

bool VerifyRawDatagram(const uint8_t* bytes, size_t size)
{
    if (size < kRawHeaderSize || size > kMaxDatagramSize || bytes[0] != kFrameRaw)
        return false;
    return ComputeCheckValue(bytes + kRawHeaderSize, size - kRawHeaderSize) == GetU32(bytes + 1);
}

} // namespace updater
