/*
 * Shows the waiting box once per text and checks which message appears, that it is modal and that
 * keys leave it open. Escape and Return would normally end a dialog, so only close() may hide it.
 */
#include "SendingWaitDlg.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(SendingWaitDlgTest, KeysDoNotCloseItAndShortTextsKeepTheStandardOne)
{
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"nothing set", QString(), QStringLiteral("正在发送消息,请稍等 ....")},
        {"one character of two bytes", QStringLiteral("发"), QStringLiteral("正在发送消息,请稍等 ....")},
        {"three bytes", QStringLiteral("abc"), QStringLiteral("正在发送消息,请稍等 ....")},
        {"two characters, four bytes", QStringLiteral("注册"), QStringLiteral("注册")},
    };
    // The limit lies between three and four bytes, with a Chinese character counted as two. Two
    // such characters are shown, while three Latin letters are not.
    for (const auto& c : cases) {
        CSendingWaitDlg box(&owner);
        box.SetMessageText(c.text);
        box.Start();
        EXPECT_EQ(box.ShownText(), c.shown) << c.name;
        EXPECT_TRUE(box.isVisible()) << c.name;
        EXPECT_TRUE(box.isModal()) << c.name;
        QTest::keyClick(&box, Qt::Key_Escape);
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_TRUE(box.isVisible()) << c.name << ": keys leave it open";
        box.close();
        EXPECT_FALSE(box.isVisible()) << c.name;
    }
}
