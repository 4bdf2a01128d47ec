/*
 * Checks the helpers that turn byte counts into sizes, percentages and speeds against tables of
 * border values, then runs the file-exists dialog in its real modal loop. RunDialog() queues the
 * user's action before exec() blocks, so each test reads the choice once the dialog has ended. The
 * last test saves a picture of the dialog and is skipped unless VOR_SCREENSHOT_DIR names a folder.
 */
#include "FileExistDlg.h"
#include "FileSizeText.h"
#include "MyButton.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>

#include <cstdint>

namespace {

// 2^32 + 1: a size cut to 32 bits anywhere on the way would read as 1 byte instead of 4.0 GB.
constexpr std::int64_t k4GbPlusOne = 4294967297LL;

struct SizeCase {
    std::int64_t size;
    const char* text;
};

TEST(FormatFileSize, ReadsBytesKilobytesAndMegabytesAtTheirBorders)
{
    // The unit is chosen before rounding: 1048575 is still below a megabyte, so it is divided by
    // 1024 to 1023.999 and shows as 1024.0 KB. A negative size reads as zero.
    const SizeCase cases[] = {
        {0, "0 字节"},
        {1023, "1023 字节"},
        {1024, "1.0 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {k4GbPlusOne, "4.0 GB"},
        {-5, "0 字节"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(FormatFileSize(c.size), QString::fromUtf8(c.text)) << c.size;
}

struct PercentCase {
    std::int64_t done;
    std::int64_t total;
    int percent;
};

TEST(TransferPercent, IsWholeAndSafeForEmptyAndHugeFiles)
{
    // Half of 4294967297 is 2147483648 in whole numbers, 49.99 percent, which truncates to 49. In
    // the INT64_MAX row a plain done * 100 would overflow 64 bits.
    const PercentCase cases[] = {
        {0, 0, 100},      // a file of no length is done at once
        {5, 0, 100},
        {0, 1023, 0},
        {1022, 1023, 99}, // truncated, not rounded
        {1023, 1023, 100},
        {k4GbPlusOne / 2, k4GbPlusOne, 49},
        {k4GbPlusOne - 1, k4GbPlusOne, 99},
        {k4GbPlusOne, k4GbPlusOne, 100},
        {k4GbPlusOne + 10, k4GbPlusOne, 100},
        {-1, 1023, 0},
        {INT64_MAX - 1, INT64_MAX, 99},
    };
    for (const PercentCase& c : cases)
        EXPECT_EQ(TransferPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(FormatTransferSizes, CountsInStepsOf1024InTheUnitOfTheWhole)
{
    EXPECT_EQ(FormatTransferSizes(0, 2097152), QStringLiteral("0.0/2.0 MB"));
    EXPECT_EQ(FormatTransferSizes(1048576, 2097152), QStringLiteral("1.0/2.0 MB"));
    // The unit comes from the total, and a done count beyond the total is shown as it is: 1536 /
    // 1024 is 1.5.
    EXPECT_EQ(FormatTransferSizes(1536, 1024), QStringLiteral("1.5/1.0 KB"));
    EXPECT_EQ(FormatTransferSizes(k4GbPlusOne, k4GbPlusOne), QStringLiteral("4.0/4.0 GB"));
    EXPECT_EQ(FormatTransferSpeed(52429), QStringLiteral("51.2 KB/s"));
}

// Runs the dialog as its caller does and lets act do what the user does once it shows.
int RunDialog(CFileExistDlg& dlg, const std::function<void()>& act)
{
    // The timer cannot fire before exec() starts the event loop, so act finds the dialog running;
    // without it exec() would wait for a user for ever.
    QTimer::singleShot(0, &dlg, act);
    dlg.exec();
    return dlg.GetChoice();
}

TEST(FileExistDlg, EachButtonGivesItsChoiceAndTheSizesShow)
{
    struct ButtonCase {
        CThemedButton* (CFileExistDlg::*button)() const;
        int choice;
    };
    const ButtonCase cases[] = {
        {&CFileExistDlg::ContinueButton, CFileExistDlg::kContinue},
        {&CFileExistDlg::OverwriteButton, CFileExistDlg::kOverwrite},
        {&CFileExistDlg::NewPathButton, CFileExistDlg::kNewPath},
    };
    for (const ButtonCase& c : cases) {
        // A new dialog for each button, so a choice left from the round before cannot pass for
        // this one.
        CFileExistDlg dlg;
        dlg.SetSizes(k4GbPlusOne, 9999);
        QString shown;
        const int choice = RunDialog(dlg, [&] {
            shown = dlg.findChild<QLabel*>(QStringLiteral("static1415"))->text();
            QTest::mouseClick((dlg.*c.button)(), Qt::LeftButton);
        });
        EXPECT_EQ(choice, c.choice);
        // result() is the same for each button, so callers have to tell the ways out apart by
        // GetChoice().
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << "every way out ends the dialog alike";
        EXPECT_EQ(shown, QStringLiteral("将要接收的文件大小为 4.0 GB ，本地已经存在的文件大小为 9.8 KB 。"));
    }
}

TEST(FileExistDlg, ClosingTheWindowReadsAsCancel)
{
    CFileExistDlg dlg;
    EXPECT_EQ(RunDialog(dlg, [&] { dlg.close(); }), CFileExistDlg::kClosed);
    EXPECT_EQ(RunDialog(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }), CFileExistDlg::kClosed);
}

TEST(FileExistDlg, EnterTakesTheDefaultContinue)
{
    CFileExistDlg dlg;
    EXPECT_TRUE(dlg.ContinueButton()->isDefault());
    EXPECT_EQ(RunDialog(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Return); }), CFileExistDlg::kContinue);
}

} // namespace

namespace {

TEST(FileExistDlg, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    CFileExistDlg dlg;
    dlg.SetSizes(52428800, 1048576);
    dlg.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/file-exists.png")));
}

} // namespace
