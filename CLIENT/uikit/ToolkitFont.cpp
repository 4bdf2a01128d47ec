#include "ToolkitFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

const QString kPreferredChineseFamily = QStringLiteral("Noto Sans CJK SC");

bool CoversChinese(const QString& family)
{
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

} // namespace

QFont ToolkitFont(int pixelSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

bool UseChineseApplicationFont()
{
    QFont font = QApplication::font();
    if (CoversChinese(QFontInfo(font).family()))
        return true;
    const QStringList covering = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (covering.isEmpty()) {
        qWarning("no installed font has Chinese glyphs; the program's texts show as boxes");
        return false;
    }
    font.setFamily(covering.contains(kPreferredChineseFamily) ? kPreferredChineseFamily : covering.first());
    QApplication::setFont(font);
    return true;
}
