/*
 * Reads and decodes picture files under fixed limits, testing sizes before the costly step and
 * again on the result.
 */
#include "PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

std::optional<QByteArray> ReadFileToStream(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size <= 0 || size > kMaxPictureFileBytes)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.size() != size)
        return std::nullopt;
    return bytes;
}

bool PictureSizeAllowed(int width, int height)
{
    // The side limit alone is not enough: 8192 by 4096 just meets the pixel limit, while 8192 by
    // 8192 is refused.
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide
        && static_cast<qint64>(width) * height <= kMaxPicturePixels;
}

QImage DecodePictureBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // Four bytes a pixel gives 128 megabytes. The setting is static in QImageReader, so it applies
    // to the whole process.
    reader.setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)));
    const QSize declared = reader.size();
    // Some formats report no size before decoding; those pass here and are checked after the read.
    if (declared.isValid() && !PictureSizeAllowed(declared.width(), declared.height()))
        return {};
    QImage image = reader.read();
    if (image.isNull() || !PictureSizeAllowed(image.width(), image.height()))
        return {};
    return image;
}
