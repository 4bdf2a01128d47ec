/*
 * Packs and unpacks the header in front of an encoded video frame, in two layouts told apart by
 * the first byte. The reader copies the fields of the layout it finds, then checks codec, picture
 * size and data length before it sets the data pointer. The writers check nothing and need room
 * for 16 or 24 bytes.
 */
#include "VideoFrameHeader.h"

#include "XvidCodec.h"

#include <cstring>
#include <cstdint>

namespace {

struct Size {
    int width;
    int height;
};

const Size kOfferedSizes[] = { { 176, 144 }, { 320, 240 }, { 352, 288 }, { 360, 240 }, { 640, 480 }, { 720, 576 } };

// Low byte first whatever the machine's byte order: 320 (0x0140) is written as 0x40, 0x01. Writing
// bytes also allows odd offsets, such as the data length at 13.
void PutU16(BYTE* out, unsigned value)
{
    out[0] = static_cast<BYTE>(value);
    out[1] = static_cast<BYTE>(value >> 8);
}

int GetU16(const BYTE* in)
{
    return in[0] | (in[1] << 8);
}

// Values above 32767 come out negative, 0xFFFF as -1, so such a width or height fails the size
// check.
int GetI16(const BYTE* in)
{
    return static_cast<std::int16_t>(GetU16(in));
}

// Returns false so that a check can set the reason and leave in one statement; the caller may pass
// a null reason.
bool Refuse(const char** reason, const char* why)
{
    if (reason)
        *reason = why;
    return false;
}

} // namespace

DWORD NextKeyFrameCount(DWORD count)
{
    return (count + 1) % 255;
}

void WriteVideoFrameHeader(BYTE* out, int framesSinceKey, int keyFrameCount, int width, int height, DWORD tick,
                           int dataLength)
{
    out[0] = kVideoFrameFormat;
    out[1] = static_cast<BYTE>(framesSinceKey);
    out[2] = static_cast<BYTE>(keyFrameCount);
    out[3] = CXvidCodec::kCodecId;
    PutU16(out + 4, static_cast<unsigned>(width));
    PutU16(out + 6, static_cast<unsigned>(height));
    // The tick goes out as two halves, low half first: 0x00012345 becomes the bytes 45 23 01 00.
    PutU16(out + 8, tick & 0xFFFF);
    PutU16(out + 10, tick >> 16);
    out[12] = 11;
    PutU16(out + 13, static_cast<unsigned>(dataLength));
    out[15] = 0;
}

void WriteVideoFrameHeader2(BYTE* out, int framesSinceKey, int keyFrameCount, int width, int height,
                            int dataLength)
{
    // Bytes that no field below fills go out as 0.
    std::memset(out, 0, kVideoFrameHeaderSize2);
    out[0] = kVideoFrameFormat2;
    PutU16(out + 2, static_cast<unsigned>(framesSinceKey));
    PutU16(out + 4, static_cast<unsigned>(keyFrameCount));
    out[7] = CXvidCodec::kCodecId;
    PutU16(out + 12, static_cast<unsigned>(width));
    PutU16(out + 14, static_cast<unsigned>(height));
    PutU16(out + 16, static_cast<unsigned>(dataLength));
}

bool IsOfferedVideoSize(int width, int height)
{
    for (const Size& size : kOfferedSizes) {
        if (size.width == width && size.height == height)
            return true;
    }
    return false;
}

bool ReadVideoFrameHeader(const BYTE* bytes, int length, VideoFrameInfo& info, const char** reason)
{
    // A header with no data behind it is refused too. From here on the 16 bytes of format 3 can be
    // read.
    if (!bytes || length <= kVideoFrameHeaderSize)
        return Refuse(reason, "too short");
    int headerSize = 0;
    // Cleared first, so after a refusal data is null, though other fields may already be filled
    // in.
    info = {};
    info.format = bytes[0];
    if (info.format == kVideoFrameFormat) {
        headerSize = kVideoFrameHeaderSize;
        info.framesSinceKey = bytes[1];
        info.keyFrameCount = bytes[2];
        info.codec = bytes[3];
        info.width = GetI16(bytes + 4);
        info.height = GetI16(bytes + 6);
        info.tick = static_cast<DWORD>(GetU16(bytes + 8)) | (static_cast<DWORD>(GetU16(bytes + 10)) << 16);
        info.dataLength = GetU16(bytes + 13);
    } else if (info.format == kVideoFrameFormat2) {
        headerSize = kVideoFrameHeaderSize2;
        // The first check proved only 17 bytes; this layout reads its fields from a 24-byte
        // header.
        if (length <= headerSize)
            return Refuse(reason, "too short");
        info.framesSinceKey = GetI16(bytes + 2);
        info.keyFrameCount = GetI16(bytes + 4);
        info.codec = bytes[7];
        info.width = GetI16(bytes + 12);
        info.height = GetI16(bytes + 14);
        info.dataLength = GetU16(bytes + 16);
    } else {
        return Refuse(reason, "unknown frame format");
    }
    if (info.codec != CXvidCodec::kCodecId)
        return Refuse(reason, "unknown codec");
    if (!IsOfferedVideoSize(info.width, info.height))
        return Refuse(reason, "picture size not offered");
    // Of 100 bytes in format 3, 84 can be data, so a length of 85 is refused. A shorter length
    // passes and the bytes behind it are ignored.
    if (info.dataLength == 0 || info.dataLength > length - headerSize)
        return Refuse(reason, "data length beyond the frame");
    // Points into the caller's buffer, so it is valid only as long as that buffer.
    info.data = bytes + headerSize;
    return true;
}
