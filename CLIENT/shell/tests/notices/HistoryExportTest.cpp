// The message history export against a real record store in the test's program home: the exact text of
// the file, what leaves the store and what stays, and the backup dialog as a closing chat window offers it.

#include "ChatDlg.h"
#include "GbkText.h"
#include "HistoryBackupDlg.h"
#include "HistoryExport.h"
#include "MainWindowTestSupport.h"
#include "NoticeController.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace shelltest;

namespace {

// Fills a record store with messages in several folders and with notices, exports it to a text
// file, and checks both the bytes written and what a deletion leaves behind. Control runs from
// snapshot to export to deletion: the snapshot limits what is exported, and the deletion works
// from the export's own report of what it wrote. The store is opened and closed around each group
// of accesses. Other tests cover unusable paths, the parsing of one record, and the modal backup
// dialog, which a polling timer operates from inside its event loop.
constexpr std::uint32_t kLogin = 10001;
constexpr std::uint32_t kAnn = 20001;
// Named as a contact in People but given no records, so the export also meets a partner with an
// empty history.
constexpr std::uint32_t kBob = 20002;
constexpr std::uint32_t kEve = 30001;
constexpr std::uint32_t kNewbie = 40001;
constexpr std::uint32_t kCallFolder = 60;

// Builds a message line whose time is 10:00:00 on 2009-05-31 plus i seconds: i = 75 gives
// 20090531100115. Keep i below 3600, or the minutes no longer form a valid time, and the content
// short, because the buffer cuts the line at 511 characters and would lose its closing quote.
std::string Record(std::uint32_t folder, int i, const std::string& content)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "MSG -tid 'msg_%08d' -src '%u' -dst '%u' -timenow '200905311%01d%02d%02d' -type 'txt' -content '%s'\n",
                  i, folder, kLogin, 0, i / 60, i % 60, content.c_str());
    return text;
}

// Read without text translation, so the CRLF line ends count in the comparison. If the file cannot
// be opened, the result is empty and the comparison fails too.
QByteArray Golden()
{
    QFile file(QStringLiteral(VOR_SOURCE_DIR "/CLIENT/shell/tests/notices/data/history_export.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The own nickname comes first, then three partner lists. A folder whose uid is in none of them,
// such as kCallFolder, is not exported.
HistoryPeople People()
{
    return {"me", {{kAnn, "ann"}, {kBob, "bob"}}, {{kNewbie, "newbie"}}, {{kEve, "eve"}}};
}

class HistoryExportTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        g_dwLoginUid = kLogin;
        ASSERT_TRUE(InitUserStore(kLogin));
        ASSERT_TRUE(VormmngOpenRecords(kLogin));
        // Together with the record without content added below, this makes 121 records in the
        // folder, the number the later counts start from.
        for (int i = 0; i < 120; ++i)
            Add(kAnn, Record(kAnn, i, Utf8ToGbk("第") + std::to_string(i) + Utf8ToGbk("条&nbsp;hello")));
        for (int i = 0; i < 50; ++i)
            Add(kNewbie, Record(kNewbie, i, "stranger&nbsp;" + std::to_string(i)));
        for (int i = 0; i < 30; ++i)
            Add(kEve, Record(kEve, i, "black " + std::to_string(i)));
        // Not written, so not deleted: a record without content and one of a folder no partner names.
        Add(kAnn, "MSG -tid 'msg_00000999' -src '20001' -timenow '20090601000000' -type 'txt'\n");
        Add(kCallFolder, "CAL -subject 'meeting' -content 'call'\n");
        // Three notices go in: a complete one, one without content, and one with a time too short
        // to read. The export is expected to write two of them, so one stays behind.
        ASSERT_TRUE(VormmngAddNotice(
            kLogin,
            Utf8ToGbk("ADD -tid 'add_contact' -type 'txt' -timenow '20090601120000' -content '用户 ann(20001) "
                      "已经将您加入到联系人名单。'\n").c_str(),
            nullptr));
        ASSERT_TRUE(VormmngAddNotice(kLogin, "ADD -tid 'add_contact' -type 'txt' -timenow '2009'\n", nullptr));
        ASSERT_TRUE(VormmngAddNotice(
            kLogin, "ADD -tid 'x' -type 'txt' -timenow '2009' -content 'a notice whose time does not read'\n", nullptr));
        // In these tests the second argument is 1 after writing and 0 after mere reading.
        ASSERT_TRUE(VormmngCloseRecords(kLogin, 1));
    }

    // A main window as after the login of the test's user (making the window signs nobody in).
    CMainDlg& SignedInWindow()
    {
        CMainDlg& main = MakeWindow();
        g_dwLoginUid = kLogin;
        return main;
    }

    // Needs the store to be open already. A failed assertion here returns from this helper only,
    // so the calling loop goes on.
    void Add(std::uint32_t folder, const std::string& text)
    {
        ASSERT_TRUE(VormmngAddRecord(kLogin, folder, text.c_str(), nullptr));
    }

    // Opens and closes the store itself, so call it only while the store is closed. A folder that
    // is not found counts as 0, the same as one that has been emptied.
    std::size_t Count(std::uint32_t folder)
    {
        std::uint32_t info[2] = {};
        EXPECT_TRUE(VormmngOpenRecords(kLogin));
        const bool any = VormmngFolderInfo(kLogin, folder, info);
        EXPECT_TRUE(VormmngCloseRecords(kLogin, 0));
        return any ? info[1] : 0;
    }

    // Lists the notices in store order, which lets a test expect the one added last at the end. It
    // opens the store itself, as Count does.
    std::vector<std::string> Notices()
    {
        std::vector<std::string> texts;
        char text[2048];
        std::uint32_t number = 0;
        EXPECT_TRUE(VormmngOpenRecords(kLogin));
        for (bool more = VormmngFirstNotice(kLogin, text, sizeof text, &number); more;
             more = VormmngNextNotice(kLogin, text, sizeof text, &number))
            texts.emplace_back(text);
        EXPECT_TRUE(VormmngCloseRecords(kLogin, 0));
        return texts;
    }

    // The file name is deliberately not ASCII, so the path's encoding is exercised too; the test
    // has to create the backup folder first.
    QString Target() const { return m_home.path() + QStringLiteral("/backup/历史.txt"); }
};

TEST_F(HistoryExportTest, WritesTheGoldenTextAndTakesOutOnlyWhatItWrote)
{
    ASSERT_TRUE(QDir().mkpath(m_home.path() + "/backup"));
    HistorySnapshot snapshot;
    ASSERT_TRUE(TakeHistorySnapshot(kLogin, People(), &snapshot));
    // Stored while the export runs: after the snapshot.
    ASSERT_TRUE(VormmngOpenRecords(kLogin));
    // Number 500 gives the time 10:08:20, later than the 120 records of SetUp, which end at
    // 10:01:59.
    Add(kAnn, Record(kAnn, 500, "arrived meanwhile"));
    ASSERT_TRUE(VormmngAddNotice(kLogin, "ADD -tid 'n' -type 'txt' -timenow '20090602000000' -content 'late'\n", nullptr));
    ASSERT_TRUE(VormmngCloseRecords(kLogin, 1));

    ChatFontHolder style;
    HistoryWritten written;
    ASSERT_TRUE(ExportMessageHistory(Target().toStdString(), kLogin, People(), snapshot, style.slot(), &written));
    QFile file(Target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QByteArray golden = Golden();
    // Compared separately because a failure here prints both sizes, while the next check prints
    // the whole text, converted from GBK to be readable.
    EXPECT_EQ(text.size(), golden.size());
    EXPECT_TRUE(text == golden) << GbkToUtf8(text.toStdString());
    // The folder held 121 records at the snapshot; the one without content is not written, and the
    // late one is not part of the snapshot.
    EXPECT_EQ(written.records[kAnn].size(), 120u);
    EXPECT_EQ(written.notices.size(), 2u);

    // A step of its own after the export, so a failed write removes nothing from the store.
    ASSERT_TRUE(DeleteExportedHistory(kLogin, written));
    EXPECT_EQ(Count(kAnn), 2u) << "the record without content and the one that came meanwhile stay";
    EXPECT_EQ(Count(kNewbie), 0u);
    EXPECT_EQ(Count(kEve), 0u);
    EXPECT_EQ(Count(kCallFolder), 1u);
    const std::vector<std::string> notices = Notices();
    // Must stop the test on a wrong size, because the next line indexes the second entry.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], "ADD -tid 'n' -type 'txt' -timenow '20090602000000' -content 'late'\n");
}

TEST_F(HistoryExportTest, AnUnwritableTargetFailsAndKeepsEveryRecord)
{
    // A path below a plain file cannot be written, whoever runs the test.
    const QString folder = m_home.path() + "/plain-file";
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HistorySnapshot snapshot;
    ASSERT_TRUE(TakeHistorySnapshot(kLogin, People(), &snapshot));
    ChatFontHolder style;
    HistoryWritten written;
    // Three kinds of bad target: a path below a plain file, an existing directory, and an empty
    // path. The same result object serves all three and must come back without records each time.
    for (const QString& path : {folder + "/history.txt", m_home.path(), QString()}) {
        EXPECT_FALSE(ExportMessageHistory(path.toStdString(), kLogin, People(), snapshot, style.slot(), &written));
        EXPECT_TRUE(written.records.empty());
    }
    EXPECT_EQ(Count(kAnn), 121u);
    EXPECT_EQ(Notices().size(), 3u);
}

TEST(HistoryRecordTest, ReadsTimeAndPlainContentAndFormatsTheBlock)
{
    ChatFontHolder style;
    auto record = std::make_unique<HistoryTextRecord>();
    // Content is required, and so is a record to fill, as the next line shows with null.
    EXPECT_FALSE(ParseHistoryRecord("MSG -timenow '20090531102600'\n", record.get(), style.slot()));
    EXPECT_FALSE(ParseHistoryRecord("MSG -content 'x'\n", nullptr, style.slot()));
    // The content stands before the time here, unlike in Record, so the order of the fields does
    // not matter. The entities come out as a plain space and "<".
    ASSERT_TRUE(ParseHistoryRecord("MSG -content 'a&nbsp;b&lt;c' -timenow '20090531102600'\n", record.get(), style.slot()));
    EXPECT_STREQ(record->date, "2009-05-31");
    EXPECT_STREQ(record->time, "10:26:00");
    EXPECT_STREQ(record->content, "a b<c");
    std::string block;
    ASSERT_TRUE(FormatHistoryLine(record.get(), "ann", &block));
    // Three spaces part date, time and name, one space follows the name, and an empty line closes
    // the block.
    EXPECT_EQ(block, "2009-05-31   10:26:00   ann \r\na b<c\r\n\r\n");
    EXPECT_FALSE(FormatHistoryLine(nullptr, "ann", &block));
    EXPECT_FALSE(FormatHistoryLine(record.get(), nullptr, &block));
}

// Drives the modal backup dialog from inside its own loop once it is up, while the returned timer lives.
std::unique_ptr<QTimer> WhenBackupDialogShows(std::function<void(CHistoryBackupDlg&)> act)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(10);
    // The lambda holds a bare pointer to the timer, which stays valid because the connection ends
    // with the timer. The caller must keep the returned pointer, since dropping it ends the
    // polling.
    QObject::connect(poll.get(), &QTimer::timeout, [timer = poll.get(), act] {
        auto* dialog = qobject_cast<CHistoryBackupDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before acting, because the action may run the event loop while it waits, and
        // another tick would then operate the same dialog a second time.
        timer->stop();
        act(*dialog);
    });
    poll->start();
    return poll;
}

TEST_F(HistoryExportTest, AClosingChatWindowOffersTheBackupOnceTheRecordFileIsLarge)
{
    // Padding in a folder no partner names makes the file large and stays through the export.
    ASSERT_TRUE(VormmngOpenRecords(kLogin));
    // Five records of a little over 1 MiB each carry the file past the threshold, which the size
    // check below confirms before the window is opened.
    const std::string padding = "PAD -x '" + std::string(1024 * 1024, 'p') + "'\n";
    for (int i = 0; i < 5; ++i)
        Add(kCallFolder, padding);
    ASSERT_TRUE(VormmngCloseRecords(kLogin, 1));
    ASSERT_GE(QFileInfo(m_home.path() + "/Users/10001/umsg.dat").size(), kHistoryBackupThreshold);

    CMainDlg& main = SignedInWindow();
    SetRecordText(main.m_ownUser.nick, "me");
    AddOnlineContact(main, kAnn, "ann");
    // The offer depends on this setting as well as on the file size. The padding stays in the
    // store, so the later closing without an offer comes from the setting alone.
    g_Settings.bSaveMessages = 1;
    const QString target = m_home.path() + "/backup.txt";
    // Answers are queued in the order they will be asked for: each of the two attempts takes one
    // path and then OK to two message boxes. This first path has no extension; the dialog is
    // expected to add ".txt".
    prompter.AnswerFile(m_home.path() + "/plain-file/history");
    prompter.AnswerMessageBox(IDOK);
    prompter.AnswerMessageBox(IDOK);
    prompter.AnswerFile(target);
    prompter.AnswerMessageBox(IDOK);
    prompter.AnswerMessageBox(IDOK);
    // An empty plain file where the first path needs a folder, so the first attempt has to fail.
    QFile blocker(m_home.path() + "/plain-file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bool shown = false;
    // Must be in place before the chat closes, and must stay alive with the locals it refers to
    // until the dialog is gone.
    const auto driver = WhenBackupDialogShows([&](CHistoryBackupDlg& dialog) {
        shown = true;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("备份历史消息"));
        QTest::mouseClick(dialog.Button(CHistoryBackupDlg::IDC_CHOOSE), Qt::LeftButton);
        EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("10001.txt"));
        EXPECT_TRUE(dialog.PathEdit().text().endsWith("plain-file/history.txt"));
        QTest::mouseClick(dialog.Button(1), Qt::LeftButton);
        // The export is still going when the click returns, so the result message is read only
        // after the flag has dropped.
        ASSERT_TRUE(WaitFor([&] { return !dialog.m_bExporting; }));
        EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("备份历史消息为文本文件失败!"));
        EXPECT_TRUE(dialog.Button(1)->isEnabled()) << "another path may be tried";

        QTest::mouseClick(dialog.Button(CHistoryBackupDlg::IDC_CHOOSE), Qt::LeftButton);
        QTest::mouseClick(dialog.Button(1), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !dialog.m_bExporting; }));
        EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("备份历史消息为文本文件成功!"));
        EXPECT_FALSE(dialog.Button(1)->isEnabled()) << "only closing remains";
        EXPECT_FALSE(dialog.Button(CHistoryBackupDlg::IDC_CHOOSE)->isEnabled());
        // Toggles the prompt before the dialog is closed; the setting checked at the end of the
        // test shows the effect.
        QTest::mouseClick(&dialog.PromptBox(), Qt::LeftButton);
        QTest::mouseClick(dialog.Button(2), Qt::LeftButton);
    });
    CChatDlg* chat = main.OpenChatWindow(main.FindContact(kAnn), nullptr);
    ASSERT_NE(chat, nullptr);
    chat->close();
    ASSERT_TRUE(WaitFor([&] { return shown && main.Notices().HistoryBackupWindow() == nullptr; }));

    EXPECT_TRUE(QFile::exists(target));
    // Of 121 records 120 were exported, which leaves the one without content.
    EXPECT_EQ(Count(kAnn), 1u) << "the exported records left the store";
    // One record from SetUp plus the five of padding, none of them exported.
    EXPECT_EQ(Count(kCallFolder), 6u);
    EXPECT_EQ(g_Settings.bSaveMessages, 0) << "the prompt was switched off";
    char value[16] = {};
    // The choice is checked in the user's stored parameters too, where it is kept as text, not
    // just in the settings in memory.
    ASSERT_TRUE(GetTextParam(kLogin, "is_save_msg", value, sizeof value));
    EXPECT_STREQ(value, "false");

    // Switched off: a further closing offers nothing.
    bool again = false;
    const auto watcher = WhenBackupDialogShows([&](CHistoryBackupDlg& dialog) {
        again = true;
        // Closes a dialog that appears against expectation, so the test fails on the flag instead
        // of hanging in the modal loop.
        dialog.reject();
    });
    main.OpenChatWindow(main.FindContact(kAnn), nullptr)->close();
    RunQueued();
    EXPECT_FALSE(again);
    QApplication::processEvents();
}

} // namespace
