#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Limits that keep a damaged or hostile picture file from exhausting memory.
constexpr qint64 kMaxPictureFileBytes = 64LL * 1024 * 1024;
constexpr int kMaxPictureSide = 8192;
constexpr qint64 kMaxPicturePixels = 32LL * 1024 * 1024;

// The whole file, or nothing when it cannot be opened, is empty, too large or reads short.
std::optional<QByteArray> ReadFileToStream(const QString& path);

// True when a picture of this size may be allocated.
bool PictureSizeAllowed(int width, int height);

// Decodes picture bytes of any format Qt reads; the size is checked before any pixel is allocated.
// A null image on failure.
QImage DecodePictureBytes(const QByteArray& bytes);
