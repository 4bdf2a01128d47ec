// The head image manager as the user meets it: from a click on the header portrait, through the list, the
// add and delete buttons, to the stored choice.

#include "FakeTimerSource.h"
#include "GbkText.h"
#include "GifWriter.h"
#include "LogoManagerDlg.h"
#include "PortraitCtrl.h"
#include "PortraitListBox.h"
#include "PortraitManager.h"
#include "PortraitWnd.h"
#include "PrivateProfile.h"
#include "PortraitHomeTest.h"
#include "ScriptedPrompter.h"
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// The same number appears in the folder and setting names below, so all have to change together.
constexpr std::uint32_t kUid = 10001;

// Gives each test thirty system heads and three own images, a, b and c, in a temporary home. The
// dialog lists the heads first, at most 25 of them, and then the own images, which puts a, b and c
// on rows 25, 26 and 27. OwnList and StoredChoice read the files and settings directly, so the
// tests check what was stored and not only what the dialog shows.
class LogoManagerDlgTest : public portraittest::PortraitHomeTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because the file helpers used below come from it.
        PortraitHomeTest::SetUp();
        QByteArray heads = "[system_userhead]\r\ncount=" + QByteArray::number(m_headCount) + "\r\nportrait0=h0.bmp\r\n";
        // The default of thirty heads is more than the dialog lists, which lets a test see the
        // limit of 25.
        for (int i = 0; i < m_headCount; ++i) {
            heads += QStringLiteral("userhead%1=h%1.bmp\r\nuserheadname%1=head %1\r\n").arg(i).toLatin1();
            WritePicture(QStringLiteral("UserHead/h%1.bmp").arg(i), Qt::gray);
        }
        Write("UserHead/system_userhead.ini", heads);
        WritePicture("Users/10001/UserHead/UserImage/a.jpg", Qt::red);
        WritePicture("Users/10001/UserHead/UserImage/b.jpg", Qt::green);
        WritePicture("Users/10001/UserHead/UserImage/c.jpg", Qt::blue);
        Write("Users/10001/UserHead/UserImage/user_define_image.ini",
              "[user_define_image]\r\ncount=3\r\nuser_def0=a.jpg\r\nuser_defname0=A\r\nuser_def1=b.jpg\r\n"
              "user_defname1=B\r\nuser_def2=c.jpg\r\nuser_defname2=C\r\n");
    }
    std::string OwnList(const char* key)
    {
        // A missing key yields the empty default, so it compares as an empty string.
        char value[64] = {};
        GetPrivateProfileString("user_define_image", key, "", value, sizeof value,
                                home.file("Users/10001/UserHead/UserImage/user_define_image.ini").toStdString().c_str());
        return value;
    }
    // Returns the raw record, such as "POR -imgtype 'user' -imgno '1'\n". The number counts from 0
    // within its kind, not over the whole list.
    std::string StoredChoice()
    {
        char record[128] = {};
        GetTextParam(kUid, "portrait_login_10001", record, sizeof record);
        return record;
    }

    // The dialog over the current choice, as the header opens it.
    std::unique_ptr<CLogoManagerDlg> OpenDialog(int number, bool userDefined, const QString& path)
    {
        auto dlg = std::make_unique<CLogoManagerDlg>(kUid, nullptr);
        dlg->SetCurrent(number, userDefined, path);
        // show, unlike exec, returns at once, so the test itself can go on to click in the dialog.
        dlg->show();
        return dlg;
    }
    static void ClickRow(CPortraitListBox& list, int row)
    {
        // A row scrolled out of sight has its rectangle outside the viewport, and the click would
        // miss it.
        list.scrollToItem(list.item(row));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
    }

    int m_headCount = 30;
    CFakeTimerSource timers;
    CScriptedPrompter prompter;
};

} // namespace

TEST_F(LogoManagerDlgTest, ListsTwentyFiveHeadsAndTheOwnImagesWithTheCurrentOneSelected)
{
    // Own image 1 is b.jpg, so the selected row has to be 25 + 1 = 26.
    auto dlg = OpenDialog(1, true, home.file("Users/10001/UserHead/UserImage/b.jpg"));
    CPortraitListBox& list = *dlg->List();
    ASSERT_EQ(list.count(), 25 + 3);
    EXPECT_EQ(list.GetItemName(24), QStringLiteral("head 24"));
    // Rows 24 and 25 are the border between the groups: kind 1 is a system head, kind 0 an own
    // image.
    EXPECT_EQ(list.GetItemKind(24), 1);
    EXPECT_EQ(list.GetItemKind(25), 0);
    EXPECT_EQ(list.currentRow(), 26);
    EXPECT_TRUE(dlg->DeleteButton()->isEnabled());
    // The current picture is selected on opening, which is not yet a new choice, so OK starts
    // disabled.
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    // A row past the end gives an empty name.
    EXPECT_TRUE(list.GetItemName(99).isEmpty());
    EXPECT_EQ(dlg->Preview()->size(), QSize(CLogoManagerDlg::kPreviewSize, CLogoManagerDlg::kPreviewSize));
    EXPECT_TRUE(dlg->Preview()->HasPicture());
    // The selected row is tinted, the others white.
    const QImage shot = list.viewport()->grab().toImage();
    const QRect selected = list.visualItemRect(list.item(26));
    // Sampled 4 pixels from the right edge, to hit the row's background and not its picture or
    // name.
    if (!selected.isEmpty())
        EXPECT_EQ(QColor(shot.pixel(selected.right() - 4, selected.center().y())), QColor(214, 222, 247));
}

TEST_F(LogoManagerDlgTest, ChoosingTheThirdOwnImageGivesNumberTwo)
{
    auto dlg = OpenDialog(0, false, home.file("UserHead/h0.bmp"));
    // Row 27 is own image 27 - 25 = 2, and GetResult has to report that number, not the row.
    ClickRow(*dlg->List(), 27);
    EXPECT_TRUE(dlg->OkButton()->isEnabled());
    EXPECT_EQ(dlg->Preview()->PicturePath(), home.file("Users/10001/UserHead/UserImage/c.jpg"));
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    int number = -1;
    bool userDefined = false;
    QString path;
    dlg->GetResult(number, userDefined, path);
    EXPECT_EQ(number, 2);
    EXPECT_TRUE(userDefined);
    EXPECT_EQ(path, home.file("Users/10001/UserHead/UserImage/c.jpg"));
}

TEST_F(LogoManagerDlgTest, AnAddedPictureBecomesAThumbnailThatStaysAfterCancel)
{
    const QByteArray gif = vortest::MakeGif(40, 30, {0, 0xffffff, 0xff0000, 0x00ff00}, {vortest::SolidGifFrame(40, 30, 2, 5)});
    Write("cat.gif", gif);
    prompter.AnswerFile(home.file("cat.gif"));
    {
        // The inner scope destroys the first dialog before the list file is read and a second
        // dialog is opened.
        auto dlg = OpenDialog(0, false, home.file("UserHead/h0.bmp"));
        QTest::mouseClick(dlg->AddButton(), Qt::LeftButton);
        const QString thumbnail = home.file("Users/10001/UserHead/UserImage/cat.jpg");
        const QImage made(thumbnail);
        // The 40 by 30 source becomes a square JPEG that takes over its base name.
        EXPECT_EQ(made.size(), QSize(100, 100));
        // Rows 0 to 27 were taken, so the new image is row 28, and adding it also selects it.
        EXPECT_EQ(dlg->List()->currentRow(), 28);
        EXPECT_EQ(dlg->List()->GetItemName(28), QStringLiteral("cat"));
        EXPECT_EQ(dlg->Preview()->PicturePath(), thumbnail);
        EXPECT_TRUE(dlg->OkButton()->isEnabled());
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    }
    // Cancel gives up the choice of picture but not the addition: the entry is in the list file
    // and the next dialog reads it from there.
    EXPECT_EQ(OwnList("count"), "4");
    EXPECT_EQ(OwnList("user_def3"), "cat.jpg");
    auto again = OpenDialog(0, false, home.file("UserHead/h0.bmp"));
    EXPECT_EQ(again->List()->GetItemName(28), QStringLiteral("cat"));
}

// The list names its images in GBK: a Chinese name stays from one opening to the next, one GBK cannot
// carry is refused before anything is written.
TEST_F(LogoManagerDlgTest, AnAddedPictureKeepsItsChineseNameAndOneGbkCannotNameIsRefused)
{
    const QByteArray gif =
        vortest::MakeGif(40, 30, {0, 0xffffff, 0xff0000, 0x00ff00}, {vortest::SolidGifFrame(40, 30, 2, 5)});
    Write("春装 (1).gif", gif);
    Write("猫\U0001F600.gif", gif);
    // The answers are queued in the order of the questions: the file with the emoji, the message
    // that refuses it, then the file whose name GBK can carry.
    prompter.AnswerFile(home.file("猫\U0001F600.gif"));
    prompter.AnswerMessageBox(IDOK);
    prompter.AnswerFile(home.file("春装 (1).gif"));
    {
        auto dlg = OpenDialog(0, false, home.file("UserHead/h0.bmp"));
        QTest::mouseClick(dlg->AddButton(), Qt::LeftButton);
        // The file question is number 0 and the refusal number 1.
        ASSERT_EQ(prompter.Questions().size(), 2u);
        EXPECT_EQ(prompter.Questions()[1].text,
                  QStringLiteral("图像“猫\U0001F600”的名字中有不能使用的字符（例如表情符号），请改名后再添加。"));
        // Still 25 + 3 rows, so the refused picture left no row behind.
        EXPECT_EQ(dlg->List()->count(), 28);
        QTest::mouseClick(dlg->AddButton(), Qt::LeftButton);
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    }
    // Only the accepted picture has added a thumbnail to the three from SetUp; the refused one
    // left no file.
    EXPECT_EQ(QDir(home.file("Users/10001/UserHead/UserImage")).entryList({QStringLiteral("*.jpg")}, QDir::Files),
              (QStringList{"a.jpg", "b.jpg", "c.jpg", QStringLiteral("春装 (1).jpg")}));
    // The list file holds raw GBK bytes, so the UTF-8 literal is converted before the comparison.
    EXPECT_EQ(OwnList("user_def3"), Utf8ToGbk("春装 (1).jpg"));
    auto again = OpenDialog(0, false, home.file("UserHead/h0.bmp"));
    EXPECT_EQ(again->List()->GetItemName(28), QStringLiteral("春装 (1)"));
    // Selecting the row in a fresh dialog shows that the name read back from the list still leads
    // to the file on disk.
    ClickRow(*again->List(), 28);
    EXPECT_TRUE(again->Preview()->HasPicture());
}

TEST_F(LogoManagerDlgTest, APngPictureIsOfferedAndBecomesAThumbnail)
{
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(home.file("dot.png"), "PNG"));
    prompter.AnswerFile(home.file("dot.png"));
    auto dlg = OpenDialog(0, false, home.file("UserHead/h0.bmp"));
    QTest::mouseClick(dlg->AddButton(), Qt::LeftButton);
    ASSERT_FALSE(prompter.Questions().empty());
    // The last question asked is the file dialog, and its filter has to offer PNG files.
    EXPECT_TRUE(prompter.Questions().back().filter.contains(QStringLiteral("*.png"))) << prompter.Questions().back().filter.toStdString();
    const QImage made(home.file("Users/10001/UserHead/UserImage/dot.jpg"));
    ASSERT_FALSE(made.isNull());
    // JPEG is lossy, so the test asks for a strong red instead of exactly 255, at the middle of
    // the 100 by 100 thumbnail.
    EXPECT_GT(qRed(made.pixel(50, 50)), 200) << "the thumbnail is drawn from the PNG's own picture";
}

TEST_F(LogoManagerDlgTest, DeletingTheLastRowSelectsTheOneBefore)
{
    auto dlg = OpenDialog(2, true, home.file("Users/10001/UserHead/UserImage/c.jpg"));
    QTest::mouseClick(dlg->DeleteButton(), Qt::LeftButton);
    // Deleting row 27 leaves 25 + 2 = 27 rows, so the selection moves to the new last row, 26,
    // which is b.jpg.
    EXPECT_EQ(dlg->List()->count(), 27);
    EXPECT_EQ(dlg->List()->currentRow(), 26);
    EXPECT_EQ(dlg->Preview()->PicturePath(), home.file("Users/10001/UserHead/UserImage/b.jpg"));
    QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    // Cancel does not bring the deleted entry back. Only the entry goes; the picture file remains.
    EXPECT_EQ(OwnList("count"), "2");
    EXPECT_TRUE(QFileInfo::exists(home.file("Users/10001/UserHead/UserImage/c.jpg"))) << "the file stays";
}

TEST_F(LogoManagerDlgTest, TheHeaderPortraitOpensTheChoiceAndShowsWhatWasStored)
{
    // Starts from a system head, so that the later switch to an own image shows in the stored
    // record.
    ASSERT_TRUE(SetTextParam(kUid, "portrait_login_10001", "POR -imgtype 'system' -imgno '0'\n"));
    // Declared before the portrait window, which is handed a pointer to it, so that it is
    // destroyed after the window.
    CPortraitManager manager(kUid);
    manager.LoadOwnPortrait();
    QWidget header;
    header.resize(200, 100);
    CPortraitWnd portrait;
    portrait.SetManager(&manager);
    portrait.SetLoginUid(kUid);
    int told = 0;
    portrait.SetOwnPortraitListener([&] { ++told; });
    ASSERT_TRUE(portrait.Create(1, &header, QRect(5, 5, 48, 48)));
    header.show();

    QTest::mouseClick(portrait.Portrait(), Qt::LeftButton);
    // Lets pending events run before the dialog is looked for.
    QCoreApplication::processEvents();
    ASSERT_NE(portrait.ChoiceDialog(), nullptr);
    CLogoManagerDlg& dlg = *portrait.ChoiceDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("我的LOGO管理"));
    ClickRow(*dlg.List(), 26);
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    QCoreApplication::processEvents();

    // Row 26 is own image 26 - 25 = 1, and the record carries that number with the type 'user'.
    EXPECT_EQ(StoredChoice(), "POR -imgtype 'user' -imgno '1'\n");
    EXPECT_EQ(portrait.PicturePath(), home.file("Users/10001/UserHead/UserImage/b.jpg"));
    // The window and the control inside it have to show the same file.
    EXPECT_EQ(portrait.Portrait()->PicturePath(), portrait.PicturePath());
    EXPECT_TRUE(manager.OwnIsUserDefined());
    EXPECT_EQ(manager.OwnImageFile(), QStringLiteral("b.jpg"));
    // One accepted choice has to notify the listener exactly once.
    EXPECT_EQ(told, 1);
    // processEvents leaves deferred deletions waiting here, so they are sent by hand while the
    // widgets of the test still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(LogoManagerDlgTest, RemovingOwnImagesKeepsTheStoredChoiceOnTheSamePicture)
{
    // Lookups of system heads need a count below twenty.
    Write("UserHead/system_userhead.ini", "[system_userhead]\r\ncount=4\r\nuserhead0=h0.bmp\r\nuserhead1=h1.bmp\r\n"
                                          "userhead2=h2.bmp\r\nuserhead3=h3.bmp\r\n");
    struct Case {
        const char* what;
        int deleteRow;
        const char* stored;
        const char* picture; // under the program folder
    };
    // With four heads on rows 0 to 3, the own images a, b and c are on rows 4, 5 and 6, and b is
    // the stored choice, number 1. Deleting row 4 moves b to number 0, so the record has to follow
    // it. Deleting row 5 removes the choice itself, which falls back to system head 0.
    const Case cases[] = {
        {"an image above the chosen one", 4, "POR -imgtype 'user' -imgno '0'\n", "Users/10001/UserHead/UserImage/b.jpg"},
        {"the chosen image", 5, "POR -imgtype 'system' -imgno '0'\n", "UserHead/h0.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because the previous one deleted an entry.
        Write("Users/10001/UserHead/UserImage/user_define_image.ini",
              "[user_define_image]\r\ncount=3\r\nuser_def0=a.jpg\r\nuser_def1=b.jpg\r\nuser_def2=c.jpg\r\n");
        ASSERT_TRUE(SetTextParam(kUid, "portrait_login_10001", "POR -imgtype 'user' -imgno '1'\n"));
        CPortraitManager manager(kUid);
        manager.LoadOwnPortrait();
        QWidget header;
        CPortraitWnd portrait;
        portrait.SetManager(&manager);
        portrait.SetLoginUid(kUid);
        ASSERT_TRUE(portrait.Create(1, &header, QRect(0, 0, 48, 48)));
        // Opens the choice directly; the click on the portrait has its own test.
        portrait.ChooseOwnPortrait(&header);
        CLogoManagerDlg& dlg = *portrait.ChoiceDialog();
        ClickRow(*dlg.List(), c.deleteRow);
        QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
        // The dialog is cancelled, yet the stored number has to be adjusted, since the deletion
        // has already renumbered the images.
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(StoredChoice(), c.stored);
        EXPECT_EQ(portrait.PicturePath(), home.file(c.picture));
        // Disposes of this case's dialog before the next case begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Writes the dialog's picture for the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(LogoManagerDlgTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    // An ordinary run has no such variable and reports the test as skipped.
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    const Qt::GlobalColor colours[] = {Qt::darkCyan, Qt::darkYellow, Qt::darkMagenta, Qt::darkGreen, Qt::darkBlue};
    // Replaces the plain grey heads from SetUp with five colours in turn, so that neighbouring
    // rows differ in the picture.
    for (int i = 0; i < m_headCount; ++i)
        WritePicture(QStringLiteral("UserHead/h%1.bmp").arg(i), colours[i % 5]);
    // The names in the list file are read as GBK, so the whole text is converted before it is
    // written.
    Write("Users/10001/UserHead/UserImage/user_define_image.ini",
          QByteArray::fromStdString(QStringToGbk(QStringLiteral("[user_define_image]\r\ncount=2\r\nuser_def0=a.jpg\r\n"
                                                                "user_defname0=春季面料\r\nuser_def1=b.jpg\r\n"
                                                                "user_defname1=公司标志\r\n"))));
    auto dlg = OpenDialog(1, true, home.file("Users/10001/UserHead/UserImage/b.jpg"));
    // The own images come after the heads, so the list is scrolled down to bring them into the
    // picture.
    dlg->List()->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg->grab().save(folder + "/portrait-manager.png"));
}
