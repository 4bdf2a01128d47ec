/*
 * Checks a wait box that shows a standard text unless it was given one of at least four bytes. A
 * text set beforehand appears when the box opens, keys do not close it, and its owner ends it from
 * code.
 */
#include "SendingWaitDlg.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kStandard = QStringLiteral("正在发送消息,请稍等 ....");

TEST(SendingWaitDlg, TakesATextOnlyFromFourBytesOn)
{
    // Bytes are counted with two for a Chinese character, not as in UTF-8. There "中a" would have
    // four bytes and be taken; here it has three and the standard text stays.
    struct Case {
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {"", false},
        {"abc", false},
        {"中", false},   // one character, two bytes
        {"中a", false},  // three bytes
        {"abcd", true},
        {"中文", true},  // four bytes
        {"正在注册,请稍等", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CSendingWaitDlg dlg;
        dlg.SetMessageText(QString::fromUtf8(c.text));
        EXPECT_EQ(dlg.ShownText(), kStandard) << "the text waits for the box to open";
        dlg.show();
        EXPECT_EQ(dlg.ShownText(), c.taken ? QString::fromUtf8(c.text) : kStandard);
    }
}

TEST(SendingWaitDlg, NeitherEnterNorEscapeClosesIt)
{
    CSendingWaitDlg dlg;
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::FramelessWindowHint));
    // open() returns at once, unlike exec(), so the test can send keys while the box is up.
    dlg.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&dlg, key);
        EXPECT_TRUE(dlg.isVisible()) << key;
    }
    // Still 0, so no key has accepted the dialog behind the scenes.
    EXPECT_EQ(dlg.result(), 0);
    dlg.accept();
    EXPECT_FALSE(dlg.isVisible()) << "its owner closes it";
}

TEST(SendingWaitDlg, StartOpensItModalOverItsOwnerWithTheSetText)
{
    QWidget owner;
    owner.setGeometry(100, 100, 400, 300);
    owner.show();
    CSendingWaitDlg dlg(&owner);
    dlg.SetMessageText(QStringLiteral("正在注册,请稍等"));
    dlg.Start();
    EXPECT_TRUE(dlg.isVisible()) << "the caller goes on while it shows";
    EXPECT_TRUE(dlg.isModal());
    EXPECT_EQ(dlg.ShownText(), QStringLiteral("正在注册,请稍等"));
    // Two pixels of tolerance, because halving odd sizes rounds the centres.
    EXPECT_LE((dlg.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
    dlg.close();
}

} // namespace
