/*
 * Loads skin pictures from numbered resources or files and keeps one in a CSkinBitmap for painting
 * code to draw. Both sources end up as a path that LoadToolbarIcon() decodes, after which Attach()
 * takes the image and sets its size and header together. LoadBmpFile() goes its own way and has
 * CheckBmp() compare the raw headers with the bytes before Qt decodes them. The drawing methods
 * call EnsureLoaded() first, so a reloadable object whose picture was dropped loads it again at
 * the next draw.
 */
#include "SkinBitmap.h"

#include "AppFolder.h"
#include "PictureFile.h"
#include "PictureHelpers.h"
#include "ProgramFolder.h"
#include "SkinResources.h"
#include "StreamImage.h"

#include <QtEndian>

namespace {

constexpr int kFileHeaderBytes = 14;
constexpr quint32 kInfoHeaderBytes = 40;
constexpr quint16 kBmpType = 0x4D42;

struct BmpInfo {
    quint32 fileSize;
    quint32 dataOffset;
    qint32 width;
    qint32 height;
    quint16 bitsPerPixel;
    quint32 compression;
};

template <typename T>
T ReadLe(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// Checks everything a BMP's headers claim against the bytes actually read.
bool CheckBmp(const QByteArray& bytes, BmpInfo& info)
{
    if (bytes.size() < kFileHeaderBytes + static_cast<int>(kInfoHeaderBytes))
        return false;
    if (ReadLe<quint16>(bytes, 0) != kBmpType)
        return false;
    info.fileSize = ReadLe<quint32>(bytes, 2);
    info.dataOffset = ReadLe<quint32>(bytes, 10);
    if (info.fileSize != static_cast<quint32>(bytes.size()))
        return false;
    if (ReadLe<quint32>(bytes, kFileHeaderBytes) != kInfoHeaderBytes)
        return false;
    // The pixel data must start behind both headers and inside the file. This also keeps the
    // unsigned subtraction in the last check from wrapping.
    if (info.dataOffset < kFileHeaderBytes + kInfoHeaderBytes || info.dataOffset > info.fileSize)
        return false;
    info.width = ReadLe<qint32>(bytes, 18);
    info.height = ReadLe<qint32>(bytes, 22);
    info.bitsPerPixel = ReadLe<quint16>(bytes, 28);
    info.compression = ReadLe<quint32>(bytes, 30);
    // A negative height marks a BMP stored top row first. It is widened before the sign changes
    // because the smallest 32-bit value has no positive 32-bit counterpart.
    const qint64 rows = info.height < 0 ? -static_cast<qint64>(info.height) : info.height;
    if (info.width <= 0 || rows > kMaxPictureSide || !PictureSizeAllowed(info.width, static_cast<int>(rows)))
        return false;
    const quint16 bpp = info.bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    const bool bitfields = info.compression == 3 && (bpp == 16 || bpp == 32);
    if (info.compression != 0 && !bitfields)
        return false;
    // BMP rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, which round up
    // to 8 units or 32 bytes. The 64-bit arithmetic keeps wide rows from overflowing.
    const qint64 rowBytes = ((static_cast<qint64>(info.width) * bpp + 31) / 32) * 4;
    return static_cast<qint64>(info.fileSize - info.dataOffset) >= rowBytes * rows;
}

} // namespace

QImage LoadToolbarIcon(const QString& path)
{
    CStreamImage image;
    QImage picture = image.Load(path) ? image.GetHBitmap() : QImage();
    if (picture.isNull())
        ReportUnreadableDataFile(path.toStdString());
    return picture;
}

QImage LoadSkinResource(unsigned id)
{
    const char* relative = SkinResourcePath(id);
    if (!relative)
        return {};
    return LoadToolbarIcon(ResolveProgramPath(QString::fromUtf8(relative)));
}

bool CSkinBitmap::Attach(QImage image)
{
    if (image.isNull())
        return false;
    m_bitmap = std::move(image);
    m_width = m_bitmap.width();
    m_height = m_bitmap.height();
    m_header = Header{m_width, m_height, m_bitmap.bytesPerLine(), m_bitmap.depth()};
    return true;
}

bool CSkinBitmap::LoadFromResource(unsigned id, bool replace)
{
    if (IsLoaded()) {
        if (!replace)
            return false;
        // The old picture goes before the new one is read, so a failed load leaves the object
        // without a picture.
        m_bitmap = QImage();
    }
    // The source is recorded before loading, so after a failure EnsureLoaded() can still try it
    // again.
    m_resourceId = id;
    m_reloadable = true;
    return Attach(LoadSkinResource(id));
}

bool CSkinBitmap::LoadFromFile(const QString& relativePath, bool replace)
{
    return LoadFromPath(ProgramFolderPath(relativePath), replace);
}

bool CSkinBitmap::LoadFromPath(const QString& path, bool replace)
{
    if (IsLoaded()) {
        if (!replace)
            return false;
        m_bitmap = QImage();
    }
    m_filePath = ResolveProgramPath(path);
    m_reloadable = true;
    return Attach(LoadToolbarIcon(m_filePath));
}

bool CSkinBitmap::LoadBmpFile(const QString& path, bool)
{
    m_filePath = ResolveProgramPath(path);
    std::optional<QByteArray> bytes = ReadFileToStream(m_filePath);
    BmpInfo info{};
    if (!bytes || !CheckBmp(*bytes, info))
        return false;
    QImage image;
    if (!image.loadFromData(*bytes, "BMP"))
        return false;
    m_bitmap = std::move(image);
    // The depth comes from the file's header because Qt may decode to another one, for example
    // 24-bit pixels to a 32-bit image.
    m_header = Header{m_bitmap.width(), m_bitmap.height(), m_bitmap.bytesPerLine(), info.bitsPerPixel};
    return true;
}

bool CSkinBitmap::EnsureLoaded()
{
    // A source that fails is tried again on each call, since nothing here clears m_reloadable.
    if (m_reloadable && !IsLoaded()) {
        if (!m_filePath.isEmpty())
            LoadFromPath(m_filePath, false);
        else if (m_resourceId != 0)
            LoadFromResource(m_resourceId, false);
    }
    return IsLoaded();
}

bool CSkinBitmap::Draw(QPainter* dc, int x, int y)
{
    if (!dc || !EnsureLoaded())
        return false;
    dc->drawImage(x, y, m_bitmap);
    return true;
}

bool CSkinBitmap::DrawStretched(QPainter* dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh)
{
    if (!dc || !EnsureLoaded())
        return false;
    dc->save();
    // Without smoothing, stretched skin edges stay sharp; save() and restore() give the caller its
    // own render hints back.
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc->drawImage(QRect(x, y, w, h), m_bitmap, QRect(sx, sy, sw, sh));
    dc->restore();
    return true;
}

void CSkinBitmap::DrawTransparent(QPainter* dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
    COLORREF key)
{
    if (!dc || !EnsureLoaded())
        return;
    DrawTransparentBitmap(*dc, x, y, w, h, m_bitmap, sx, sy, sw, sh, key);
}
