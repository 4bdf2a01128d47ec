/*
 * Drives the quick reply window and the audio mode dialog with real widgets and simulated clicks,
 * on a home folder of the fixture's own. A typical test seeds the user's store with Store, opens
 * the window with OpenWindow, selects or clicks, then compares Rows with what is on screen and
 * Stored with what was saved. The edit dialog runs modally inside the click that opens it, so its
 * answer has to be scheduled with WhenEditOpens before that click. Texts lie in the store as GBK
 * and are compared as UTF-8 or QString.
 */
#include "AudioModeDlg.h"
#include "AudioModePage.h"
#include "GbkText.h"
#include "QuickReplyDlg.h"
#include "QuickReplyEditDlg.h"
#include "QuickReplyPage.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kUid = 10001;

// Answers the next edit dialog that opens modally with act, from inside its own event loop.
void WhenEditOpens(std::function<void(CQuickReplyEditDlg&)> act)
{
    // The timer lives on the heap because this function returns before the dialog opens; the
    // dialog appears only with the click the test makes next.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dialog = qobject_cast<CQuickReplyEditDlg*>(QApplication::activeModalWidget());
        // No edit dialog is up yet, so the timer keeps polling every 5 ms.
        if (!dialog)
            return;
        // Stopped before act runs: act may process events itself, and a timer still running could
        // then answer the same dialog twice. deleteLater is used because the running lambda
        // belongs to a connection of the timer being freed.
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start();
}

void TypeAndConfirm(CQuickReplyEditDlg& dialog, const QString& text)
{
    // The text must go in before the click: OK is disabled while the reply is empty, and a
    // disabled button ignores clicks.
    dialog.Edit()->setPlainText(text);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
}

class QuickReplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_dwLoginUid = kUid;
        VormmngStartup();
        // The store root is pointed into this test's own home before the user's store is set up,
        // so replies saved by one test do not show up in the next.
        VormmngSetRootFolder((m_home.path() + "/Users/").toUtf8().constData());
        ASSERT_TRUE(InitUserStore(kUid));
    }
    void TearDown() override
    {
        // The window goes before the store is shut down. If it has already deleted itself the
        // pointer is null, and deleting null does nothing.
        delete m_window.data();
        VormmngShutdown();
        VormmngFinish();
        g_dwLoginUid = 0;
    }

    // Writes own replies from index 0 and then the count, which is kept apart from the texts. The
    // texts are passed in GBK. A failing ASSERT here leaves only this helper, not the test that
    // called it.
    static void Store(const std::vector<std::string>& replies, int count)
    {
        ASSERT_TRUE(OpenUserStore(kUid));
        for (std::size_t i = 0; i < replies.size(); ++i)
            ASSERT_TRUE(SetQuickReply(kUid, static_cast<int>(i), replies[i].c_str()));
        ASSERT_TRUE(SetQuickReplyCount(kUid, count));
        ASSERT_TRUE(CloseUserStore(kUid));
    }

    // Reads back as many replies as the stored count says, converted to UTF-8 so they compare with
    // plain literals. It uses EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    static std::vector<std::string> Stored()
    {
        std::vector<std::string> replies;
        EXPECT_TRUE(OpenUserStore(kUid));
        const int count = GetQuickReplyCount(kUid);
        for (int i = 0; i < count; ++i) {
            // Zeroed for each reply, so text from the previous one cannot linger in the buffer.
            char text[200] = {};
            GetQuickReply(kUid, i, text, sizeof text);
            replies.push_back(GbkToUtf8(text));
        }
        CloseUserStore(kUid);
        return replies;
    }

    // Overwrites m_window, so a test that opens a second window must first see the earlier one
    // deleted.
    CQuickReplyPage& OpenWindow()
    {
        m_window = new CQuickReplyDlg;
        m_window->show();
        return *m_window->Page();
    }

    // Joins the number and text columns of each row, for example "5 a", so one comparison covers
    // both numbering and order.
    static QStringList Rows(const CQuickReplyPage& page)
    {
        QStringList rows;
        for (int row = 0; row < page.List()->rowCount(); ++row)
            rows << page.List()->item(row, 0)->text() + ' ' + page.List()->item(row, 1)->text();
        return rows;
    }

    vortest::TempHome m_home;
    CScriptedPrompter m_prompter;
    // Becomes null by itself when the window is destroyed, which lets a test check for that and
    // keeps TearDown from deleting twice.
    QPointer<CQuickReplyDlg> m_window;
};

} // namespace

TEST_F(QuickReplyTest, TheBuiltInRepliesComeFirstAndOnlyOwnOnesCanChange)
{
    // The four built-in replies take rows 0 to 3, so these two land in rows 4 and 5 and are
    // numbered 5 and 6.
    Store({Utf8ToGbk("马上到"), Utf8ToGbk("在开会")}, 2);
    CQuickReplyPage& page = OpenWindow();
    EXPECT_EQ(Rows(page), (QStringList{QStringLiteral("1 哦"), QStringLiteral("2 好的"), QStringLiteral("3 呵呵"),
                                       QStringLiteral("4 知道了"), QStringLiteral("5 马上到"),
                                       QStringLiteral("6 在开会")}));
    EXPECT_EQ(page.Preview()->toPlainText(), QStringLiteral("在开会")) << "the last row is chosen";
    EXPECT_TRUE(page.ModifyButton()->isEnabled());

    // Row 1 is built in: it can be previewed, but neither modified nor deleted.
    page.List()->selectRow(1);
    EXPECT_EQ(page.Preview()->toPlainText(), QStringLiteral("好的"));
    EXPECT_FALSE(page.ModifyButton()->isEnabled());
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    page.List()->clearSelection();
    EXPECT_TRUE(page.Preview()->toPlainText().isEmpty());
}

TEST_F(QuickReplyTest, AddedAndChangedRepliesAreStoredOnOkOnly)
{
    CQuickReplyPage& page = OpenWindow();
    WhenEditOpens([](CQuickReplyEditDlg& dialog) {
        EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "an empty reply cannot be taken";
        TypeAndConfirm(dialog, QStringLiteral("稍等"));
    });
    // This click returns only after the scheduled answer has closed the edit dialog, so the checks
    // below see the finished row.
    QTest::mouseClick(page.AddButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(page).last(), QStringLiteral("5 稍等"));
    EXPECT_EQ(page.Preview()->toPlainText(), QStringLiteral("稍等"));

    // The added reply is still the selected one, so Modify opens with its text.
    WhenEditOpens([](CQuickReplyEditDlg& dialog) {
        EXPECT_EQ(dialog.Edit()->toPlainText(), QStringLiteral("稍等"));
        TypeAndConfirm(dialog, QStringLiteral("稍等一下"));
    });
    QTest::mouseClick(page.ModifyButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(page).last(), QStringLiteral("5 稍等一下"));

    // "关闭" keeps nothing of it.
    QTest::mouseClick(m_window->CloseButton(), Qt::LeftButton);
    // The test runs no event loop of its own at this point, so the deferred delete has to be
    // delivered by hand before the pointer can be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_window.isNull()) << "the window deletes itself";
    EXPECT_TRUE(Stored().empty());

    // The second round ends with OK instead of Close, and only then does the reply reach the
    // store.
    CQuickReplyPage& again = OpenWindow();
    WhenEditOpens([](CQuickReplyEditDlg& dialog) { TypeAndConfirm(dialog, QStringLiteral("好")); });
    QTest::mouseClick(again.AddButton(), Qt::LeftButton);
    QTest::mouseClick(m_window->OkButton(), Qt::LeftButton);
    EXPECT_EQ(Stored(), std::vector<std::string>{"好"});
}

TEST_F(QuickReplyTest, DeletingRenumbersTheRowsAfterIt)
{
    Store({"a", "b", "c"}, 3);
    CQuickReplyPage& page = OpenWindow();
    // Row 5 is "b": four built-in rows, then own index 1.
    page.List()->selectRow(5);
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(page).mid(4), (QStringList{QStringLiteral("5 a"), QStringLiteral("6 c")}));
    // The item's user data is the index among own replies, not the row. "c" had index 2 and now
    // has 1, which is row 5 less the four built-in ones.
    EXPECT_EQ(page.List()->item(5, 0)->data(Qt::UserRole).toInt(), 1);
    // Saves straight from the page, without going through the window's OK button.
    page.Save();
    EXPECT_EQ(Stored(), (std::vector<std::string>{"a", "c"}));

    // With the last own reply gone, nothing is left to change.
    for (int i = 0; i < 2; ++i) {
        // Row 4 is the first own reply both times: the first pass removes "a", "c" moves up, and
        // the second pass removes that.
        page.List()->selectRow(4);
        page.OnDelete();
    }
    // The last row is now a built-in one, so Delete must be off.
    page.List()->selectRow(page.List()->rowCount() - 1);
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    EXPECT_EQ(page.CustomCount(), 0);
}

TEST_F(QuickReplyTest, AtMostElevenOwnRepliesAreReadAndAdded)
{
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i)
        many.push_back("r" + std::to_string(i));
    // All 20 are written, but the page takes in 11, which with the four built-in replies gives 15
    // rows.
    Store(many, 20);
    CQuickReplyPage& page = OpenWindow();
    EXPECT_EQ(page.CustomCount(), 11);
    EXPECT_EQ(page.List()->rowCount(), 15);

    // No edit answer is scheduled here: at the limit the click has to end in a message to the
    // prompter, not in a modal edit dialog.
    QTest::mouseClick(page.AddButton(), Qt::LeftButton);
    ASSERT_EQ(m_prompter.Questions().size(), 1u);
    EXPECT_EQ(m_prompter.Questions()[0].text, QStringLiteral("最多只能保存 15 条快速回复信息!"));
    EXPECT_EQ(m_prompter.Questions()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(page.List()->rowCount(), 15);
}

TEST_F(QuickReplyTest, ALongReplyIsCutAt120BytesOnAWholeCharacter)
{
    // 59 two-byte characters and a one-byte one make 119 bytes; the next character would split at 120.
    const QString text = QString(59, QChar(0x4E2D)) + QStringLiteral("x") + QString(10, QChar(0x6587));
    CQuickReplyEditDlg dialog({});
    dialog.Edit()->setPlainText(text);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    // Text is in GBK, so its size counts bytes: 59 times 2 plus 1 is 119, for 60 characters.
    EXPECT_EQ(dialog.Text().size(), 119u);
    EXPECT_EQ(GbkToQString(dialog.Text()), QString(59, QChar(0x4E2D)) + QStringLiteral("x"));
}

TEST_F(QuickReplyTest, TheAudioModePageShowsTheChosenDevice)
{
    QDir().mkpath(m_home.file(QStringLiteral("skins/Audio")));
    // Two plain colours let a single pixel in the middle of the picture tell which device is
    // drawn.
    QImage speakers(40, 30, QImage::Format_RGB32);
    speakers.fill(Qt::red);
    ASSERT_TRUE(speakers.save(m_home.file(QStringLiteral("skins/Audio/soundbox.bmp")), "BMP"));
    QImage earphones(40, 30, QImage::Format_RGB32);
    earphones.fill(Qt::blue);
    ASSERT_TRUE(earphones.save(m_home.file(QStringLiteral("skins/Audio/earphone.bmp")), "BMP"));

    // Mode 0 stands for the earphones and mode 1 for the speakers.
    CAudioModeDlg dialog(0);
    dialog.show();
    CAudioModePage* page = dialog.Page();
    EXPECT_TRUE(page->EarphonesButton()->isChecked());
    const QPoint inside = page->PictureRect().center();
    EXPECT_EQ(page->grab().toImage().pixelColor(inside), QColor(Qt::blue));

    // A radio button takes clicks only on its indicator and label, so the click aims 5 pixels from
    // the left edge instead of at the widget's centre, which may be blank.
    QTest::mouseClick(page->SpeakersButton(), Qt::LeftButton, {}, QPoint(5, page->SpeakersButton()->height() / 2));
    EXPECT_EQ(page->Mode(), 1);
    EXPECT_EQ(page->grab().toImage().pixelColor(inside), QColor(Qt::red));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Mode(), 1);

    // Starts on the speakers and picks the earphones, so the mode would read 0 if Cancel took the
    // choice over.
    CAudioModeDlg cancelled(1);
    cancelled.show();
    QTest::mouseClick(cancelled.Page()->EarphonesButton(), Qt::LeftButton, {},
                      QPoint(5, cancelled.Page()->EarphonesButton()->height() / 2));
    QTest::mouseClick(cancelled.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.Mode(), 1) << "Cancel keeps the mode it started with";
}

TEST_F(QuickReplyTest, Screenshot)
{
    // Runs only when a target folder is given in the environment; otherwise the test counts as
    // skipped.
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    Store({Utf8ToGbk("马上到"), Utf8ToGbk("在开会，稍后回复")}, 2);
    CQuickReplyPage& page = OpenWindow();
    page.List()->selectRow(5);
    ASSERT_TRUE(m_window->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/quick-replies.png")));

    // The device pictures the program ships.
    QDir().mkpath(m_home.file(QStringLiteral("skins/Audio")));
    // The pictures are copied into the test's home before the dialog is made, so that it can find
    // them there.
    for (const char* name : {"soundbox.bmp", "earphone.bmp"}) {
        const QString shipped = QStringLiteral(VOR_BIN_DIR "/skins/Audio/") + QString::fromLatin1(name);
        QFile::copy(shipped, m_home.file(QStringLiteral("skins/Audio/") + name));
    }
    CAudioModeDlg dialog(0);
    dialog.show();
    ASSERT_TRUE(dialog.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/audio-mode.png")));
}
