#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QVector>
#include <QtGui/qrgb.h>

#include <memory>

class CDibBitmap;
class QIODevice;
class QPainter;

// The logical palette of a bitmap of 8 bits per pixel or fewer: one colour per colour-table entry.
class CDibPalette {
public:
    explicit CDibPalette(const CDibBitmap& dib);

    const QVector<QRgb>& Colors() const { return m_colors; }

private:
    QVector<QRgb> m_colors;
};

// One device-independent bitmap in memory: the 40-byte information header followed by the colour table,
// the pixel rows (bottom row first, each padded to 4 bytes) and, for 8 bits per pixel or fewer, a palette.
class CDibBitmap {
public:
    static constexpr int kFileHeaderBytes = 14;
    static constexpr int kInfoHeaderBytes = 40;
    static constexpr int kColorTableBytes = 1024;

    CDibBitmap();
    virtual ~CDibBitmap();
    CDibBitmap(const CDibBitmap&) = delete;
    CDibBitmap& operator=(const CDibBitmap&) = delete;

    // Takes the numbered skin picture; false (and no rows) when it is unknown or cannot be read.
    bool Load(unsigned resourceId);
    // Replaces the image by the picture's pixels: 1, 4 or 8 bits with a colour table for pictures with a
    // colour table, else 24 bits.
    bool FromBitmap(const QImage& bitmap);

    // The colour table (blue, green, red, reserved per entry), null without an information header.
    const uchar* GetColorTable() const;
    const uchar* GetBits() const;
    quint32 GetWidth() const;
    quint32 GetHeight() const;
    quint32 GetBitCount() const;
    // The header's colour count, else 2 to the power of the bit count (0 from 32 bits on).
    quint32 GetColorCount() const;
    const CDibPalette* GetPalette() const { return m_palette.get(); }
    bool RowsFromFile() const { return m_rowsFromFile; }
    // The held image as a picture; null when none is held.
    QImage ToImage() const;

    // Draws the source rectangle's top-left part, the size of the destination, unscaled at the destination's
    // top-left; the number of rows, 0 without an image.
    virtual int DrawSection(QPainter& dc, const QRect& destination, const QRect& source);
    virtual void DrawStretched(QPainter& dc, int x, int y, int width, int height);
    virtual void DrawAt(QPainter& dc, int x, int y);
    virtual bool LoadFile(const QString& path);
    // Reads a BMP file from the device's position; a file that is not an uncompressed BMP with a 40-byte
    // header, 1, 4, 8, 16, 24 or 32 bits per pixel, a colour count that fits them and all its rows is
    // refused with one log line, and nothing is held afterwards.
    virtual bool ReadFile(QIODevice& file);
    virtual bool SaveFile(const QString& path);
    // Writes a BMP file: the file header, the information header with an image size of 0, a colour table
    // of 2, 16 or 256 entries for 1, 4 and 8 bits per pixel, and the rows.
    virtual bool WriteFile(QIODevice& file);

private:
    void Free();
    bool MakePalette();
    bool Refuse(QIODevice& file, const char* reason);
    quint32 HeaderField(int offset) const;

    QByteArray m_info;
    QByteArray m_bits;
    std::unique_ptr<CDibPalette> m_palette;
    bool m_rowsFromFile = false;
};

// Bytes in one row of a bitmap, padded to 4 bytes; computed in 64 bits so no claimed size can wrap.
qint64 DibRowBytes(qint64 width, int bitCount);
