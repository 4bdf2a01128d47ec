/*
 * Drives the briefcase window through a full main window, with a scripted server process standing
 * in for the briefcase service. SetUp signs a user in by setting the login state directly and
 * points the settings at the server's port and a temporary folder. A test then queues documents or
 * a behaviour with Tell, opens the window from the main menu, and checks rows, status text,
 * buttons and files. Work in the window goes on while the test waits, so results that arrive later
 * are polled for with WaitFor. The server must know its script before the window asks it anything.
 */
#include "BitmapRgnButton.h"
#include "BriefcaseController.h"
#include "BriefcaseDlg.h"
#include "MainWindowTestSupport.h"
#include "PanelTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

using namespace shelltest;

namespace {

constexpr std::uint32_t kUid = 10001;

class BriefcaseDlgTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The menu button is as big as its pictures.
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        // The port read below exists only once the server has started, so a failed start ends
        // SetUp here.
        ASSERT_TRUE(m_server.started());
        MakeWindow();
        // The bottom buttons show once the user is signed in.
        dlg().ShowMainPanels(true);
        // Sets the signed-in state by hand, so no login exchange is needed; the offline test takes
        // m_bLoginDone back to 0.
        g_dwLoginUid = kUid;
        dlg().m_bLoginDone = 1;
        g_ClientSettings.nBriefcasePort = m_server.port();
        // The setting holds GBK text and ends in a slash, so the temporary path is converted
        // before it is copied into the fixed-size field.
        const std::string folder = QStringToGbk(m_folder.path() + "/");
        GbkSafeCopy(g_Settings.szOflSavePath, sizeof g_Settings.szOflSavePath, folder);
        g_Settings.bOflAutoDownload = 0;
    }

    // Sends one line to the server and reads its output until "DONE", so the command is in force
    // when this returns. Other reports read on the way are dropped. An empty line fails the test,
    // but the assertion leaves only this method and the calling test runs on.
    void Tell(const QByteArray& command)
    {
        m_server.process().write(command + "\n");
        for (;;) {
            const QByteArray report = m_server.readLine(5000).trimmed();
            ASSERT_FALSE(report.isEmpty()) << command.constData();
            if (report.startsWith("DONE"))
                return;
        }
    }

    // The user's way in: the menu button, then "我的公文包".
    CBriefcaseDlg* OpenFromMenu()
    {
        ChooseFromMainMenu(dlg(), QStringLiteral("我的公文包"));
        // Waits for the menu to be gone as well as for the window, so later clicks don't meet an
        // open popup. The result of the wait is not checked: on a timeout the caller may get null,
        // which is why the tests assert on the returned pointer.
        WaitFor([&] { return dlg().Briefcase().Window() != nullptr && !QApplication::activePopupWidget(); }, 5000);
        return dlg().Briefcase().Window();
    }

    vortest::Fixture m_server{QStringLiteral("briefcase_server.py")};
    QTemporaryDir m_folder;
};

TEST_F(BriefcaseDlgTest, OneDownloadCommandBringsEveryDocumentWithAutoDownload)
{
    g_Settings.bOflAutoDownload = 1;
    Tell("DOC 20001 plan.txt the plan");
    Tell("DOC 20002 plan.txt another plan");
    CBriefcaseDlg* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    // The row count alone would be met before the final query has reported, so the status text is
    // awaited too.
    ASSERT_TRUE(WaitFor([&] { return window->DocumentList().topLevelItemCount() == 2 &&
                                     window->StatusText() == QStringLiteral("您没有公文在服务器上。"); }));
    EXPECT_TRUE(QFile::exists(m_folder.filePath("plan.txt")));
    EXPECT_TRUE(QFile::exists(m_folder.filePath("001plan.txt")));
    EXPECT_EQ(window->RenameNotice(), QStringLiteral("因为有同名文件，原始文件 plan.txt 改名为 001plan.txt"));
    EXPECT_FALSE(window->Button(1226)->isEnabled());

    // Reopened, the window lists the saved documents from their records.
    window->close();
    // The old window must be gone first; otherwise OpenFromMenu would find its wait already met
    // and hand back the closing window.
    ASSERT_TRUE(WaitFor([&] { return dlg().Briefcase().Window() == nullptr; }));
    window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->DocumentList().topLevelItemCount(), 2);
}

TEST_F(BriefcaseDlgTest, ClosingDuringADownloadReturnsAtOnceAndStopsTheWorker)
{
    Tell("DOC 20001 slow.txt bytes");
    CBriefcaseDlg* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->Button(1226)->isEnabled(); }));
    // The service falls silent only after the button is enabled, so it is the download, and
    // nothing before it, that gets no answer.
    Tell("SCRIPT silent");
    QTest::mouseClick(window->Button(1226), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return window->StatusText() == QStringLiteral("正在下载公文...."); }));

    // A QPointer turns null when the window is destroyed, while the plain pointer would dangle and
    // could not be asked.
    QPointer<CBriefcaseDlg> watched(window);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(window->Button(2), Qt::LeftButton);
    // The click is delivered synchronously, so the elapsed time covers the whole close handler;
    // waiting there for the silent worker would show up here.
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_TRUE(WaitFor([&] { return watched.isNull(); }, 2000));
    EXPECT_EQ(dlg().Briefcase().Window(), nullptr);
    EXPECT_TRUE(QDir(m_folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(BriefcaseDlgTest, OfflineTheWindowRefusesToAsk)
{
    // Must come before the window opens, as SetUp has marked the user as signed in.
    dlg().m_bLoginDone = 0;
    CBriefcaseDlg* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->StatusText(), QStringLiteral("您已经离线，无法从查询或者下载公文。"));
}

TEST_F(BriefcaseDlgTest, DeletingARowWhoseFileIsGoneStillRemovesRowAndRecord)
{
    g_Settings.bOflAutoDownload = 1;
    Tell("DOC 20001 gone.txt text");
    CBriefcaseDlg* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->DocumentList().topLevelItemCount() == 1; }));
    // Takes the file away behind the window's back, leaving its row and its record in place for
    // the delete to clean up.
    ASSERT_TRUE(QFile::remove(m_folder.filePath("gone.txt")));
    QTreeWidgetItem* row = window->DocumentList().topLevelItem(0);
    window->DocumentList().setCurrentItem(row);
    // The answer is queued before the click, because the question comes up while the click is
    // still being handled.
    prompter.AnswerMessageBox(IDYES);
    QTest::mouseClick(window->Button(1425), Qt::LeftButton);
    EXPECT_EQ(window->StatusText(), QStringLiteral("该文件已经被删除。"));
    EXPECT_EQ(window->DocumentList().topLevelItemCount(), 0);
    EXPECT_FALSE(QFile::exists(m_folder.filePath("FileProperty/gone.txt.oflfile")));
}

TEST_F(BriefcaseDlgTest, TheSettingsDialogStoresTheOptionsForTheUser)
{
    // The options are read back below under this uid, so the user's store is set up before the
    // dialog saves to it.
    ASSERT_TRUE(InitUserStore(kUid));
    CBriefcaseDlg* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    QTemporaryDir other;
    prompter.AnswerFile(other.path());
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    // The settings dialog is modal, so the click that opens it does not return until it closes.
    // This timer fires inside the dialog's own event loop, finds it as the active modal widget and
    // operates it from there.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* settings = QApplication::activeModalWidget();
        if (!settings || seen)
            return;
        // Set before the clicks, since a click can run an event loop of its own and another tick
        // must not operate the dialog twice.
        seen = true;
        poll.stop();
        // Aims near the left edge, at the box itself: the centre of a wide checkbox can lie
        // outside the area that reacts to a click.
        QTest::mouseClick(settings->findChild<QCheckBox*>(QStringLiteral("check1422")), Qt::LeftButton, {}, QPoint(4, 8));
        QTest::mouseClick(settings->findChild<QPushButton*>(QStringLiteral("button1984")), Qt::LeftButton);
        QTest::mouseClick(settings->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
    });
    // Has to run before the click below, which blocks until the dialog is closed.
    poll.start();
    QTest::mouseClick(window->Button(1420), Qt::LeftButton);
    ASSERT_TRUE(seen);
    EXPECT_EQ(g_Settings.bOflAutoDownload, 1);
    // The folder was picked without a closing slash; the stored path has one added, both in the
    // settings and in the user's store.
    EXPECT_EQ(GbkToQString(g_Settings.szOflSavePath), other.path() + "/");
    char text[300];
    ASSERT_TRUE(GetTextParam(kUid, "ofl_if_auto_download", text, sizeof text));
    EXPECT_STREQ(text, "true");
    ASSERT_TRUE(GetTextParam(kUid, "ofl_file_save_path", text, sizeof text));
    EXPECT_EQ(GbkToQString(text), other.path() + "/");
}

// Writes the window's picture for the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(BriefcaseDlgTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    g_Settings.bOflAutoDownload = 1;
    Tell("DOC 20001 order.txt order");
    Tell("DOC 20002 price.txt prices");
    CBriefcaseDlg* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->DocumentList().topLevelItemCount() == 2 &&
                                     window->StatusText() == QStringLiteral("您没有公文在服务器上。"); }));
    EXPECT_TRUE(window->grab().save(folder + "/briefcase.png"));
}

} // namespace
