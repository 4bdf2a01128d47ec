#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// The delay of every image in a GIF, in hundredths of a second, from the graphic control block that goes
// before it; an image without one has no value.
struct GifFrameDelays {
    std::vector<std::optional<int>> delays;
    bool gif = false;      // the bytes start as a GIF
    bool complete = false; // reading reached the trailer
};

// Reading stops at the trailer, at the end of the bytes or at the first block that does not fit them.
GifFrameDelays ReadGifFrameDelays(const QByteArray& bytes);
