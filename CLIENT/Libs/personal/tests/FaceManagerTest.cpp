/*
 * Works the emoticon manager and its add dialog through their buttons, then checks the rows, the
 * questions asked and the config that was stored. The manager stays open while a test goes on, so
 * its edits live in the rows until OK writes them or Cancel drops them. The add dialog blocks its
 * caller, so a ModalDriver has to be in place before the click or the para::AddCustomFace call
 * that opens it. AddCustomFace stores at once, without the manager. The fixture's prompter
 * supplies the chosen file and records message boxes.
 */
#include "AddFaceDlg.h"
#include "CustomFaceStore.h"
#include "FaceListPage.h"
#include "FaceManagerDlg.h"
#include "FacePreviewWnd.h"
#include "ParaFiles.h"
#include "ParaState.h"
#include "PersonalTestSupport.h"
#include "ProfileFile.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

using namespace paratest;

namespace {

const QString kFull = QStringLiteral("对不起，您的自定义表情已满，不能继续增加!");
// The same message answers a file that is absent and one that exists but holds no picture.
const QString kMissing = QStringLiteral("图像文件不存在，请重新选择!");

class FaceManagerTest : public ParaTest {
protected:
    // The reference is good until OK or Cancel closes the manager; after that
    // OpenFaceManagerWindow() returns null.
    CFaceManagerDlg& Open()
    {
        OpenFaceManager(kUid);
        CFaceManagerDlg* manager = OpenFaceManagerWindow();
        EXPECT_NE(manager, nullptr);
        return *manager;
    }

    // Sources go to a folder of their own, apart from UserFace, so a stored copy can be compared
    // with the file it was made from.
    QString Picture(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_home.file(QStringLiteral("pictures/") + name);
        WriteBytes(path, bytes);
        return path;
    }

    // Presses "添加" and, in the add dialog, chooses the file (when given), types the tip and confirms.
    void AddThroughDialog(CFaceListPage& page, const QString& file, const QString& tip = QString())
    {
        // The answer is queued before the dialog opens, because pressing its choose button asks
        // for the file straight away.
        if (!file.isEmpty())
            m_prompter.AnswerFile(file);
        ModalDriver driver(QStringLiteral("addFaceDialog"), [&tip](QWidget& widget) {
            auto& dialog = static_cast<CAddFaceDlg&>(widget);
            QTest::mouseClick(dialog.ChooseButton(), Qt::LeftButton);
            // An empty tip leaves the field alone, so the dialog's default, the name of the source
            // file, is what gets stored.
            if (!tip.isEmpty())
                dialog.TipEdit()->setText(tip);
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            // A refused confirmation keeps the dialog open. Rejecting it lets the click on the add
            // button return, and the caller then sees the missing row.
            if (dialog.isVisible())
                dialog.reject();
        });
        QTest::mouseClick(page.AddButton(), Qt::LeftButton);
        EXPECT_TRUE(driver.Acted());
    }

    void SelectRow(CFaceListPage& page, int row)
    {
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the table. It selects the row as a user would, which also updates the buttons.
        QTableWidget* list = page.List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 1)).center());
    }

    // Column 0 holds the running number and column 1 the tip.
    static std::vector<QString> Column(CFaceListPage& page, int column)
    {
        std::vector<QString> texts;
        for (int row = 0; row < page.List()->rowCount(); ++row)
            texts.push_back(page.List()->item(row, column)->text());
        return texts;
    }

    // The config is read afresh on each call, so the result shows what is on disk at that moment
    // and not what the manager holds.
    CProfileFile Stored() const
    {
        CProfileFile file;
        file.SetText(Config());
        return file;
    }

    // Name, tip and shortcut carry the same number, so a moved entry can be followed: entry 2 is
    // f2.gif with tip t2 and shortcut /s2. No pictures are written for them.
    void WriteEntries(int count)
    {
        std::string text = "[userface]\r\nfacecount=" + std::to_string(count) + "\r\n";
        for (int n = 1; n <= count; ++n)
            text += "facename" + std::to_string(n) + "=f" + std::to_string(n) + ".gif\r\nfacetip" +
                    std::to_string(n) + "=t" + std::to_string(n) + "\r\nshortcut" + std::to_string(n) + "=/s" +
                    std::to_string(n) + "\r\n";
        WriteConfig(text);
    }

    // Joins kind and text, as in "MessageBox:" followed by the message, so that one comparison
    // checks the number, order and content of the questions.
    std::vector<std::string> Questions() const
    {
        std::vector<std::string> asked;
        for (const auto& q : m_prompter.Questions())
            asked.push_back(q.kind + ":" + q.text.toStdString());
        return asked;
    }
};

} // namespace

TEST_F(FaceManagerTest, ThreePicturesAddedAndConfirmedAreStoredWithABitmapAsJpeg)
{
    CFaceManagerDlg& manager = Open();
    // OK stays disabled until something has changed.
    EXPECT_FALSE(manager.OkButton()->isEnabled());
    CFaceListPage& page = *manager.Page();
    AddThroughDialog(page, Picture(QStringLiteral("scan.bmp"), StillPicture(30, 20, Qt::red, "BMP")),
                     QStringLiteral("扫描"));
    AddThroughDialog(page, Picture(QStringLiteral("wave.gif"), SolidGif(16, {10, 10})));
    AddThroughDialog(page, Picture(QStringLiteral("photo.jpg"), StillPicture(40, 40, Qt::blue, "JPG")));
    ASSERT_EQ(page.List()->rowCount(), 3);
    EXPECT_EQ(Column(page, 0), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(Column(page, 1), (std::vector<QString>{QStringLiteral("扫描"), "wave.gif", "photo.jpg"}))
        << "the source's name is the default tip";
    EXPECT_TRUE(manager.OkButton()->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(ConfigPath())) << "nothing is written before OK";

    QTest::mouseClick(manager.OkButton(), Qt::LeftButton);
    const CProfileFile file = Stored();
    EXPECT_EQ(file.Get("userface", "facecount"), "3");
    // The stored name is a new one in braces: 36 lower-case hexadecimal digits and dashes,
    // followed by jpg or gif. A source name such as wave.gif would not match.
    const QRegularExpression guid(QStringLiteral("^\\{[0-9a-f-]{36}\\}\\.(jpg|gif)$"));
    const std::string names[] = {*file.Get("userface", "facename1"), *file.Get("userface", "facename2"),
                                 *file.Get("userface", "facename3")};
    for (const std::string& name : names)
        EXPECT_TRUE(guid.match(QString::fromStdString(name)).hasMatch()) << name;
    EXPECT_TRUE(QString::fromStdString(names[0]).endsWith(QStringLiteral(".jpg"))) << "the bitmap became a jpg";
    EXPECT_TRUE(QString::fromStdString(names[1]).endsWith(QStringLiteral(".gif")));
    EXPECT_EQ(file.Get("userface", "facetip1"), Gbk("扫描"));
    // An entry added by hand has its shortcut key written with an empty value.
    EXPECT_EQ(file.Get("userface", "shortcut2"), "");
    const QByteArray jpeg = ReadBytes(UserPath(QStringLiteral("UserFace/") + QString::fromStdString(names[0])));
    // These three bytes open a JPEG file, so the bitmap was really converted and not merely
    // renamed.
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8\xFF"));
    // A gif is copied byte for byte, which keeps its animation.
    EXPECT_EQ(ReadBytes(UserPath(QStringLiteral("UserFace/") + QString::fromStdString(names[1]))),
              ReadBytes(m_home.file(QStringLiteral("pictures/wave.gif"))));
    EXPECT_EQ(OpenFaceManagerWindow(), nullptr) << "OK closes the manager";
    EXPECT_TRUE(CustomFaceList().empty()) << "the next picker reads the file again";
}

TEST_F(FaceManagerTest, ReorderingAndDeletingRewriteTheEntriesInTheNewOrder)
{
    WriteEntries(4);
    // Entry 3 is the one deleted below; its picture is needed to show that the file outlives the
    // entry.
    WriteBytes(UserPath(QStringLiteral("UserFace/f3.gif")), SolidGif(4, {0}));
    LoadCustomFaces(kUid);
    CFaceManagerDlg& manager = Open();
    CFaceListPage& page = *manager.Page();
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    SelectRow(page, 3);
    EXPECT_TRUE(page.UpButton()->isEnabled());
    EXPECT_FALSE(page.DownButton()->isEnabled()) << "the last row cannot go down";
    // The selection travels with the row, so two clicks carry t4 from the fourth place to the
    // second: t1 t2 t4 t3, then t1 t4 t2 t3.
    QTest::mouseClick(page.UpButton(), Qt::LeftButton);
    QTest::mouseClick(page.UpButton(), Qt::LeftButton);
    EXPECT_EQ(Column(page, 1), (std::vector<QString>{"t1", "t4", "t2", "t3"}));
    SelectRow(page, 0);
    EXPECT_FALSE(page.UpButton()->isEnabled()) << "the first row cannot go up";
    // The button is disabled here, so this click must change nothing. The one on the down button
    // then swaps t1 with t4.
    QTest::mouseClick(page.UpButton(), Qt::LeftButton);
    QTest::mouseClick(page.DownButton(), Qt::LeftButton);
    EXPECT_EQ(Column(page, 1), (std::vector<QString>{"t4", "t1", "t2", "t3"}));
    // Row 3 now holds t3. Once it is gone the numbers run from 1 to 3 again.
    SelectRow(page, 3);
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(Column(page, 0), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(page.List()->currentRow(), 2) << "after the last row its predecessor is selected";
    QTest::mouseClick(manager.OkButton(), Qt::LeftButton);

    const CProfileFile file = Stored();
    // The stored order follows the rows: f4, f1, f2, numbered anew from 1.
    EXPECT_EQ(file.Get("userface", "facecount"), "3");
    EXPECT_EQ(file.Get("userface", "facename1"), "f4.gif");
    EXPECT_EQ(file.Get("userface", "facetip1"), "t4");
    EXPECT_EQ(file.Get("userface", "shortcut1"), "/s4") << "shortcuts move with their entries";
    EXPECT_EQ(file.Get("userface", "facename2"), "f1.gif");
    EXPECT_EQ(file.Get("userface", "facename3"), "f2.gif");
    EXPECT_TRUE(QFileInfo::exists(UserPath(QStringLiteral("UserFace/f3.gif")))) << "deleting removes the entry only";
}

TEST_F(FaceManagerTest, DeletingTheOnlyRowLeavesAnEmptyListThatSavesAsZero)
{
    WriteEntries(1);
    LoadCustomFaces(kUid);
    CFaceManagerDlg& manager = Open();
    CFaceListPage& page = *manager.Page();
    SelectRow(page, 0);
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(page.List()->rowCount(), 0);
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    // An empty list can be confirmed, because deleting the row counts as a change.
    EXPECT_TRUE(manager.OkButton()->isEnabled());
    QTest::mouseClick(manager.OkButton(), Qt::LeftButton);
    EXPECT_EQ(Stored().Get("userface", "facecount"), "0");
}

TEST_F(FaceManagerTest, TheFourHundredAndTwentyFirstIsRefused)
{
    WriteEntries(420);
    LoadCustomFaces(kUid);
    CFaceManagerDlg& manager = Open();
    ASSERT_EQ(manager.Page()->List()->rowCount(), 420);
    // No driver is needed: at 420 entries the click ends in a message box, which the prompter
    // answers, and the add dialog does not open.
    QTest::mouseClick(manager.Page()->AddButton(), Qt::LeftButton);
    EXPECT_EQ(Questions(), (std::vector<std::string>{"MessageBox:" + kFull.toStdString()}));
    EXPECT_EQ(manager.Page()->List()->rowCount(), 420);
    EXPECT_FALSE(manager.OkButton()->isEnabled());
}

TEST_F(FaceManagerTest, CancellingWritesNothingAndThereIsOneManager)
{
    WriteEntries(2);
    // The raw bytes are kept, so that even a rewrite with the same entries but another layout
    // would be noticed.
    const QByteArray before = ReadBytes(ConfigPath());
    CFaceManagerDlg& manager = Open();
    OpenFaceManager(kUid);
    EXPECT_EQ(OpenFaceManagerWindow(), &manager) << "a second request raises the open window";
    // A row is deleted first, so that Cancel has a change to throw away.
    SelectRow(*manager.Page(), 1);
    QTest::mouseClick(manager.Page()->DeleteButton(), Qt::LeftButton);
    QTest::mouseClick(manager.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(OpenFaceManagerWindow(), nullptr);
    EXPECT_EQ(ReadBytes(ConfigPath()), before);
}

TEST_F(FaceManagerTest, TheAddDialogRefusesWhatIsNoPictureAndCancelStoresNothing)
{
    CFaceManagerDlg& manager = Open();
    // The name ends in .gif but the content is plain text, so the name alone cannot tell that it
    // is no picture.
    const QString text = Picture(QStringLiteral("notes.gif"), QByteArray("not a picture"));
    bool okEnabled = false;
    QString storedName;
    m_prompter.AnswerFile(text);
    ModalDriver driver(QStringLiteral("addFaceDialog"), [&](QWidget& widget) {
        auto& dialog = static_cast<CAddFaceDlg&>(widget);
        EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "nothing chosen yet";
        QTest::mouseClick(dialog.ChooseButton(), Qt::LeftButton);
        // Choosing the file already enables OK and fills in the stored name; the content is
        // refused later, when OK is pressed.
        okEnabled = dialog.OkButton()->isEnabled();
        storedName = dialog.NameEdit()->text();
        EXPECT_EQ(dialog.PathEdit()->text(), text);
        EXPECT_EQ(dialog.PathEdit()->cursorPosition(), text.size()) << "the caret at the end";
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays";
        dialog.reject();
    });
    QTest::mouseClick(manager.Page()->AddButton(), Qt::LeftButton);
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(storedName.endsWith(QStringLiteral(".gif")));
    const auto& questions = m_prompter.Questions();
    // The two questions are the file choice and then the refusal. The count is asserted because
    // the next lines index into the list.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].kind, "Open");
    EXPECT_EQ(questions[1].text, kMissing);
    EXPECT_EQ(questions[1].caption, QStringLiteral("提示"));
    EXPECT_EQ(manager.Page()->List()->rowCount(), 0);
    EXPECT_TRUE(QDir(UserPath(QStringLiteral("UserFace"))).isEmpty());
}

TEST_F(FaceManagerTest, AddCustomFaceRefusesAFullStoreAndFillsTheLastPlace)
{
    WriteEntries(420);
    // No file is made at this path, yet the message is the one about a full store: the limit is
    // checked before the picture, and no dialog opens.
    para::AddCustomFace(0, kUid, HomeFile(QStringLiteral("pictures/x.gif")).c_str());
    EXPECT_EQ(Questions(), (std::vector<std::string>{"MessageBox:" + kFull.toStdString()}));

    // The second call must see the 419 entries just written and not the 420 of the first call,
    // which leaves exactly one place.
    WriteEntries(419);
    const QString gif = Picture(QStringLiteral("received.gif"), SolidGif(10, {10, 10}));
    ModalDriver driver(QStringLiteral("addFaceDialog"), [&gif](QWidget& widget) {
        auto& dialog = static_cast<CAddFaceDlg&>(widget);
        EXPECT_EQ(dialog.PathEdit()->text(), gif) << "the host's picture is chosen already";
        EXPECT_EQ(dialog.Preview()->Shown().ready, 1);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    para::AddCustomFace(0, kUid, QStringToGbk(gif).c_str());
    EXPECT_TRUE(driver.Acted());
    const CProfileFile file = Stored();
    EXPECT_EQ(file.Get("userface", "facecount"), "420");
    EXPECT_TRUE(QString::fromStdString(*file.Get("userface", "facename420")).endsWith(QStringLiteral(".gif")));
    // The dialog was confirmed without typing a tip, so the name of the host's file becomes the
    // tip.
    EXPECT_EQ(file.Get("userface", "facetip420"), "received.gif");
}

TEST_F(FaceManagerTest, AddCustomFaceWithAMissingPictureStoresNothing)
{
    ModalDriver driver(QStringLiteral("addFaceDialog"), [](QWidget& widget) {
        auto& dialog = static_cast<CAddFaceDlg&>(widget);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // The refusal leaves the dialog open, so the test has to reject it or AddCustomFace would
        // not return.
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    });
    para::AddCustomFace(0, kUid, HomeFile(QStringLiteral("pictures/gone.gif")).c_str());
    EXPECT_EQ(Questions(), (std::vector<std::string>{"MessageBox:" + kMissing.toStdString()}));
    EXPECT_FALSE(QFileInfo::exists(ConfigPath()));
}

TEST_F(FaceManagerTest, AddCustomFaceExtendsALoadedListAndRewritesTheFile)
{
    WriteEntries(2);
    // With the list in memory beforehand, the new entry has to reach both that list and the file,
    // which are checked in turn below.
    LoadCustomFaces(kUid);
    const QString jpg = Picture(QStringLiteral("p.jpg"), StillPicture(8, 8, Qt::green, "JPG"));
    ModalDriver driver(QStringLiteral("addFaceDialog"), [](QWidget& widget) {
        QTest::mouseClick(static_cast<CAddFaceDlg&>(widget).OkButton(), Qt::LeftButton);
    });
    para::AddCustomFace(0, kUid, QStringToGbk(jpg).c_str());
    // The size is asserted because the next line reads the third record.
    ASSERT_EQ(CustomFaceList().size(), 3u);
    EXPECT_EQ(CustomFaceList()[2]->ready, 1) << "its preview is made";
    const CProfileFile file = Stored();
    EXPECT_EQ(file.Get("userface", "facecount"), "3");
    EXPECT_EQ(file.Get("userface", "facename1"), "f1.gif");
    EXPECT_EQ(file.Get("userface", "facetip3"), "p.jpg");
}

TEST_F(FaceManagerTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    const char* const tips[] = {"大笑", "样衣", "好的", "面料", "谢谢"};
    std::string text = "[userface]\r\nfacecount=5\r\n";
    // QFile::copy creates no folders, so the target has to exist before the loop.
    QDir().mkpath(UserPath(QStringLiteral("UserFace")));
    for (int n = 1; n <= 5; ++n) {
        const QString name = QStringLiteral("{%1}.gif").arg(n);
        // The pictures taken are 7, 14, 21, 28 and 35, stored under the names {1}.gif to {5}.gif
        // that the entries refer to.
        QFile::copy(QStringLiteral(VOR_BIN_DIR "/face/%1.gif").arg(n * 7), UserPath(QStringLiteral("UserFace/") + name));
        text += "facename" + std::to_string(n) + "=" + name.toStdString() + "\r\nfacetip" + std::to_string(n) + "=" +
                Gbk(tips[n - 1]) + "\r\n";
    }
    WriteConfig(text);
    LoadCustomFaces(kUid);
    CFaceManagerDlg& manager = Open();
    SelectRow(*manager.Page(), 1);
    // Pending events are handled before the grab, so the selection made above can show in the
    // picture.
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/emoticon-manager.png")));
}
