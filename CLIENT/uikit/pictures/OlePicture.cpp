/*
 * Loads a picture file into one QImage and paints it scaled to a given rectangle. The methods
 * accept an empty holder, which measures 0 by 0 and draws nothing.
 */
#include "OlePicture.h"

#include "PictureFile.h"

#include <QFile>

bool COlePicture::LoadFromFile(const QString& path)
{
    // Opened only to see whether it can be: on failure the earlier picture stays, and past this
    // point it is freed before the new bytes are read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("picture: cannot open %s", qUtf8Printable(path));
        return false;
    }
    file.close();
    Free();
    const std::optional<QByteArray> bytes = ReadFileToStream(path);
    if (bytes)
        m_picture = DecodePictureBytes(*bytes);
    if (m_picture.isNull())
        qWarning("picture: %s holds no picture that can be shown", qUtf8Printable(path));
    return true;
}

QSize COlePicture::GetSizeInPixels() const
{
    return m_picture.isNull() ? QSize(0, 0) : m_picture.size();
}

bool COlePicture::Render(QPainter* dc, int left, int top, int right, int bottom) const
{
    if (left == 0 && top == 0 && right == 0 && bottom == 0) {
        right = m_picture.width();
        bottom = m_picture.height();
    }
    if (dc && !m_picture.isNull())
        dc->drawImage(QRect(QPoint(left, top), QSize(right - left, bottom - top)), m_picture);
    return true;
}
