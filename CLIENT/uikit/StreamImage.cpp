/*
 * Keeps one picture both as its file bytes and as the decoded image. While either is held, Load
 * leaves it alone, so Release must come before loading another file.
 */
#include "StreamImage.h"

#include "PictureFile.h"

CStreamImage::~CStreamImage()
{
    Release();
}

bool CStreamImage::Load(const QString& path)
{
    if (!m_bitmap.isNull() || !m_stream.isEmpty())
        return true;
    std::optional<QByteArray> bytes = ReadFileToStream(path);
    if (!bytes)
        return false;
    m_stream = std::move(*bytes);
    m_bitmap = DecodePictureBytes(m_stream);
    return true;
}

QImage CStreamImage::GetHBitmap() const
{
    return m_bitmap;
}

void CStreamImage::Release()
{
    m_stream.clear();
    m_bitmap = QImage();
}
