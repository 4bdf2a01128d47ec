#include "ToolkitFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

const QString kPreferredChineseFamily = QStringLiteral("Noto Sans CJK SC");
const QString kToolkitFamily = QStringLiteral("宋体");

bool CoversChinese(const QString& family)
{
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

// Where "宋体" is not installed its texts take the application's Chinese font: else Qt draws them in the
// default Latin font and takes the Chinese glyphs from whichever Chinese font the system lists first, often
// a Japanese one, a second large face in memory with other glyph forms.
void SubstituteToolkitFace(const QString& chineseFamily)
{
    if (!QFontDatabase::hasFamily(kToolkitFamily))
        QFont::insertSubstitution(kToolkitFamily, chineseFamily);
}

// The family's upright style of normal weight; empty when it has none.
QString RegularStyle(const QString& family)
{
    const QStringList styles = QFontDatabase::styles(family);
    for (const QString& style : styles) {
        if (QFontDatabase::weight(family, style) == QFont::Normal && !QFontDatabase::italic(family, style))
            return style;
    }
    return {};
}

} // namespace

QFont ToolkitFont(int pixelSize, QFont::Weight weight)
{
    QFont font(kToolkitFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return weight >= QFont::Bold ? BoldFromRegularFace(font) : font;
}

QFont BoldFromRegularFace(QFont font)
{
    QFont regular = font;
    regular.setWeight(QFont::Normal);
    regular.setStyleName(QString());
    font.setWeight(QFont::Bold);
    // Qt draws a face lighter than the weight asked for emboldened.
    font.setStyleName(RegularStyle(QFontInfo(regular).family()));
    return font;
}

bool UseChineseApplicationFont()
{
    QFont font = QApplication::font();
    const QString family = QFontInfo(font).family();
    if (CoversChinese(family)) {
        SubstituteToolkitFace(family);
        return true;
    }
    const QStringList covering = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (covering.isEmpty()) {
        qWarning("no installed font has Chinese glyphs; the program's texts show as boxes");
        return false;
    }
    font.setFamily(covering.contains(kPreferredChineseFamily) ? kPreferredChineseFamily : covering.first());
    QApplication::setFont(font);
    SubstituteToolkitFace(font.family());
    return true;
}
