#include "ClusterImageList.h"

#include <QColor>
#include <QLoggingCategory>
#include <QString>

Q_LOGGING_CATEGORY(lcClusterImages, "vorlan.groups.images")

namespace {

const QString kStripPicture = QStringLiteral(":/groupchat/ClusterImages.bmp");

QImage WithWhiteTransparent(const QImage& image)
{
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == (white & 0xFFFFFF))
                line[x] = qRgba(255, 255, 255, 0);
        }
    }
    return masked;
}

} // namespace

bool ClusterImageList::Load()
{
    m_images.clear();
    const QImage strip(kStripPicture);
    if (strip.isNull() || strip.height() < kImageSize) {
        qCWarning(lcClusterImages) << "the group image strip cannot be read";
        return false;
    }
    const QImage masked = WithWhiteTransparent(strip);
    for (int x = 0; x + kImageSize <= masked.width(); x += kImageSize)
        m_images.push_back(masked.copy(x, 0, kImageSize, kImageSize));
    return true;
}

QImage ClusterImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_images[static_cast<std::size_t>(index)];
}
