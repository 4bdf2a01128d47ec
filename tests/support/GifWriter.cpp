/*
 * Builds an animated GIF in memory, byte by byte. MakeGif writes the header and palette, then for
 * each frame a delay block, an image header and the pixel data. That data passes through
 * EncodePixels, which packs codes with BitWriter, and PutSubBlocks, which cuts the bytes into
 * chunks.
 */
#include "GifWriter.h"

#include <algorithm>

namespace vortest {

namespace {

constexpr int kMinCodeSize = 2; // four colours
constexpr unsigned kClearCode = 1u << kMinCodeSize;
constexpr unsigned kEndCode = kClearCode + 1;
constexpr int kCodeBits = kMinCodeSize + 1;

// Low byte first, as GIF stores its words: 300 becomes 0x2C 0x01. Bits above the sixteenth are
// dropped.
void PutWord(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

class BitWriter {
public:
    void Put(unsigned code)
    {
        // Codes fill each byte from its low bit: 4, 1, 1 give 0x4C and leave one bit waiting.
        m_acc |= code << m_bits;
        m_bits += kCodeBits;
        while (m_bits >= 8) {
            m_bytes.append(static_cast<char>(m_acc & 0xFF));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    QByteArray Finish()
    {
        if (m_bits > 0)
            m_bytes.append(static_cast<char>(m_acc & 0xFF));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    unsigned m_acc = 0;
    int m_bits = 0;
};

// Literal codes only, with a clear code after every two, so the code width never grows: any decoder reads it.
QByteArray EncodePixels(const std::vector<std::uint8_t>& pixels)
{
    BitWriter writer;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0)
            writer.Put(kClearCode);
        // The mask keeps an index inside the palette; a larger value such as 4 would read as the
        // clear code.
        writer.Put(pixels[i] & 3u);
    }
    writer.Put(kEndCode);
    return writer.Finish();
}

void PutSubBlocks(QByteArray& out, const QByteArray& data)
{
    // A chunk's length must fit in one byte, so 300 bytes become chunks of 255 and 45, then the
    // zero that ends the list.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype size = std::min<qsizetype>(255, data.size() - at);
        out.append(static_cast<char>(size));
        out.append(data.mid(at, size));
    }
    out.append('\0');
}

} // namespace

QByteArray MakeGif(int width, int height, const std::array<std::uint32_t, 4>& palette,
                   const std::vector<GifFrame>& frames)
{
    QByteArray out("GIF89a");
    PutWord(out, width);
    PutWord(out, height);
    out.append(static_cast<char>(0x91)); // global palette of 4 entries, 2 bits of colour resolution
    out.append('\0');
    out.append('\0');
    for (const std::uint32_t rgb : palette) {
        out.append(static_cast<char>((rgb >> 16) & 0xFF));
        out.append(static_cast<char>((rgb >> 8) & 0xFF));
        out.append(static_cast<char>(rgb & 0xFF));
    }
    for (const GifFrame& frame : frames) {
        // The explicit length keeps the trailing zero byte, which would otherwise end the string.
        out.append("\x21\xF9\x04\x00", 4);
        PutWord(out, frame.delayHundredths);
        out.append("\x00\x00", 2);
        out.append('\x2C');
        PutWord(out, 0);
        PutWord(out, 0);
        // Each frame covers the whole canvas, so its pixels must number width * height.
        PutWord(out, width);
        PutWord(out, height);
        out.append('\0');
        out.append(static_cast<char>(kMinCodeSize));
        PutSubBlocks(out, EncodePixels(frame.pixels));
    }
    out.append('\x3B');
    return out;
}

GifFrame SolidGifFrame(int width, int height, std::uint8_t index, int delayHundredths)
{
    // Casting first makes the multiplication run in size_t, not int.
    return GifFrame{ std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, index), delayHundredths };
}

} // namespace vortest
