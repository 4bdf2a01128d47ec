/*
 * Gives the toolkit's tests their surroundings: skin files copied into a temporary home, a chosen
 * font, and small pictures made in code. The helpers that write files create the missing folders
 * first and report success as a bool, so a test can assert on it. The font helper changes the
 * whole application, so it belongs before the widgets are measured or grabbed.
 */
#include "SkinTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>

namespace uikittest {

bool CopyGeneratedSkins(const QString& home)
{
    const QString from = QStringLiteral(VOR_BIN_DIR) + QStringLiteral("/skins");
    int copied = 0;
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The path below the source folder is kept: skins/main/a.bmp ends up as skins/main/a.bmp
        // under home.
        const QString target = home + QStringLiteral("/skins/") + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite, so a target that already exists is not counted.
        copied += QFile::copy(file, target) ? 1 : 0;
    }
    return copied > 0;
}

bool UseScreenshotFont()
{
    const QString file = qEnvironmentVariable("VOR_SCREENSHOT_FONT");
    if (file.isEmpty())
        return false;
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0)
        return false;
    // value(0) gives an empty name instead of failing when the font lists no family.
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(12);
    QApplication::setFont(font);
    return true;
}

Gallery::Gallery(int width, int height)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(242, 247, 251));
    setPalette(pal);
    resize(width, height);
}

QLabel* Gallery::Title(const QString& text, int x, int y)
{
    // The gallery owns the label. Titles belong before show(), since a child added to a visible
    // widget stays hidden until it is shown itself.
    auto* label = new QLabel(text, this);
    label->move(x, y);
    return label;
}

bool WriteBmp(const QString& path, const QImage& image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "BMP");
}

QImage Solid(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QPixmap DrawnIcon(int size, const QColor& colour)
{
    QPixmap icon(size, size);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    // The inset leaves room for the smoothed outline: at size 16 the square runs from 1.5 to 14.5
    // with a corner radius of 3.2.
    p.drawRoundedRect(QRectF(1.5, 1.5, size - 3, size - 3), size / 5.0, size / 5.0);
    p.setPen(QPen(QColor(255, 255, 255, 220), size / 8.0));
    p.drawLine(QPointF(size * 0.3, size * 0.5), QPointF(size * 0.7, size * 0.5));
    return icon;
}

} // namespace uikittest
