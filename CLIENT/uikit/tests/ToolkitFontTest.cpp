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
}

} // namespace
