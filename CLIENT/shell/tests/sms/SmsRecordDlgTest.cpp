/*
 * Tests the window that lists sent SMS records, opened through the main menu as a user would.
 * Records are saved in the message store under the current service number, g_Settings.dwSmsSerial,
 * and the table cells are compared with what was saved. The tests also check that one window is
 * reused while it is open, that closing it clears the controller's pointer, and how time stamps
 * are displayed.
 */
#include "BitmapRgnButton.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "MainWindowTestSupport.h"
#include "MessageRecords.h"
#include "PanelTestSupport.h"
#include "SmsController.h"
#include "SmsRecordDlg.h"
#include "SmsRecordList.h"

#include <QHeaderView>
#include <QApplication>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

using namespace shelltest;

namespace {

constexpr std::uint32_t kUid = 10001;

// The record functions take GBK bytes, whereas the table shows Unicode text, so the test strings
// are converted on the way in only.
std::string Gbk(const char* utf8)
{
    return QStringToGbk(QString::fromUtf8(utf8));
}

class SmsRecordDlgTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The menu button is as big as its pictures.
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        MakeWindow();
        // The bottom buttons show once the user is signed in.
        dlg().ShowMainPanels(true);
        g_dwLoginUid = kUid;
    }

    // The user's way in: the menu button, then "短信发送记录".
    CSmsRecordDlg* OpenFromMenu()
    {
        ChooseFromMainMenu(dlg(), QStringLiteral("短信发送记录"));
        // Waiting for the popup to go as well keeps a leftover menu from getting in the way when
        // the menu is used again.
        WaitFor([&] { return dlg().Sms().Window() != nullptr && !QApplication::activePopupWidget(); }, 5000);
        return dlg().Sms().Window();
    }

    // A cell without an item gives an empty string, so a missing cell fails a comparison instead
    // of crashing the test.
    static QString Cell(CSmsRecordDlg& window, int row, int column)
    {
        QTableWidgetItem* item = window.RecordList().item(row, column);
        return item ? item->text() : QString();
    }
};

TEST_F(SmsRecordDlgTest, TheMenuOpensOneWindowThatListsTheStoredRecords)
{
    ASSERT_TRUE(SaveSmsRecord(kUid, Gbk("张三").c_str(), 0, "13800138000", Gbk("你好").c_str()));
    ASSERT_TRUE(SaveSmsRecord(kUid, Gbk("张三").c_str(), 20002, Gbk("老王").c_str(), " "));
    // Written by hand: no "srcname", so it is not listed.
    char lacking[CMD_MSG_BUFFER_SIZE];
    ASSERT_TRUE(CommandMessageBegin(lacking, sizeof lacking, "SMS"));
    for (const auto& [key, value] : {std::pair{"src", "10001"}, std::pair{"dst", "5"}, std::pair{"dstname", "x"},
                                     std::pair{"timenow", "20261214101010"}, std::pair{"content", "y"}})
        ASSERT_TRUE(CommandMessageAddField(lacking, sizeof lacking, key, value));
    // The record goes into the same folder as the other two and its save is checked, so only the
    // listing can have left it out.
    ASSERT_NE(SaveMessageRecord(kUid, g_Settings.dwSmsSerial, lacking), 0u);

    CSmsRecordDlg* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(window->RowCount(), 2);
    EXPECT_EQ(Cell(*window, 0, 0), QStringLiteral("10001"));
    EXPECT_EQ(Cell(*window, 0, 1), QStringLiteral("张三"));
    EXPECT_EQ(Cell(*window, 0, 2), QStringLiteral("0"));
    EXPECT_EQ(Cell(*window, 0, 3), QStringLiteral("13800138000"));
    EXPECT_EQ(Cell(*window, 0, 5), QStringLiteral("你好"));
    EXPECT_EQ(Cell(*window, 1, 3), QStringLiteral("老王"));
    // The 14 digits of the stamp and five separators make 19 characters.
    EXPECT_EQ(Cell(*window, 0, 4).size(), 19);
    QTableWidget& list = window->RecordList();
    const QFontMetrics titles(list.horizontalHeader()->font());
    for (int column = 0; column < list.columnCount(); ++column)
        EXPECT_GE(list.columnWidth(column), titles.horizontalAdvance(list.horizontalHeaderItem(column)->text()))
            << "column " << column << "'s title is whole";

    // Choosing the entry again must return the same window. The count below also finds a second
    // one that the controller does not know of.
    EXPECT_EQ(OpenFromMenu(), window);
    int windows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows += qobject_cast<CSmsRecordDlg*>(widget) != nullptr ? 1 : 0;
    EXPECT_EQ(windows, 1);

    // A picture is saved only if the environment variable names a folder.
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(window->grab().save(folder + "/sms-records.png"));
    }
}

TEST_F(SmsRecordDlgTest, ClosingForgetsTheWindowAndANewServiceNumberListsItsOwnFolder)
{
    ASSERT_TRUE(SaveSmsRecord(kUid, "me", 20002, "you", "first"));
    CSmsRecordDlg* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->RowCount(), 1);
    window->close();
    ASSERT_TRUE(WaitFor([&] { return dlg().Sms().Window() == nullptr; }, 5000));

    // Records are filed by service number, so the one saved above does not appear under the new
    // number.
    g_Settings.dwSmsSerial = 100099;
    window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->RowCount(), 0);
}

// A short stamp ends where its digits end: "2026121409" stops after the hour, with no separator
// left hanging.
TEST(SmsRecordTime, StampsAreShownWithSeparators)
{
    const std::pair<const char*, const char*> cases[] = {
        {"20261214093005", "2026-12-14 09:30:05"},
        {"2026121409", "2026-12-14 09"},
        {"", ""},
    };
    for (const auto& [stamp, shown] : cases)
        EXPECT_EQ(SmsRecordTime(QString::fromLatin1(stamp)), QString::fromLatin1(shown)) << stamp;
}

} // namespace
