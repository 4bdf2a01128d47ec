#include "GifFrameDelays.h"

namespace {

constexpr char kExtension = 0x21;
constexpr char kImage = 0x2C;
constexpr char kTrailer = 0x3B;
constexpr unsigned char kGraphicControl = 0xF9;

class GifCursor {
public:
    explicit GifCursor(const QByteArray& bytes) : m_bytes(bytes) {}

    bool Has(qsizetype count) const { return count >= 0 && m_at + count <= m_bytes.size(); }
    unsigned char Byte(qsizetype offset = 0) const { return static_cast<unsigned char>(m_bytes[m_at + offset]); }
    void Skip(qsizetype count) { m_at += count; }
    qsizetype At() const { return m_at; }

    // Steps over a chain of data sub-blocks up to its empty terminator; false when the chain runs off the end.
    bool SkipSubBlocks()
    {
        while (Has(1)) {
            const qsizetype size = Byte();
            Skip(1);
            if (size == 0)
                return true;
            if (!Has(size))
                return false;
            Skip(size);
        }
        return false;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
};

// Size of a colour table announced by a packed flags byte, or 0 when the flag says there is none.
qsizetype ColourTableBytes(unsigned char packed)
{
    return (packed & 0x80) ? 3 * (qsizetype{2} << (packed & 0x07)) : 0;
}

} // namespace

GifFrameDelays ReadGifFrameDelays(const QByteArray& bytes)
{
    GifFrameDelays result;
    std::vector<std::optional<int>>& delays = result.delays;
    result.gif = bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
    GifCursor gif(bytes);
    if (!result.gif || !gif.Has(13))
        return result;
    const qsizetype globalTable = ColourTableBytes(gif.Byte(10));
    gif.Skip(13);
    if (!gif.Has(globalTable))
        return result;
    gif.Skip(globalTable);

    std::optional<int> pending;
    while (gif.Has(1)) {
        const char block = static_cast<char>(gif.Byte());
        if (block == kTrailer) {
            result.complete = true;
            break;
        }
        if (block == kExtension) {
            if (!gif.Has(2))
                break;
            const bool control = gif.Byte(1) == kGraphicControl;
            gif.Skip(2);
            if (control && gif.Has(5) && gif.Byte() >= 4)
                pending = gif.Byte(2) | (gif.Byte(3) << 8);
            if (!gif.SkipSubBlocks())
                break;
            continue;
        }
        if (block != kImage || !gif.Has(10))
            break;
        const qsizetype localTable = ColourTableBytes(gif.Byte(9));
        gif.Skip(10);
        // The colour table, then the code size byte, then the image data.
        if (!gif.Has(localTable + 1))
            break;
        gif.Skip(localTable + 1);
        delays.push_back(pending);
        pending.reset();
        if (!gif.SkipSubBlocks())
            break;
    }
    return result;
}
