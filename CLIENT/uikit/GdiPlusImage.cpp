/*
 * Reads a picture file into memory, draws parts of it scaled, and writes images as JPEG. Load
 * fills the members only after decoding has succeeded, so a failed call changes nothing, and a
 * further Load needs Release first.
 */
#include "GdiPlusImage.h"

#include "PictureFile.h"
#include "ProgramFolder.h"

bool CGdiPlusImage::Load(const QString& path)
{
    const QString full = ResolveProgramPath(path);
    if (!m_stream.isEmpty() || !m_bitmap.isNull())
        return false;
    std::optional<QByteArray> bytes = ReadFileToStream(full);
    if (!bytes)
        return false;
    QImage image = DecodePictureBytes(*bytes);
    if (image.isNull())
        return false;
    m_stream = std::move(*bytes);
    m_bitmap = std::move(image);
    m_path = full;
    m_width = static_cast<unsigned>(m_bitmap.width());
    m_height = static_cast<unsigned>(m_bitmap.height());
    return true;
}

bool CGdiPlusImage::Draw(QPainter* dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) const
{
    if (!dc || m_bitmap.isNull())
        return false;
    dc->save();
    // Smooths the scaling; save and restore keep the hint from reaching the caller's later
    // drawing.
    dc->setRenderHint(QPainter::SmoothPixmapTransform, true);
    dc->drawImage(QRect(dx, dy, dw, dh), m_bitmap, QRect(sx, sy, sw, sh));
    dc->restore();
    return true;
}

void CGdiPlusImage::Release()
{
    // Size and path keep their last values until the next successful Load.
    m_stream.clear();
    m_bitmap = QImage();
}

bool CGdiPlusImage::SaveAsJpeg(const QImage& bitmap, const QString& path)
{
    if (bitmap.isNull())
        return false;
    return bitmap.save(ResolveProgramPath(path), "JPEG", 90);
}
