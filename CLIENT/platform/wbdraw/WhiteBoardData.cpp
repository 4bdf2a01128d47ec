/*
 * Converts board messages to and from their byte form. Encoding and decoding enforce the same
 * limits on width, colour and point count, so a message that encodes also decodes to an equal one.
 * Failure is an empty vector on the way out and nullopt on the way in, never a partial message.
 */
#include "WhiteBoardData.h"

namespace wbdraw {

namespace {

constexpr std::size_t kHeaderSize = 4;
// Colour, width and point count: 7 bytes, so the points start at offset 11.
constexpr std::size_t kStrokeFieldsSize = 4 + 1 + 2;
constexpr std::size_t kPointSize = 4;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::uint16_t GetU16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

bool StrokeWritable(const WbMessage& message)
{
    return !message.points.empty() && message.points.size() <= kMaxStrokePoints && message.width >= 1
        && message.width <= kMaxStrokeWidth && message.colour <= 0xFFFFFF;
}

} // namespace

std::vector<std::uint8_t> EncodeWbMessage(const WbMessage& message)
{
    // Only strokes are checked; a clear is written as the bare header whatever its other fields
    // hold.
    if (message.kind == WbKind::Stroke && !StrokeWritable(message))
        return {};
    std::vector<std::uint8_t> out{'W', 'B', kDataVersion, static_cast<std::uint8_t>(message.kind)};
    if (message.kind == WbKind::Clear)
        return out;
    out.reserve(kHeaderSize + kStrokeFieldsSize + kPointSize * message.points.size());
    // Low half first, so 0x123456 is written as 56 34 12 00.
    PutU16(out, static_cast<std::uint16_t>(message.colour));
    PutU16(out, static_cast<std::uint16_t>(message.colour >> 16));
    out.push_back(message.width);
    PutU16(out, static_cast<std::uint16_t>(message.points.size()));
    for (const WbPoint& p : message.points) {
        // The cast keeps the bit pattern: -5 goes out as FB FF and the decoder's cast back to
        // int16 restores it.
        PutU16(out, static_cast<std::uint16_t>(p.x));
        PutU16(out, static_cast<std::uint16_t>(p.y));
    }
    return out;
}

std::optional<WbMessage> DecodeWbMessage(const std::uint8_t* data, std::size_t length)
{
    if (!data || length < kHeaderSize || data[0] != 'W' || data[1] != 'B' || data[2] != kDataVersion)
        return std::nullopt;
    WbMessage message;
    if (data[3] == static_cast<std::uint8_t>(WbKind::Clear)) {
        if (length != kHeaderSize)
            return std::nullopt;
        message.kind = WbKind::Clear;
        return message;
    }
    if (data[3] != static_cast<std::uint8_t>(WbKind::Stroke) || length < kHeaderSize + kStrokeFieldsSize)
        return std::nullopt;
    const std::uint8_t* at = data + kHeaderSize;
    message.colour = GetU16(at) | (static_cast<std::uint32_t>(GetU16(at + 2)) << 16);
    message.width = at[4];
    const std::size_t count = GetU16(at + 5);
    // The count is checked against the real length before anything is allocated or read by it: 2
    // points need exactly 4 + 7 + 8 = 19 bytes.
    if (count == 0 || count > kMaxStrokePoints || message.width < 1 || message.width > kMaxStrokeWidth
        || message.colour > 0xFFFFFF || length != kHeaderSize + kStrokeFieldsSize + kPointSize * count)
        return std::nullopt;
    at += kStrokeFieldsSize;
    message.points.resize(count);
    for (WbPoint& p : message.points) {
        p.x = static_cast<std::int16_t>(GetU16(at));
        p.y = static_cast<std::int16_t>(GetU16(at + 2));
        at += kPointSize;
    }
    return message;
}

} // namespace wbdraw
