/*
 * Checks how a picture chosen in the background chooser reaches the chat history, the stored index
 * and the next window. ChooseWith opens the chooser through the real button and runs a test's
 * action inside it; StoredIndex and HistoryFrame then show what was kept and what is displayed.
 * Tests that delete the window and open another prove that the stored index alone carries the
 * choice over. One separate test covers the cell geometry, and the last one makes a picture on
 * request.
 */
#include "AppFolder.h"
#include "BitmapRgnButton.h"
#include "ChatDlgTestSupport.h"
#include "ChatViewFrame.h"
#include "DialogBackGround.h"
#include "PrivateProfile.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>

using namespace chattest;

namespace {

// The darker colour of background 4's stripes, as the drawing script makes it.
const QColor kFourDeep(160, 206, 236);

std::string IniPath()
{
    return GetAppPath("ChatBackBmp/ChatBackBmp.ini");
}

std::string StoredIndex()
{
    char text[64] = {};
    GetPrivateProfileString("Pic_Select", "SelectIndex", "<none>", text, sizeof text, IniPath().c_str());
    return text;
}

// Cell 8 runs from (190, 150) to (270, 210), so its centre is (230, 180).
QPoint CellCentre(int index)
{
    const RECT r = CDialogBackGround::CellRect(index);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class ChatBackgroundTest : public ChatDlgTest {
protected:
    void SetUp() override
    {
        ChatDlgTest::SetUp();
        // The pictures must be in the test's own folder before a window or chooser looks for them.
        CopyProgramPictures(m_home, QStringLiteral("ChatBackBmp"));
    }

    // Clicks the background button the way a user does; act runs on the open chooser (it must end it).
    bool ChooseWith(const std::function<void(CDialogBackGround&)>& act)
    {
        bool seen = false;
        // Queued before the click, because the click doesn't return until the chooser has closed.
        // The action therefore runs from the chooser's own event loop, and seen stays false if no
        // visible chooser is found.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* chooser = qobject_cast<CDialogBackGround*>(w);
                if (chooser && chooser->isVisible()) {
                    seen = true;
                    act(*chooser);
                    // Ends a chooser the action left open, which would otherwise block the click
                    // below for good.
                    if (chooser->isVisible())
                        chooser->reject();
                    return;
                }
            }
        });
        CBitmapRgnButton* button = m_dlg->ToolButton(CChatDlg::IDC_BACKGROUND);
        EXPECT_TRUE(button && button->isVisible());
        if (button)
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return seen;
    }

    // The move comes first because the chooser's selection follows the mouse, as the Escape test
    // shows.
    static void ClickAt(CDialogBackGround& chooser, const QPoint& at)
    {
        SendMouse(&chooser, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        SendMouse(&chooser, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        SendMouse(&chooser, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    ChatViewFrame* HistoryFrame() const { return m_dlg->findChild<ChatViewFrame*>(); }

    // Pixels of the history view in the deep colour of background 4.
    int DeepPixelsOfFour() const
    {
        // Lets waiting repaints finish, so the grab shows the present background.
        QCoreApplication::processEvents();
        const QImage shot = HistoryFrame()->grab().toImage();
        int count = 0;
        // Looks at every second pixel in both directions, about a quarter of them: a count of 500
        // stands for roughly 2000 pixels.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                count += QColor(shot.pixel(x, y)) == kFourDeep ? 1 : 0;
        return count;
    }
};

TEST_F(ChatBackgroundTest, ChoiceFourIsDrawnBehindTheHistoryAndKeptForTheNextWindow)
{
    Open();
    // The empty start makes the later checks meaningful: neither a background nor its colour is
    // there before the choice.
    ASSERT_FALSE(HistoryFrame()->HasBackground());
    EXPECT_EQ(DeepPixelsOfFour(), 0);
    ASSERT_TRUE(ChooseWith([](CDialogBackGround& chooser) {
        EXPECT_EQ(chooser.size(), QSize(280, 220));
        EXPECT_TRUE(chooser.HasPicture(4));
        ClickAt(chooser, CellCentre(4));
    }));
    EXPECT_EQ(StoredIndex(), "4");
    ASSERT_TRUE(HistoryFrame()->HasBackground());
    EXPECT_TRUE(HistoryFrame()->BackgroundPath().ends_with("ChatBackBmp/4.bmp"));
    EXPECT_GT(DeepPixelsOfFour(), 500) << "the picture shows through the history";
    // Focus is asked for only when the window is active, since the desktop may refuse to activate
    // a test window.
    EXPECT_TRUE(m_dlg->InputEdit()->hasFocus() || !m_dlg->isActiveWindow());

    // The second window shares only the stored index with the first.
    delete m_dlg.data();
    Open();
    ASSERT_TRUE(HistoryFrame()->HasBackground());
    EXPECT_TRUE(HistoryFrame()->BackgroundPath().ends_with("ChatBackBmp/4.bmp"));
    EXPECT_GT(DeepPixelsOfFour(), 500);
}

TEST_F(ChatBackgroundTest, OnlyOneToEightAreRestored)
{
    struct Case {
        const char* stored;
        bool restored;
    };
    // The values cover both sides of the range and texts that aren't whole numbers; "4x" must not
    // pass as 4.
    const Case cases[] = {{"0", false}, {"9", false}, {"-1", false}, {"abc", false}, {"4x", false},
                          {"", false},  {"1", true},  {"8", true}};
    for (const Case& c : cases) {
        QDir().mkpath(m_home.file(QStringLiteral("ChatBackBmp")));
        // Written before Open, because the window restores its background while opening.
        WritePrivateProfileString("Pic_Select", "SelectIndex", c.stored, IniPath().c_str());
        Open();
        EXPECT_EQ(HistoryFrame()->HasBackground(), c.restored) << c.stored;
        if (c.restored)
            EXPECT_TRUE(HistoryFrame()->BackgroundPath().ends_with(std::string("ChatBackBmp/") + c.stored + ".bmp"));
        delete m_dlg.data();
    }
}

// Index 0 is a real cell of the grid, so it shows at once, yet it lies outside the 1 to 8 that a
// new window accepts.
TEST_F(ChatBackgroundTest, ChoiceZeroShowsAtOnceButIsNotRestored)
{
    Open();
    ASSERT_TRUE(ChooseWith([](CDialogBackGround& chooser) { ClickAt(chooser, CellCentre(0)); }));
    EXPECT_EQ(StoredIndex(), "0");
    EXPECT_TRUE(HistoryFrame()->HasBackground());
    delete m_dlg.data();
    Open();
    EXPECT_FALSE(HistoryFrame()->HasBackground());
}

TEST_F(ChatBackgroundTest, AClickBesideThePicturesClearsTheBackgroundAndStoresMinusOne)
{
    WritePrivateProfileString("Pic_Select", "SelectIndex", "4", IniPath().c_str());
    Open();
    ASSERT_TRUE(HistoryFrame()->HasBackground());
    // The point lies outside the 280 by 220 chooser and so in no cell. Such a click still counts
    // as a choice, unlike Escape, and replaces the stored 4.
    ASSERT_TRUE(ChooseWith([](CDialogBackGround& chooser) { ClickAt(chooser, QPoint(-40, 300)); }));
    EXPECT_EQ(StoredIndex(), "-1");
    EXPECT_FALSE(HistoryFrame()->HasBackground());
    EXPECT_EQ(DeepPixelsOfFour(), 0);
}

TEST_F(ChatBackgroundTest, EscapeLeavesBackgroundAndFileAlone)
{
    WritePrivateProfileString("Pic_Select", "SelectIndex", "4", IniPath().c_str());
    Open();
    ASSERT_TRUE(ChooseWith([](CDialogBackGround& chooser) {
        SendMouse(&chooser, QEvent::MouseMove, CellCentre(2), Qt::NoButton, Qt::NoButton);
        // The move has already changed the chooser's selection to 2, so the checks below prove
        // that a selection without a click is dropped.
        EXPECT_EQ(chooser.GetSelection(), 2);
        QTest::keyClick(&chooser, Qt::Key_Escape);
    }));
    EXPECT_EQ(StoredIndex(), "4");
    EXPECT_TRUE(HistoryFrame()->BackgroundPath().ends_with("ChatBackBmp/4.bmp"));
}

TEST_F(ChatBackgroundTest, AMissingPictureLeavesItsCellEmptyAndClearsTheBackground)
{
    ASSERT_TRUE(QFile::remove(m_home.file(QStringLiteral("ChatBackBmp/5.bmp"))));
    Open();
    ASSERT_TRUE(ChooseWith([](CDialogBackGround& chooser) {
        EXPECT_FALSE(chooser.HasPicture(5));
        EXPECT_TRUE(chooser.HasPicture(4));
        // The empty cell shows the panel's white.
        const QImage shot = chooser.grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(CellCentre(5))), QColor(Qt::white));
        EXPECT_NE(QColor(shot.pixel(CellCentre(4))), QColor(Qt::white));
        ClickAt(chooser, CellCentre(5));
    }));
    // The index is stored although its picture is missing; only the display falls back to no
    // background.
    EXPECT_EQ(StoredIndex(), "5");
    EXPECT_FALSE(HistoryFrame()->HasBackground());
}

TEST(DialogBackGround, CellsFormAThreeByThreeGrid)
{
    // Cells are 80 by 60 and start 90 apart across and 70 down: cell 4 starts at (100, 80), cell 8
    // at (190, 150).
    const RECT last = CDialogBackGround::CellRect(8);
    EXPECT_EQ(last.left, 190);
    EXPECT_EQ(last.top, 150);
    EXPECT_EQ(last.right, 270);
    EXPECT_EQ(last.bottom, 210);
    EXPECT_EQ(CDialogBackGround::CellAt(QPoint(95, 40)), -1) << "between cells";
    EXPECT_EQ(CDialogBackGround::CellAt(QPoint(100, 80)), 4);
    // Right and bottom edges are outside the cell: 179 still belongs to cell 4, while 180 is in
    // the gap.
    EXPECT_EQ(CDialogBackGround::CellAt(QPoint(179, 139)), 4);
    EXPECT_EQ(CDialogBackGround::CellAt(QPoint(180, 139)), -1);
}

} // namespace

TEST_F(ChatBackgroundTest, Screenshot)
{
    // Runs only when a target folder is named in the environment, so ordinary test runs write no
    // picture.
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    std::strcpy(g_Settings.szSignName, Gbk("甲方").c_str());
    CopyProgramPictures(m_home, QStringLiteral("skins"));
    Open();
    m_dlg->setWindowTitle(QStringLiteral("与 乙方 交谈中"));
    m_dlg->History().AppendNoticeText(Gbk("背景图片让聊天窗口更亲切。\r\n").c_str());
    QImage panel;
    ASSERT_TRUE(ChooseWith([&panel](CDialogBackGround& chooser) {
        SendMouse(&chooser, QEvent::MouseMove, CellCentre(4), Qt::NoButton, Qt::NoButton);
        // Grabbed inside the action, before the click below closes the chooser.
        panel = chooser.grab().toImage();
        ClickAt(chooser, CellCentre(4));
    }));
    QCoreApplication::processEvents();
    const QImage window = m_dlg->grab().toImage();
    // The panel stands 20 pixels right of the window and 20 down, so the extra 30 in width leaves
    // a margin of 10.
    QImage shot(window.width() + panel.width() + 30, std::max(window.height(), panel.height() + 20),
                QImage::Format_RGB32);
    shot.fill(QColor(240, 243, 250));
    QPainter p(&shot);
    p.drawImage(0, 0, window);
    p.drawImage(window.width() + 20, 20, panel);
    // The painter must let go of the image before it is saved.
    p.end();
    ASSERT_TRUE(shot.save(QString::fromLocal8Bit(folder) + QStringLiteral("/chat-backgrounds.png")));
}
