#pragma once

#include "TestPatternCamera.h"
#include "VideoFormat.h"
#include "WinTypes.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>

// Mean difference per colour channel between a bottom-up 24-bit picture and frame frameIndex of the test
// pattern, over the middle of every bar and band (codec blur at the edges is left out).
inline double PatternDifference(const BYTE* picture, int width, int height, int frameIndex)
{
    const int stride = Bgr24Stride(width);
    long sum = 0;
    long count = 0;
    for (int y = 4; y < height - 4; y += 3) {
        if (std::abs(y - height * 3 / 4) < 6)
            continue;
        for (int x = 0; x < width; x += 3) {
            const PatternColour left = TestPatternColour(frameIndex, std::max(x - 4, 0), y, width, height);
            const PatternColour right = TestPatternColour(frameIndex, std::min(x + 4, width - 1), y, width, height);
            const PatternColour c = TestPatternColour(frameIndex, x, y, width, height);
            if (left.red != right.red || left.green != right.green || left.blue != right.blue ||
                left.red != c.red || left.green != c.green || left.blue != c.blue)
                continue;
            const BYTE* p = picture + static_cast<long>(height - 1 - y) * stride + 3 * x;
            sum += std::abs(p[0] - c.blue) + std::abs(p[1] - c.green) + std::abs(p[2] - c.red);
            count += 3;
        }
    }
    return count ? static_cast<double>(sum) / count : 1e9;
}

// The same for a top-down image (a grab), read in the rectangle where the picture was drawn.
inline double PatternDifference(const QImage& image, const QRect& at, int width, int height, int frameIndex)
{
    long sum = 0;
    long count = 0;
    for (int y = 4; y < height - 4; y += 3) {
        if (std::abs(y - height * 3 / 4) < 6)
            continue;
        for (int x = 4; x < width - 4; x += 3) {
            const PatternColour left = TestPatternColour(frameIndex, x - 4, y, width, height);
            const PatternColour right = TestPatternColour(frameIndex, x + 4, y, width, height);
            const PatternColour c = TestPatternColour(frameIndex, x, y, width, height);
            if (left.red != right.red || left.green != right.green || left.blue != right.blue ||
                left.red != c.red || left.green != c.green || left.blue != c.blue)
                continue;
            const QRgb p = image.pixel(at.x() + x * at.width() / width, at.y() + y * at.height() / height);
            sum += std::abs(qBlue(p) - c.blue) + std::abs(qGreen(p) - c.green) + std::abs(qRed(p) - c.red);
            count += 3;
        }
    }
    return count ? static_cast<double>(sum) / count : 1e9;
}
