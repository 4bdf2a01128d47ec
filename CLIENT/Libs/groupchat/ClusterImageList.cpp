/*
 * Loads a strip picture, makes its white pixels transparent and cuts it from left to right into
 * square images. Load has to run before Image returns anything, and each Load starts from an empty
 * list.
 */
#include "ClusterImageList.h"

#include <QColor>
#include <QLoggingCategory>
#include <QString>

Q_LOGGING_CATEGORY(lcClusterImages, "vorlan.groups.images")

namespace {

const QString kStripPicture = QStringLiteral(":/groupchat/ClusterImages.bmp");

QImage WithWhiteTransparent(const QImage& image)
{
    // ARGB32 gives each pixel an alpha byte and lets a scan line be read as an array of QRgb.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            // The alpha byte is masked out, so only pure white matches; a near white such as 254,
            // 255, 255 stays opaque.
            if ((line[x] & 0xFFFFFF) == (white & 0xFFFFFF))
                line[x] = qRgba(255, 255, 255, 0);
        }
    }
    return masked;
}

} // namespace

const QString ClusterImageList::kMemberIcons = QStringLiteral(":/groupchat/MemberIcons.bmp");

ClusterImageList::ClusterImageList() : ClusterImageList(kStripPicture, kImageSize)
{
}

ClusterImageList::ClusterImageList(const QString& picture, int size) : m_picture(picture), m_size(size)
{
}

bool ClusterImageList::Load()
{
    m_images.clear();
    const QImage strip(m_picture);
    if (strip.isNull() || strip.height() < m_size) {
        qCWarning(lcClusterImages) << "the group image strip cannot be read" << m_picture;
        return false;
    }
    const QImage masked = WithWhiteTransparent(strip);
    // Only whole squares are cut: a strip 50 wide with size 20 gives images at 0 and 20, and the
    // last 10 columns are dropped.
    for (int x = 0; x + m_size <= masked.width(); x += m_size)
        m_images.push_back(masked.copy(x, 0, m_size, m_size));
    return true;
}

QImage ClusterImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_images[static_cast<std::size_t>(index)];
}
