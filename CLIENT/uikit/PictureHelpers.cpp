/*
 * Draws and copies pictures on in-memory images, refusing target sizes that PictureSizeAllowed
 * rejects.
 */
#include "PictureHelpers.h"

#include "PictureFile.h"

void DrawTransparentBitmap(QPainter& dst, int x, int y, int w, int h, const QImage& src, int sx, int sy, int sw,
    int sh, COLORREF key)
{
    if (src.isNull() || !PictureSizeAllowed(w, h) || sw <= 0 || sh <= 0)
        return;
    QImage piece = src.copy(sx, sy, sw, sh).convertToFormat(QImage::Format_ARGB32);
    // Fast scaling keeps source colours exact; smooth scaling would blend the key with its
    // neighbours and leave a fringe.
    if (piece.size() != QSize(w, h))
        piece = piece.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QRgb keyRgb = ColorRefToQColor(key).rgb() & RGB_MASK;
    for (int row = 0; row < piece.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(piece.scanLine(row));
        for (int col = 0; col < piece.width(); ++col) {
            // Alpha is masked off on both sides, so only the colour decides; 0 is fully
            // transparent.
            if ((line[col] & RGB_MASK) == keyRgb)
                line[col] = 0;
        }
    }
    dst.drawImage(x, y, piece);
}

bool CopyToMemoryDC(const QImage& src, QImage& dst, int left, int top, int right, int bottom)
{
    const int w = right - left;
    const int h = bottom - top;
    if (src.isNull() || !PictureSizeAllowed(w, h))
        return false;
    // left and top affect only the size: 5, 5, 25, 15 copies 20 by 10 pixels from src's origin.
    dst = src.copy(0, 0, w, h);
    return !dst.isNull();
}
