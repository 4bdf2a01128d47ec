/*
 * Packs and reads the datagrams of the peer UDP channel, a 26-byte header followed by the payload.
 * The packer makes its checks before its first write, so a refused call leaves out untouched. The
 * reader accepts only a size that matches the length field exactly and returns a view whose
 * payload still lies in the received datagram.
 */
#include "UdpTextFrame.h"

#include <cstring>

int PackUdpCommand(const char* command, const char* tid, unsigned char flag, std::int16_t length,
                   const void* payload, char* out, std::size_t outSize)
{
    if (!command || !tid || !out || length < 0 || (length > 0 && !payload))
        return 0;
    if (strnlen(command, UDP_FRAME_COMMAND_LEN) < UDP_FRAME_COMMAND_LEN)
        return 0;
    // Looking one character past the limit tells a tid of 20 from a longer one without scanning
    // the rest.
    const std::size_t tidLen = strnlen(tid, UDP_FRAME_TID_LEN + 1);
    if (tidLen > UDP_FRAME_TID_LEN)
        return 0;
    const std::size_t size = UDP_FRAME_HEADER_SIZE + static_cast<std::size_t>(length);
    if (outSize < size + 1)
        return 0;
    if (flag == UDP_FRAME_TEXT && length > 0
        && strnlen(static_cast<const char*>(payload), static_cast<std::size_t>(length)) < static_cast<std::size_t>(length))
        return 0;

    // The zeros pad a short tid up to the flag, which is how the reader finds its end.
    std::memset(out, 0, UDP_FRAME_HEADER_SIZE);
    std::memcpy(out, command, UDP_FRAME_COMMAND_LEN);
    std::memcpy(out + UDP_FRAME_COMMAND_LEN, tid, tidLen);
    out[UDP_FRAME_FLAG_OFFSET] = static_cast<char>(flag);
    // High byte first: a length of 300 (0x012C) is stored as 1, 44.
    out[UDP_FRAME_LENGTH_OFFSET] = static_cast<char>((length >> 8) & 0xFF);
    out[UDP_FRAME_LENGTH_OFFSET + 1] = static_cast<char>(length & 0xFF);
    if (length > 0)
        std::memcpy(out + UDP_FRAME_HEADER_SIZE, payload, static_cast<std::size_t>(length));
    out[size] = '\0';
    return static_cast<int>(size);
}

bool ReadUdpTextFrame(const char* datagram, int size, UdpTextFrame& frame)
{
    if (!datagram || size < UDP_FRAME_HEADER_SIZE)
        return false;
    // Unsigned bytes keep a value above 127 from being sign-extended in the length.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(datagram);
    const int length = (bytes[UDP_FRAME_LENGTH_OFFSET] << 8) | bytes[UDP_FRAME_LENGTH_OFFSET + 1];
    if (length != size - UDP_FRAME_HEADER_SIZE)
        return false;
    // Clearing the record supplies the zero behind command and tid, as the copies below add none.
    frame = UdpTextFrame{};
    std::memcpy(frame.command, datagram, UDP_FRAME_COMMAND_LEN);
    std::memcpy(frame.tid, datagram + UDP_FRAME_COMMAND_LEN,
                strnlen(datagram + UDP_FRAME_COMMAND_LEN, UDP_FRAME_TID_LEN));
    frame.flag = bytes[UDP_FRAME_FLAG_OFFSET];
    frame.length = length;
    frame.payload = datagram + UDP_FRAME_HEADER_SIZE;
    return true;
}
