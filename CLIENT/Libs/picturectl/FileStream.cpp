/*
 * Reads a whole file into memory, treating an empty file or a short read as failure like a failed
 * open.
 */
#include "FileStream.h"

#include <QFile>

std::optional<QByteArray> OpenFileStream(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size <= 0)
        return std::nullopt;
    QByteArray data = file.read(size);
    if (data.size() != size)
        return std::nullopt;
    return data;
}
