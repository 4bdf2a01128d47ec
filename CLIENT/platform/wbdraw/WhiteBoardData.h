#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The board's messages: "WB", a version byte, a kind byte, then the kind's fields, little-endian.
//   stroke: colour (0x00RRGGBB, u32), width (u8, 1..32), point count (u16, 1..kMaxStrokePoints), points (i16 x, i16 y)
//   clear:  nothing more
// A message whose length differs from what its fields say is refused whole.

namespace wbdraw {

inline constexpr std::uint8_t kDataVersion = 1;
inline constexpr std::size_t kMaxStrokePoints = 4096;
inline constexpr int kMaxStrokeWidth = 32;

enum class WbKind : std::uint8_t { Stroke = 1, Clear = 2 };

struct WbPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool operator==(const WbPoint&) const = default;
};

struct WbMessage {
    WbKind kind = WbKind::Stroke;
    std::uint32_t colour = 0;
    std::uint8_t width = 1;
    std::vector<WbPoint> points;
    bool operator==(const WbMessage&) const = default;
};

// Empty when the message cannot be written (no points, too many, a width out of range).
std::vector<std::uint8_t> EncodeWbMessage(const WbMessage& message);
std::optional<WbMessage> DecodeWbMessage(const std::uint8_t* data, std::size_t length);

} // namespace wbdraw
