/*
 * Holds one uncompressed bitmap as two byte arrays, header plus colour table and padded pixel
 * rows, and moves it between BMP files, QImage and a painter. FromBitmap and ReadFile both start
 * by freeing what is held, then fill the header, the rows and, up to 8 bits, a palette built from
 * the header bytes. The getters decode their values from those bytes on every call, so no second
 * copy of the size or depth can drift. Drawing goes through ToImage, which undoes the bottom-up
 * row order and unpacks the pixels.
 */
#include "DibBitmap.h"

#include "PictureFile.h"

#include <QFile>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint16 kBmpType = 0x4D42;
constexpr quint32 kRgbCompression = 0;
// Offsets in the information header.
constexpr int kWidth = 4;
constexpr int kHeight = 8;
constexpr int kPlanes = 12;
constexpr int kBitCount = 14;
constexpr int kCompression = 16;
constexpr int kSizeImage = 20;
constexpr int kXPelsPerMeter = 24;
constexpr int kYPelsPerMeter = 28;
constexpr int kClrUsed = 32;

// Reads a little-endian value whatever the host's byte order. There is no bounds check here, so
// callers first make sure that offset plus the size of T lies inside the array.
template <typename T>
T Le(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

template <typename T>
void PutLe(QByteArray& bytes, int offset, T value)
{
    qToLittleEndian<T>(value, bytes.data() + offset);
}

bool KnownBitCount(quint32 bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Colour-table entries a file of this depth carries when written.
int WrittenColorEntries(quint32 bits)
{
    return bits <= 8 ? 1 << bits : 0;
}

QString DeviceName(QIODevice& device)
{
    const auto* file = qobject_cast<QFile*>(&device);
    return file ? file->fileName() : QStringLiteral("a stream");
}

// The colour table of an indexed picture, padded to 256 entries so no pixel value falls outside it.
QVector<QRgb> FullColorTable(const CDibPalette* palette)
{
    QVector<QRgb> table = palette ? palette->Colors() : QVector<QRgb>();
    table.resize(256, qRgb(0, 0, 0));
    return table;
}

// Handles the depths without a colour table. At 16 bits each channel has 5 bits and is scaled to
// 0..255, so 31 gives 255 and 16 gives 131; the top bit is ignored. At 24 and 32 bits the bytes
// lie blue, green, red, and the fourth byte of a 32-bit pixel is dropped.
QRgb PixelAt(const uchar* row, int x, quint32 bits)
{
    switch (bits) {
    case 16: {
        const quint16 v = qFromLittleEndian<quint16>(row + 2 * x);
        return qRgb(((v >> 10) & 0x1F) * 255 / 31, ((v >> 5) & 0x1F) * 255 / 31, (v & 0x1F) * 255 / 31);
    }
    case 24:
        return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default:
        return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    }
}

// The leftmost pixel sits in the highest bits of its byte: at 4 bits per pixel a byte of 0x3A
// gives index 3 for x = 0 and 10 for x = 1.
uchar IndexAt(const uchar* row, int x, quint32 bits)
{
    switch (bits) {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    default:
        return row[x];
    }
}

// The mirror of IndexAt. Packed depths are ORed into the byte to keep its neighbours, so the row
// must be zeroed beforehand and each pixel written once.
void PutIndex(uchar* row, int x, int bits, uchar index)
{
    switch (bits) {
    case 1:
        row[x / 8] |= static_cast<uchar>((index & 1) << (7 - x % 8));
        break;
    case 4:
        row[x / 2] |= static_cast<uchar>((index & 0x0F) << (x % 2 ? 0 : 4));
        break;
    default:
        row[x] = index;
    }
}

} // namespace

// Rounds the row's bits up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) /
// 32 = 4 units, so 16 bytes for 15 bytes of pixels.
qint64 DibRowBytes(qint64 width, int bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

// Reads the table through the bitmap's getters, so the header and table must be in place before a
// palette is made. The count is capped at 256, the most entries the table area has room for, and
// the stored blue, green, red order is turned into QRgb.
CDibPalette::CDibPalette(const CDibBitmap& dib)
{
    const uchar* table = dib.GetColorTable();
    const quint32 count = std::min<quint32>(dib.GetColorCount(), 256);
    m_colors.reserve(static_cast<qsizetype>(count));
    for (quint32 i = 0; table && i < count; ++i) {
        const uchar* quad = table + 4 * i;
        m_colors.append(qRgb(quad[2], quad[1], quad[0]));
    }
}

CDibBitmap::CDibBitmap() = default;

CDibBitmap::~CDibBitmap() = default;

void CDibBitmap::Free()
{
    m_info.clear();
    m_bits.clear();
    m_palette.reset();
}

// Gives 0 until a full header is held, which lets the size getters answer without a check of their
// own.
quint32 CDibBitmap::HeaderField(int offset) const
{
    return m_info.size() >= kInfoHeaderBytes ? Le<quint32>(m_info, offset) : 0;
}

const uchar* CDibBitmap::GetColorTable() const
{
    return m_info.isEmpty() ? nullptr : reinterpret_cast<const uchar*>(m_info.constData()) + kInfoHeaderBytes;
}

const uchar* CDibBitmap::GetBits() const
{
    return m_bits.isEmpty() ? nullptr : reinterpret_cast<const uchar*>(m_bits.constData());
}

// The header stores width and height as signed numbers; reading them unsigned gives the same value
// because both ways of filling the header admit positive sizes only.
quint32 CDibBitmap::GetWidth() const
{
    return HeaderField(kWidth);
}

quint32 CDibBitmap::GetHeight() const
{
    return HeaderField(kHeight);
}

quint32 CDibBitmap::GetBitCount() const
{
    return m_info.size() >= kInfoHeaderBytes ? Le<quint16>(m_info, kBitCount) : 0;
}

quint32 CDibBitmap::GetColorCount() const
{
    // A stored count of 0 means the full table for the depth, so 4 bits give 16. The test below
    // keeps the shift within the 32 bits of the value.
    if (const quint32 used = HeaderField(kClrUsed))
        return used;
    const quint32 bits = GetBitCount();
    return bits < 32 ? 1u << bits : 0;
}

bool CDibBitmap::MakePalette()
{
    m_palette.reset();
    if (GetBitCount() < 9)
        m_palette = std::make_unique<CDibPalette>(*this);
    return m_palette != nullptr;
}

bool CDibBitmap::FromBitmap(const QImage& bitmap)
{
    Free();
    if (bitmap.isNull() || !PictureSizeAllowed(bitmap.width(), bitmap.height()))
        return false;
    // The copy loop takes the leftmost pixel from the highest bit, so pictures that store the
    // lowest bit first are converted beforehand.
    const QImage source = bitmap.format() == QImage::Format_MonoLSB ? bitmap.convertToFormat(QImage::Format_Mono)
                                                                    : bitmap;
    // Picks the smallest depth that holds the indices: 16 colours fit in 4 bits, 17 need 8. Every
    // format other than mono and Indexed8 is stored as 24-bit colour.
    int bits = 24;
    if (source.format() == QImage::Format_Mono)
        bits = 1;
    else if (source.format() == QImage::Format_Indexed8)
        bits = source.colorCount() <= 16 ? 4 : 8;
    const int width = source.width();
    const int height = source.height();
    const qint64 stride = DibRowBytes(width, bits);
    const int entries = WrittenColorEntries(static_cast<quint32>(bits));

    // Zero filling matters: the colour count stays 0, which GetColorCount reads as a full table,
    // and entries beyond the picture's own colours stay black. A 4-bit picture takes 40 + 4 * 16 =
    // 104 bytes.
    m_info = QByteArray(kInfoHeaderBytes + 4 * entries, '\0');
    PutLe<quint32>(m_info, 0, kInfoHeaderBytes);
    PutLe<qint32>(m_info, kWidth, width);
    PutLe<qint32>(m_info, kHeight, height);
    PutLe<quint16>(m_info, kPlanes, 1);
    PutLe<quint16>(m_info, kBitCount, static_cast<quint16>(bits));
    PutLe<quint32>(m_info, kCompression, kRgbCompression);
    PutLe<quint32>(m_info, kSizeImage, static_cast<quint32>(DibRowBytes(width, bitmap.depth()) * height));
    PutLe<qint32>(m_info, kXPelsPerMeter, bitmap.dotsPerMeterX());
    PutLe<qint32>(m_info, kYPelsPerMeter, bitmap.dotsPerMeterY());
    const QVector<QRgb> colors = source.colorTable();
    for (int i = 0; i < entries && i < colors.size(); ++i) {
        uchar* quad = reinterpret_cast<uchar*>(m_info.data()) + kInfoHeaderBytes + 4 * i;
        quad[0] = static_cast<uchar>(qBlue(colors[i]));
        quad[1] = static_cast<uchar>(qGreen(colors[i]));
        quad[2] = static_cast<uchar>(qRed(colors[i]));
    }

    // PutIndex relies on these zeros, and they also fill the padding at the end of each row.
    m_bits = QByteArray(stride * height, '\0');
    // Converting to one 32-bit format lets the loop read each pixel as a QRgb, whatever the source
    // format was.
    const QImage rgb = bits == 24 ? source.convertToFormat(QImage::Format_RGB32) : source;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom first: with a height of 3, picture row 0 goes to stored row 2.
        uchar* row = reinterpret_cast<uchar*>(m_bits.data()) + stride * (height - 1 - y);
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (bits == 24) {
                const QRgb c = reinterpret_cast<const QRgb*>(line)[x];
                row[3 * x] = static_cast<uchar>(qBlue(c));
                row[3 * x + 1] = static_cast<uchar>(qGreen(c));
                row[3 * x + 2] = static_cast<uchar>(qRed(c));
            } else {
                const uchar index = bits == 1 ? ((line[x / 8] >> (7 - x % 8)) & 1) : line[x];
                PutIndex(row, x, bits, index);
            }
        }
    }
    MakePalette();
    m_rowsFromFile = false;
    return true;
}

// Drops whatever was already stored, since a read can still fail after the header has been filled
// in, and gives false so that ReadFile can return the call directly.
bool CDibBitmap::Refuse(QIODevice& file, const char* reason)
{
    Free();
    qWarning("bitmap: refused %s: %s", qUtf8Printable(DeviceName(file)), reason);
    return false;
}

bool CDibBitmap::ReadFile(QIODevice& file)
{
    Free();
    // The picture may begin partway into the device, so the pixel offset from the file header is
    // counted from here.
    const qint64 start = file.pos();
    const QByteArray fileHeader = file.read(kFileHeaderBytes);
    if (fileHeader.size() < 2 || Le<quint16>(fileHeader, 0) != kBmpType)
        return Refuse(file, "not a BMP file");
    if (fileHeader.size() < kFileHeaderBytes)
        return Refuse(file, "the file header is cut short");
    const QByteArray header = file.read(kInfoHeaderBytes);
    if (header.size() < 4 || Le<quint32>(header, 0) != kInfoHeaderBytes)
        return Refuse(file, "only BMP files with a 40-byte information header are read");
    if (header.size() < kInfoHeaderBytes)
        return Refuse(file, "the information header is cut short");

    const qint32 width = Le<qint32>(header, kWidth);
    const qint32 height = Le<qint32>(header, kHeight);
    const quint32 bits = Le<quint16>(header, kBitCount);
    const quint32 colors = Le<quint32>(header, kClrUsed);
    if (!KnownBitCount(bits))
        return Refuse(file, "the bit count is not 1, 4, 8, 16, 24 or 32");
    if (Le<quint32>(header, kCompression) != kRgbCompression)
        return Refuse(file, "compressed pixel data is not read");
    // Both must be positive before the size is checked and the byte count computed; a negative
    // height would mean rows stored top first, which ToImage does not handle.
    if (width <= 0 || height <= 0)
        return Refuse(file, "only bottom-up pictures of a positive size are read");
    // The colour table holds at most 256 entries, and no more than the bit count can index.
    if ((bits < 32 && colors > (1u << bits)) || colors > 256)
        return Refuse(file, "more colours than the bit count allows");
    if (!PictureSizeAllowed(width, height))
        return Refuse(file, "the picture is too large");

    const quint32 fileSize = Le<quint32>(fileHeader, 2);
    const quint32 offset = Le<quint32>(fileHeader, 10);
    // Both the size claimed in the file header and the bytes really present must cover the rows.
    // For 10 by 10 pixels at 24 bits a row takes 32 bytes, so 320 are needed; with the offset at
    // 54 the claimed size must be at least 374. Testing offset against fileSize first keeps the
    // unsigned subtraction from wrapping.
    const qint64 needed = DibRowBytes(width, static_cast<int>(bits)) * height;
    const qint64 available = file.isSequential() ? needed : file.size() - start - offset;
    if (offset < kFileHeaderBytes + kInfoHeaderBytes || offset > fileSize
        || static_cast<qint64>(fileSize - offset) < needed || available < needed)
        return Refuse(file, "the pixel data is shorter than the header describes");

    // Room for 256 entries is set aside at every depth, so a palette of any accepted colour count
    // stays inside the array. Entries the file does not supply stay black.
    m_info = QByteArray(kInfoHeaderBytes + kColorTableBytes, '\0');
    std::memcpy(m_info.data(), header.constData(), kInfoHeaderBytes);
    const QByteArray table = file.read(kColorTableBytes);
    std::memcpy(m_info.data() + kInfoHeaderBytes, table.constData(), static_cast<std::size_t>(table.size()));
    // The table read above asks for 1024 bytes whatever the real table size, so it may have run
    // into the pixels. With a 4-bit picture whose rows start at 118, it can end at 1078, and this
    // goes back.
    if (!file.seek(start + offset))
        return Refuse(file, "the pixel data cannot be reached");
    m_bits = file.read(needed);
    if (m_bits.size() != needed)
        return Refuse(file, "the pixel data is shorter than the header describes");
    MakePalette();
    m_rowsFromFile = true;
    return true;
}

bool CDibBitmap::LoadFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened leaves the held image as it was; ReadFile is what clears it.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("bitmap: cannot open %s", qUtf8Printable(path));
        return false;
    }
    return ReadFile(file);
}

bool CDibBitmap::WriteFile(QIODevice& file)
{
    if (m_info.size() < kInfoHeaderBytes || m_bits.isEmpty())
        return false;
    const quint32 bits = GetBitCount();
    const int entries = WrittenColorEntries(bits);
    const qint64 rows = DibRowBytes(GetWidth(), static_cast<int>(bits)) * GetHeight();
    QByteArray header(kFileHeaderBytes + kInfoHeaderBytes + 4 * entries, '\0');
    PutLe<quint16>(header, 0, kBmpType);
    PutLe<quint32>(header, 2, static_cast<quint32>(header.size() + rows));
    PutLe<quint32>(header, 10, static_cast<quint32>(header.size()));
    // A picture read from a file holds 1024 table bytes, while the written header has room only
    // for the entries of its depth, so the copy stops at the smaller of the two: 104 bytes at 4
    // bits.
    const qsizetype held = std::min<qsizetype>(m_info.size(), header.size() - kFileHeaderBytes);
    std::memcpy(header.data() + kFileHeaderBytes, m_info.constData(), static_cast<std::size_t>(held));
    // Must follow the copy, which would otherwise bring the held image size back.
    PutLe<quint32>(header, kFileHeaderBytes + kSizeImage, 0);
    return file.write(header) == header.size() && file.write(m_bits.constData(), rows) == rows;
}

bool CDibBitmap::SaveFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("bitmap: cannot create %s", qUtf8Printable(path));
        return false;
    }
    // Written bytes may still sit in the file's buffer, so a failure such as a full disk can first
    // show up in the flush.
    return WriteFile(file) && file.flush();
}

QImage CDibBitmap::ToImage() const
{
    const quint32 bits = GetBitCount();
    if (m_bits.isEmpty() || !KnownBitCount(bits))
        return {};
    const int width = static_cast<int>(GetWidth());
    const int height = static_cast<int>(GetHeight());
    const qint64 stride = DibRowBytes(width, static_cast<int>(bits));
    // The rows must cover the size in the header before the loops below index into them.
    if (stride * height > m_bits.size())
        return {};
    const bool indexed = bits <= 8;
    // Depths of 1 and 4 bits are widened to one byte per pixel, so all indexed pictures share one
    // format and one colour table.
    QImage image(width, height, indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    if (indexed)
        image.setColorTable(FullColorTable(m_palette.get()));
    for (int y = 0; y < height; ++y) {
        const uchar* row = reinterpret_cast<const uchar*>(m_bits.constData()) + stride * (height - 1 - y);
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (indexed)
                line[x] = IndexAt(row, x, bits);
            else
                reinterpret_cast<QRgb*>(line)[x] = PixelAt(row, x, bits);
        }
    }
    return image;
}

int CDibBitmap::DrawSection(QPainter& dc, const QRect& destination, const QRect& source)
{
    if (m_info.isEmpty())
        return 0;
    // The size of the part comes from the destination; only the corner of the source rectangle is
    // used.
    dc.drawImage(destination.topLeft(), ToImage(),
        QRect(source.left(), source.top(), destination.width(), destination.height()));
    return static_cast<int>(GetHeight());
}

// The picture is converted afresh on every call, so the cost of a draw grows with the whole
// bitmap, not with the target size.
void CDibBitmap::DrawStretched(QPainter& dc, int x, int y, int width, int height)
{
    const QImage image = ToImage();
    if (!image.isNull())
        dc.drawImage(QRect(x, y, width, height), image);
}

void CDibBitmap::DrawAt(QPainter& dc, int x, int y)
{
    // Goes through the virtual DrawStretched, so a subclass that overrides it changes this method
    // too.
    DrawStretched(dc, x, y, static_cast<int>(GetWidth()), static_cast<int>(GetHeight()));
}
