#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace vortest {

// One frame of a test GIF: every pixel an index into the four-colour palette, row by row.
struct GifFrame {
    std::vector<std::uint8_t> pixels;
    int delayHundredths = 0;
};

// Writes a GIF89a of the given size with a four-colour global palette (0xRRGGBB) and one graphic control
// block per frame carrying its delay. Tests make their pictures with it, so no binary fixture is needed.
QByteArray MakeGif(int width, int height, const std::array<std::uint32_t, 4>& palette,
                   const std::vector<GifFrame>& frames);

// A frame of one colour.
GifFrame SolidGifFrame(int width, int height, std::uint8_t index, int delayHundredths);

} // namespace vortest
