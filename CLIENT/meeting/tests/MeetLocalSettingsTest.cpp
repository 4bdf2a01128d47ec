/*
 * Checks how the meeting settings travel between the ini file, the settings structure and the
 * settings dialog, and how text records are named and stored. The fixture's temporary home keeps
 * the files of each test apart. WriteIni and ReadIni reach the file directly, so a test can plant
 * values the dialog would not write and inspect what it did write.
 */
#include "GbkText.h"
#include "MeetLocalSettings.h"
#include "PrivateProfile.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "VmtSettingDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class MeetLocalSettingsTest : public ::testing::Test {
protected:
    // The section name is converted to GBK because the key is looked up by its bytes; ReadIni must
    // use the same conversion to find what was written here.
    void WriteIni(const char* key, const char* value)
    {
        WritePrivateProfileString(Utf8ToGbk("本地设置").c_str(), key, value, MeetSettingsPath(kMeetSettingsIni).c_str());
    }
    std::string ReadIni(const char* key)
    {
        // Holds 64 characters and the terminator; a longer value comes back cut. A missing key
        // reads as an empty string.
        char text[65] = {};
        GetPrivateProfileString(Utf8ToGbk("本地设置").c_str(), key, "", text, sizeof text,
                                MeetSettingsPath(kMeetSettingsIni).c_str());
        return text;
    }

    vortest::TempHome home;
};

TEST_F(MeetLocalSettingsTest, RequestModesOutsideTheirRangeReadAsZero)
{
    struct Row {
        const char* stored;
        int read;
    };
    // Only 0, 1 and 2 survive; 3 and -1 lie outside the range, and text or an empty value gives 0
    // as well. The three keys are read back separately, so each has to apply the rule.
    for (const Row& row : {Row{"0", 0}, Row{"1", 1}, Row{"2", 2}, Row{"3", 0}, Row{"-1", 0}, Row{"x", 0}, Row{"", 0}}) {
        WriteIni("IF_AUTO_RECV_VA_REQ", row.stored);
        WriteIni("IF_AUTO_RECV_WB_REQ", row.stored);
        WriteIni("IF_AUTO_RECV_SCRN_REQ", row.stored);
        MeetLocalSettings settings;
        LoadLocalSettings(kMeetSettingsIni, settings);
        EXPECT_EQ(settings.autoAvRequests, row.read) << row.stored;
        EXPECT_EQ(settings.autoWbRequests, row.read) << row.stored;
        EXPECT_EQ(settings.autoScreenRequests, row.read) << row.stored;
    }
}

TEST_F(MeetLocalSettingsTest, AMissingRecordFolderTakesTheDefaultAndStoresIt)
{
    MeetLocalSettings settings;
    // Nothing was written to the ini before this call, so the default folder has to come from
    // loading, and ReadRecordFolder then proves that loading also stored it.
    LoadLocalSettings(kMeetSettingsIni, settings);
    EXPECT_EQ(settings.recordFolder, DefaultRecordFolder());
    EXPECT_EQ(settings.saveTextRecord, 0);
    std::string stored;
    ASSERT_EQ(ReadRecordFolder(stored), 1);
    EXPECT_EQ(stored, DefaultRecordFolder());
}

TEST_F(MeetLocalSettingsTest, TheDialogRoundTripsTheIniAndAddsTheFoldersSlash)
{
    WriteIni("IF_AUTO_RECV_VA_REQ", "3");
    CScriptedPrompter prompter;
    const QString folder = home.path() + QStringLiteral("/records");
    // The answer is queued before the folder button is clicked, because the dialog asks for the
    // folder during that click.
    prompter.AnswerFile(folder);
    {
        CVmtSettingDlg dialog;
        // A stored 3 reads as 0, so the first choice is checked.
        EXPECT_TRUE(dialog.ModeButton(0, 0)->isChecked());
        QTest::mouseClick(dialog.ModeButton(0, 2), Qt::LeftButton);
        QTest::mouseClick(dialog.ModeButton(1, 1), Qt::LeftButton);
        QTest::mouseClick(dialog.SaveRecordBox(), Qt::LeftButton);
        QTest::mouseClick(dialog.FolderButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.FolderEdit()->text(), folder + QLatin1Char('/'));
        // Accepting is what stores the choices. The scope then ends the dialog, so the checks
        // below read the file and not the state of the widgets. The third request group was never
        // clicked and is stored as 0.
        dialog.accept();
    }
    EXPECT_EQ(ReadIni("IF_AUTO_RECV_VA_REQ"), "2");
    EXPECT_EQ(ReadIni("IF_AUTO_RECV_WB_REQ"), "1");
    EXPECT_EQ(ReadIni("IF_AUTO_RECV_SCRN_REQ"), "0");
    EXPECT_EQ(ReadIni("IF_SAVE_TEXT_RECORD"), "1");
    MeetLocalSettings settings;
    LoadLocalSettings(kMeetSettingsIni, settings);
    EXPECT_EQ(settings.autoAvRequests, 2);
    EXPECT_EQ(settings.saveTextRecord, 1);
    EXPECT_EQ(settings.recordFolder, (folder + QLatin1Char('/')).toStdString());
}

TEST_F(MeetLocalSettingsTest, RoomNamesBecomeSafeFileNameParts)
{
    struct Row {
        std::string name;
        std::string safe;
    };
    // A pair of dots becomes one underscore, as does each slash, backslash or control character.
    // "../../x" is therefore pair, slash, pair, slash, x and gives "____x", while "..." leaves its
    // third dot. An empty name becomes "_", and GBK text passes unchanged.
    const Row rows[] = {
        {"../../x", "____x"},
        {"a/b\\c", "a_b_c"},
        {"...", "_."},
        {std::string("a\nb\x7f", 4), "a_b_"},
        {"", "_"},
        {Utf8ToGbk("会议室"), Utf8ToGbk("会议室")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SafeRoomNameComponent(row.name), row.safe) << row.name;
}

TEST_F(MeetLocalSettingsTest, ARecordOfARoomNamedUpwardsStaysInItsFolder)
{
    const QString folder = home.path() + QStringLiteral("/MeetRecord/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDateTime when(QDate(2026, 12, 15), QTime(4, 30, 5));
    ASSERT_TRUE(SaveTextRecordFile(folder.toStdString(), "../../x", QStringLiteral("hello"), when));
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // The name is a dash, the time, the cleaned room name and ".txt". Finding it in this folder
    // shows that the dots and slashes of the room name did not lead out of it.
    ASSERT_EQ(files, QStringList{QStringLiteral("-2026-12-15-04-30-05____x.txt")});
    QFile file(folder + files.front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("hello"));
}

TEST_F(MeetLocalSettingsTest, ARecordIsCutToItsLimitAndNeedsItsFolder)
{
    const QString folder = home.path() + QStringLiteral("/rec/");
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The folder does not exist yet, and saving reports failure instead of creating it.
    EXPECT_FALSE(SaveTextRecordFile(folder.toStdString(), "r", QStringLiteral("x"), when));
    ASSERT_TRUE(QDir().mkpath(folder));
    // One character over the limit: 102400 letters go in and 102399 bytes are stored.
    ASSERT_TRUE(SaveTextRecordFile(folder.toStdString(), "r", QString(102400, QLatin1Char('a')), when));
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("-2026-01-02-03-04-05r.txt")).size(), 102399);
}

} // namespace
