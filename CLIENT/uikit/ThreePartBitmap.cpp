/*
 * Cuts a picture into two ends and a middle and redraws it at a requested length. Loading stores
 * the cuts and direction, which Split then reads to copy out the parts. Draw has Compose build a
 * strip of the wanted length at the source's own thickness, and scales only that thickness to the
 * target.
 */
#include "ThreePartBitmap.h"

#include "PictureFile.h"
#include "SkinBitmap.h"

#include <algorithm>

bool CThreePartBitmap::LoadFromResource(unsigned id, int firstCut, int secondCut, bool horizontal)
{
    return LoadFromImage(LoadSkinResource(id), firstCut, secondCut, horizontal);
}

bool CThreePartBitmap::LoadFromImage(const QImage& source, int firstCut, int secondCut, bool horizontal)
{
    m_firstCut = firstCut;
    m_secondCut = secondCut;
    m_horizontal = horizontal;
    if (source.isNull())
        return false;
    Split(source);
    // Rejected cuts also end here, with no parts held; IsLoaded tells the difference.
    return true;
}

void CThreePartBitmap::Split(const QImage& source)
{
    if (source.isNull())
        return;
    // Dropped before the cuts are checked, so bad cuts cannot leave the previous picture's parts
    // behind.
    m_first = m_middle = m_last = QImage();
    m_sourceWidth = source.width();
    m_sourceHeight = source.height();
    const int length = m_horizontal ? m_sourceWidth : m_sourceHeight;
    if (m_firstCut < 0 || m_firstCut > m_secondCut || m_secondCut > length)
        return;
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (m_horizontal) {
        m_first = argb.copy(0, 0, m_firstCut, m_sourceHeight);
        m_middle = argb.copy(m_firstCut, 0, m_secondCut - m_firstCut, m_sourceHeight);
        m_last = argb.copy(m_secondCut, 0, m_sourceWidth - m_secondCut, m_sourceHeight);
    } else {
        m_first = argb.copy(0, 0, m_sourceWidth, m_firstCut);
        m_middle = argb.copy(0, m_firstCut, m_sourceWidth, m_secondCut - m_firstCut);
        m_last = argb.copy(0, m_secondCut, m_sourceWidth, m_sourceHeight - m_secondCut);
    }
}

QImage CThreePartBitmap::Compose(int length) const
{
    const int across = m_horizontal ? m_sourceHeight : m_sourceWidth;
    const QSize size = m_horizontal ? QSize(length, across) : QSize(across, length);
    if (!PictureSizeAllowed(size.width(), size.height()))
        return {};
    QImage strip(size, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    auto along = [this](const QImage& part) { return m_horizontal ? part.width() : part.height(); };
    auto at = [this](int pos) { return m_horizontal ? QPoint(pos, 0) : QPoint(0, pos); };
    auto drawPart = [&](const QImage& part, int pos) {
        if (!part.isNull())
            p.drawImage(at(pos), part);
    };
    const int first = along(m_first);
    const int last = along(m_last);
    const int middle = along(m_middle);

    // Too short for both ends, so each gets about half: the last part is drawn first, then the
    // front half of the first part goes over it. With ends of 10 and 14 and length 16, the last
    // starts at 2 and the first covers 0 to 7.
    if (length <= 2 * std::min(first, last)) {
        drawPart(m_last, length - last);
        const int clipped = length / 2;
        if (clipped > 0 && !m_first.isNull())
            p.drawImage(at(0), m_first, m_horizontal ? QRect(0, 0, clipped, across) : QRect(0, 0, across, clipped));
    } else if (length > first + last) {
        // Tiles may run past the start of the last part, so that part is drawn after them. With
        // ends of 10 and 14, a middle of 6 and length 40, tiles start at 10, 16, 22, 28 and 34,
        // and the last part goes over them from 26.
        drawPart(m_first, 0);
        for (int pos = first; middle > 0 && pos < length; pos += middle)
            drawPart(m_middle, pos);
        drawPart(m_last, length - last);
    } else if (first > last) {
        // No room for the middle: the ends meet or overlap, and the shorter one is drawn second so
        // that it stays whole.
        drawPart(m_first, 0);
        drawPart(m_last, length - last);
    } else {
        drawPart(m_last, length - last);
        drawPart(m_first, 0);
    }
    return strip;
}

void CThreePartBitmap::Draw(QPainter* dc, int x, int y, int w, int h) const
{
    if (!dc || !IsLoaded() || w <= 0 || h <= 0)
        return;
    const QImage strip = Compose(m_horizontal ? w : h);
    if (strip.isNull())
        return;
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc->drawImage(QRect(x, y, w, h), strip);
    dc->restore();
}
