#include "ToolkitFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

bool CoversChinese(const QFont& font)
{
    return QFontDatabase::writingSystems(QFontInfo(font).family()).contains(QFontDatabase::SimplifiedChinese);
}

// The tests' fonts are DejaVu, without Chinese, and Noto CJK (see tests/fonts.conf.in).
TEST(ToolkitFont, AnApplicationFontWithoutChineseGivesWayToOneWithIt)
{
    const QFont before = QApplication::font();
    ASSERT_FALSE(CoversChinese(before)) << QFontInfo(before).family().toStdString();

    EXPECT_TRUE(UseChineseApplicationFont());
    const QFont chosen = QApplication::font();
    EXPECT_EQ(QFontInfo(chosen).family().toStdString(), "Noto Sans CJK SC");
    EXPECT_EQ(chosen.pointSizeF(), before.pointSizeF());
    EXPECT_TRUE(CoversChinese(chosen));

    // A font that already has Chinese stays.
    QFont kept = chosen;
    kept.setFamily(QStringLiteral("Noto Serif CJK SC"));
    QApplication::setFont(kept);
    EXPECT_TRUE(UseChineseApplicationFont());
    EXPECT_EQ(QFontInfo(QApplication::font()).family().toStdString(), "Noto Serif CJK SC");
    QApplication::setFont(before);
    QFont::removeSubstitutions(QStringLiteral("宋体"));
}

// "宋体" is not installed: its texts take the application's Chinese font, so one Chinese face serves the whole
// window, not a Latin one with Chinese glyphs from whatever font the system lists first.
TEST(ToolkitFont, TheToolkitFaceTakesTheApplicationsChineseFontWhereItIsMissing)
{
    const QFont before = QApplication::font();
    ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("宋体")));
    ASSERT_TRUE(UseChineseApplicationFont());
    const QFont toolkit = ToolkitFont(12, QFont::Bold);
    EXPECT_EQ(QFontInfo(toolkit).family().toStdString(), "Noto Sans CJK SC");
    EXPECT_EQ(toolkit.family().toStdString(), "宋体") << "the widgets still ask for the toolkit's face";
    EXPECT_EQ(QFontInfo(toolkit).pixelSize(), 12);
    EXPECT_TRUE(QFontInfo(toolkit).bold());
    QApplication::setFont(before);
    QFont::removeSubstitutions(QStringLiteral("宋体"));
}

// Bold captions draw from the regular face emboldened, so the bold face's file is never read.
TEST(ToolkitFont, BoldTakesTheRegularFaceOfItsFamily)
{
    const struct {
        const char* family;
        const char* regularStyle;
    } cases[] = {{"Noto Sans CJK SC", "Regular"}, {"Noto Serif CJK SC", "Regular"}, {"DejaVu Sans", "Book"}};
    for (const auto& c : cases) {
        QFont asked(QString::fromUtf8(c.family));
        asked.setPixelSize(13);
        const QFontInfo bold(BoldFromRegularFace(asked));
        EXPECT_EQ(bold.family().toStdString(), c.family);
        EXPECT_EQ(bold.styleName().toStdString(), c.regularStyle) << c.family;
        EXPECT_TRUE(bold.bold()) << c.family;
        EXPECT_EQ(bold.pixelSize(), 13);
    }

    const QFont before = QApplication::font();
    ASSERT_TRUE(UseChineseApplicationFont());
    EXPECT_EQ(QFontInfo(ToolkitFont(12, QFont::Bold)).styleName().toStdString(), "Regular");
    EXPECT_FALSE(QFontInfo(ToolkitFont(12)).bold());
    QApplication::setFont(before);
    QFont::removeSubstitutions(QStringLiteral("宋体"));
}

} // namespace
