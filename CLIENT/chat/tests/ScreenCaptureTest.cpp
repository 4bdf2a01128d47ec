/*
 * Drives screen capture as a user does: the chat window's button opens the capture window, mouse
 * and keys make a selection, and the picture arrives in the input box or in a file. The fixture
 * swaps the real screen for a generated one whose pixels depend on their position, so a result can
 * be compared with a plain crop of the source. OpenWithCapture() has to come before
 * ClickScreenshot(), which presses a button of that window. Answers to file and message boxes are
 * queued in m_prompter before the step that asks for them. CaptureTracker's hit tests and drags
 * are also checked alone, without a window.
 */
#include "BitmapRgnButton.h"
#include "CaptureTracker.h"
#include "ChatDlgTestSupport.h"
#include "PictureControlClass.h"
#include "ScreenCaptureCtrl.h"
#include "ScreenCaptureDlg.h"
#include "ScreenSource.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>

using namespace chattest;

namespace {

// Differs from what the pattern would give at (400, 300), which is (149, 59, 222), so finding it
// proves that this very pixel was read.
constexpr QRgb kMarked = qRgb(10, 20, 30);

// An 800 x 600 screen whose every pixel tells where it is, with one marked pixel at (400, 300).
class GeneratedScreen : public IScreenSource {
public:
    // Hands out whatever image holds, a null one included, which is how a test plays a screen that
    // cannot be taken. The count shows whether a second press grabbed the screen again.
    QImage GrabScreen() override
    {
        ++grabs;
        return image;
    }

    static QImage Make()
    {
        QImage screen(800, 600, QImage::Format_RGB32);
        // The divisors are below 256, so each value fits its channel, and they differ, so the
        // channels do not repeat in step. The pixel (300, 250) becomes (49, 9, 72); a crop that is
        // off by one pixel no longer matches.
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                screen.setPixel(x, y, qRgb(x % 251, y % 241, (x + y) % 239));
        screen.setPixel(400, 300, kMarked);
        return screen;
    }

    QImage image = Make();
    int grabs = 0;
};

// The main window as the chat window sees it, with the program's one capture owner.
class CaptureHost : public FakeHost {
public:
    CScreenCaptureCtrl* ScreenCapture() override { return capture; }
    CScreenCaptureCtrl* capture = nullptr;
};

class ScreenCaptureTest : public ChatDlgTest {
protected:
    void SetUp() override
    {
        ChatDlgTest::SetUp();
        // The folder is kept in GBK bytes, so CachedFiles() has to turn it back with
        // GbkToQString() before Qt can list it.
        m_folder = Gbk(m_home.file(QStringLiteral("Users/10001/ScrCache/")).toUtf8().constData());
        m_capture.SetPictureFolder(m_folder);
        m_capture.SetScreenSource(&m_screen);
        m_captureHost.capture = &m_capture;
    }

    void TearDown() override
    {
        // A test may end with the capture window still open; when there is none, deleting null
        // does nothing. The clipboard is emptied because a delivered capture leaves its picture
        // there, where a later test would find it.
        delete m_capture.CaptureWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::clipboard()->clear();
        ChatDlgTest::TearDown();
    }

    CChatDlg& OpenWithCapture()
    {
        // Built with m_captureHost in place of the base's host, so that the window gets a capture
        // owner when it asks for one.
        m_dlg = MakeChatWindow(kPeerUid, &m_peer, &m_captureHost, &m_transport);
        return *m_dlg;
    }

    // The user's way in: the chat window's screenshot button.
    CScreenCaptureDlg* ClickScreenshot()
    {
        CBitmapRgnButton* button = m_dlg->ToolButton(CChatDlg::IDC_SCREENSHOT);
        // EXPECT and a return rather than ASSERT, which gtest allows only in functions that return
        // void. The callers check the pointer they get.
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        EXPECT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return m_capture.CaptureWindow();
    }

    static void Drag(CScreenCaptureDlg* window, const QPoint& from, const QPoint& to)
    {
        // Buttons are given as Qt reports them: a press counts its own button among those held, a
        // move has no button of its own, and a release no longer holds the one let go.
        SendMouse(window, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        SendMouse(window, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(window, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        // A window that closed itself may still wait for its deferred delete; running that here
        // lets the tests see the state after it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QStringList CachedFiles() const
    {
        return QDir(GbkToQString(m_folder)).entryList(QDir::Files);
    }

    // The picture the input box got, as a file.
    QImage InsertedPicture() const
    {
        int index = -1;
        int position = -1;
        // The call also fills in index and position, which are not needed here. Without a record
        // the result is a null image, so a size check fails instead of the test crashing.
        const ChatPictureRecord* record = m_dlg->InputEdit()->FindFirstPicture(&index, &position);
        EXPECT_NE(record, nullptr);
        return record ? QImage(GbkToQString(record->path)) : QImage();
    }

    PictureControlClass m_pictureClass;
    std::string m_folder;
    // Declared before m_capture, which keeps its address, so the screen is destroyed after the
    // capture owner.
    GeneratedScreen m_screen;
    CScreenCaptureCtrl m_capture;
    CaptureHost m_captureHost;
};

TEST_F(ScreenCaptureTest, ADraggedRectangleArrivesInTheInputBoxWithItsPixels)
{
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(m_capture.TargetWindow(), m_dlg->GetSafeHwnd());

    // The band starts 4 pixels in from the press and its frame reaches 4 pixels out: what shows framed
    // on the screen, 100 x 50 from (200, 150), is what is taken.
    Drag(window, QPoint(200, 150), QPoint(296, 196));

    EXPECT_EQ(m_capture.CaptureWindow(), nullptr) << "the capture window closes after delivering";
    ASSERT_EQ(m_dlg->InputEdit()->CountPictures(), 1);
    const QImage picture = InsertedPicture();
    // In numbers: the band runs from 204 to 296 and from 154 to 196; 4 pixels more on each side
    // give 200 to 300 and 150 to 200, so 100 x 50.
    ASSERT_EQ(picture.size(), QSize(100, 50));
    const QImage expected = m_screen.image.copy(200, 150, 100, 50);
    // Brought to the screen's format first, because the image read from the file may have another
    // one and the check is about the pixels.
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_EQ(CachedFiles().size(), 1);
    EXPECT_TRUE(CachedFiles().front().endsWith(QStringLiteral(".bmp")));
    EXPECT_EQ(m_capture.TargetWindow(), 0u) << "each capture delivers once";
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(100, 50));
}

TEST_F(ScreenCaptureTest, PressAndReleaseWithoutMovingTakesTwelvePixels)
{
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    SendMouse(window, QEvent::MouseButtonPress, QPoint(50, 60), Qt::LeftButton, Qt::LeftButton);
    SendMouse(window, QEvent::MouseButtonRelease, QPoint(50, 60), Qt::LeftButton, Qt::NoButton);
    const QImage picture = InsertedPicture();
    // Without a move the band is 4 pixels wide and high from the press point. With the 4-pixel
    // frame on both sides that is 4 + 4 + 4 = 12, starting at 50 - 4 = 46 and 60 - 4 = 56.
    EXPECT_EQ(picture.size(), QSize(12, 12));
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), m_screen.image.copy(46, 56, 12, 12));
}

TEST_F(ScreenCaptureTest, ASelectionBeyondTheScreenEdgeIsClipped)
{
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    // The release lies outside the 800 x 600 screen. What is left of the selection runs from 780
    // to 800 and from 580 to 600, hence 20 x 20.
    Drag(window, QPoint(780, 580), QPoint(900, 700));
    const QImage picture = InsertedPicture();
    EXPECT_EQ(picture.size(), QSize(20, 20));
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), m_screen.image.copy(780, 580, 20, 20));
}

TEST_F(ScreenCaptureTest, ASelectionMovedOffTheScreenWritesNothingAndKeepsTheTarget)
{
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    SendMouse(window, QEvent::MouseButtonPress, QPoint(790, 590), Qt::LeftButton, Qt::LeftButton);
    // Each key press moves the selection one pixel, so its left edge goes from 790 to 820. Even
    // with the frame it then starts at 816, past the last column, and no pixel of the screen is
    // left in it.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(window->SelectionRect().left, 820);
    SendMouse(window, QEvent::MouseButtonRelease, QPoint(790, 590), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(CachedFiles().isEmpty());
    EXPECT_EQ(m_dlg->InputEdit()->CountPictures(), 0);
    // The target is cleared by a delivery, and nothing was delivered here, so it still names the
    // chat window.
    EXPECT_EQ(m_capture.TargetWindow(), m_dlg->GetSafeHwnd());
}

TEST_F(ScreenCaptureTest, AScreenThatCannotBeTakenGivesNothing)
{
    // Emptied before the button is pressed, since the screen is grabbed when the window opens. The
    // window still comes up, but a drag in it yields neither a file nor a picture.
    m_screen.image = QImage();
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    Drag(window, QPoint(10, 10), QPoint(60, 60));
    EXPECT_TRUE(CachedFiles().isEmpty());
    EXPECT_EQ(m_dlg->InputEdit()->CountPictures(), 0);
}

TEST_F(ScreenCaptureTest, ASecondPressRaisesTheOpenWindow)
{
    OpenWithCapture();
    CScreenCaptureDlg* first = ClickScreenshot();
    ASSERT_NE(first, nullptr);
    CScreenCaptureDlg* second = ClickScreenshot();
    EXPECT_EQ(first, second);
    // One grab for two presses: the second gives back the window that is already open, with the
    // screen as it was at the first.
    EXPECT_EQ(m_screen.grabs, 1);
    int windows = 0;
    // Counts visible windows, because one that is closed but not yet deleted would still be in
    // this list.
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += qobject_cast<CScreenCaptureDlg*>(w) && w->isVisible() ? 1 : 0;
    EXPECT_EQ(windows, 1);
}

TEST_F(ScreenCaptureTest, EscapeClearsASelectionFirstThenCloses)
{
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    // The button is left pressed, because a release would deliver the selection and close the
    // window before Escape could be tried.
    SendMouse(window, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(window->HasSelection());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->HasSelection());
    EXPECT_NE(m_capture.CaptureWindow(), nullptr);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(m_capture.CaptureWindow(), nullptr);
    EXPECT_TRUE(CachedFiles().isEmpty());
}

TEST_F(ScreenCaptureTest, TheTipShowsTheColourUnderTheCursorAndGetsOutOfTheWay)
{
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->TipText().contains(QStringLiteral("按下鼠标左键不放选择截取范围")));
    // A move with no button held: the tip follows the cursor before a selection is begun.
    SendMouse(window, QEvent::MouseMove, QPoint(400, 300), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(window->TipText().contains(QStringLiteral("当前像素RGB (10,20,30)"))) << window->TipText().toStdString();

    const QRect home = window->TipRect();
    EXPECT_EQ(home.topLeft(), QPoint(10, 10));
    // With the cursor on the tip, the tip jumps to the other upper corner, 10 pixels from the
    // right edge. A tip 200 wide would go to x = 800 - 200 - 10 = 590.
    SendMouse(window, QEvent::MouseMove, home.center(), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window->TipRect().topLeft(), QPoint(800 - home.width() - 10, 10));

    SendMouse(window, QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(window->TipText().contains(QStringLiteral("松开鼠标左键确定截取范围")));
}

TEST_F(ScreenCaptureTest, WithoutASelectionTheMenuOffersOnlySaveAllAndExit)
{
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    // Builds a new menu on each call, since which items are enabled depends on the selection at
    // that moment. Separators are left out so that the count is one of commands.
    const auto enabled = [window] {
        QStringList on;
        const std::unique_ptr<QMenu> menu = window->BuildContextMenu();
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled())
                on << action->text();
        }
        return on;
    };
    EXPECT_EQ(enabled(), (QStringList{QStringLiteral("保存全部[&A]"), QStringLiteral("退出[&X]")}));
    SendMouse(window, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(enabled().size(), 5);
}

TEST_F(ScreenCaptureTest, SaveAllFromTheRightButtonMenuWritesTheScreenByItsExtension)
{
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    const QString bmp = m_home.file(QStringLiteral("whole.bmp"));
    const QString png = m_home.file(QStringLiteral("whole.png"));
    // Answers are used in the order given: the first round saves as png, the second as bmp.
    m_prompter.AnswerFile(png);
    m_prompter.AnswerFile(bmp);
    // The user's right click opens the menu; the item is chosen as the menu comes up.
    for (int round = 0; round < 2; ++round) {
        bool chosen = false;
        // The release below does not return until the menu has closed, so the choice has to be
        // queued beforehand. That is also why the lambda may hold chosen by reference.
        QTimer::singleShot(0, [&chosen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("保存全部[&A]")) {
                    chosen = true;
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            // If the item is not there the menu is closed all the same; otherwise the test would
            // hang in the menu instead of failing on chosen.
            menu->close();
        });
        SendMouse(window, QEvent::MouseButtonRelease, QPoint(500, 400), Qt::RightButton, Qt::NoButton);
        EXPECT_TRUE(chosen);
    }
    ASSERT_EQ(m_prompter.Questions().size(), 2u);
    EXPECT_EQ(m_prompter.Questions()[0].caption, QStringLiteral("另存为图片文件"));
    EXPECT_FALSE(QFileInfo::exists(png)) << "other extensions write nothing";
    // The bmp has to match the screen pixel for pixel, which also shows that neither the capture
    // window nor its tip got into the saved picture.
    EXPECT_EQ(QImage(bmp).convertToFormat(QImage::Format_RGB32), m_screen.image);
    EXPECT_NE(m_capture.CaptureWindow(), nullptr) << "the window stays";
}

TEST_F(ScreenCaptureTest, SavingTheSelectionAsJpegKeepsTheWindowOpen)
{
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    // Press and move without a release, which would send the selection to the chat window instead
    // of leaving it for the menu command.
    SendMouse(window, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
    SendMouse(window, QEvent::MouseMove, QPoint(296, 196), Qt::NoButton, Qt::LeftButton);
    const QString jpg = m_home.file(QStringLiteral("part"));
    m_prompter.AnswerFile(jpg);
    window->OnMenuCommand(CScreenCaptureDlg::ID_SAVE_SELECTION);
    // The name was given without an extension, so the file is looked for with .jpg added. Just its
    // size is compared, as JPEG does not keep the exact pixels.
    EXPECT_EQ(QImage(jpg + QStringLiteral(".jpg")).size(), QSize(100, 50)) << "the default extension is jpg";
    EXPECT_FALSE(window->HasSelection());
    EXPECT_NE(m_capture.CaptureWindow(), nullptr);
    EXPECT_EQ(m_dlg->InputEdit()->CountPictures(), 0);
}

// A Chinese folder and name are kept as they are; a name GBK cannot carry is refused and asked again, and
// nothing is written under a mangled name.
TEST_F(ScreenCaptureTest, ASelectionSavedUnderAChineseNameKeepsItAndOneGbkCannotCarryIsAskedAgain)
{
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    SendMouse(window, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
    SendMouse(window, QEvent::MouseMove, QPoint(296, 196), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(QDir().mkpath(m_home.file(QStringLiteral("截图"))));
    const QString emoji = m_home.file(QStringLiteral("截图/样衣\U0001F600.jpg"));
    const QString chinese = m_home.file(QStringLiteral("截图/样衣 (1).jpg"));
    // Three answers for three questions: the name with the emoji, OK to the message that refuses
    // it, then the name that GBK can carry.
    m_prompter.AnswerFile(emoji);
    m_prompter.AnswerMessageBox(IDOK);
    m_prompter.AnswerFile(chinese);
    window->OnMenuCommand(CScreenCaptureDlg::ID_SAVE_SELECTION);
    ASSERT_EQ(m_prompter.Questions().size(), 3u);
    EXPECT_EQ(m_prompter.Questions()[1].text,
              QStringLiteral("保存位置“%1”中有不能使用的字符（例如表情符号），请另选一个。").arg(emoji));
    EXPECT_EQ(QImage(chinese).size(), QSize(100, 50));
    // Listing the whole folder also catches a file written under some altered form of the refused
    // name.
    EXPECT_EQ(QDir(m_home.file(QStringLiteral("截图"))).entryList(QDir::Files),
              QStringList{QStringLiteral("样衣 (1).jpg")});
}

TEST_F(ScreenCaptureTest, ABroadcastWindowRefusesScreenshots)
{
    auto* dlg = new CChatDlg;
    dlg->m_nAddr = 5;
    // Set before Create(), so the window is a broadcast window from the start.
    dlg->m_nBroadcast = 1;
    dlg->SetMainWnd(&m_captureHost);
    dlg->SetTransport(&m_transport);
    ASSERT_TRUE(dlg->Create());
    m_dlg = dlg;
    // The button is there and can be clicked, which ClickScreenshot() checks itself; the refusal
    // comes from the window as a line in its history.
    ClickScreenshot();
    EXPECT_EQ(m_capture.CaptureWindow(), nullptr);
    EXPECT_TRUE(History().contains(QStringLiteral("组消息中不能包含截屏图片!")));
}

TEST(CaptureTracker, HandlesHitTheirCornersAndEdgesAndSwapWhenCrossed)
{
    CaptureTracker tracker;
    tracker.m_nStyle = CScreenCaptureDlg::kTrackerStyle;
    tracker.m_rect = RECT{100, 100, 200, 150};
    // The frame reaches 4 pixels out on each side: 100 - 4 = 96 and 200 + 4 = 204. The points
    // tried below at 97 and 202 therefore lie on the frame, outside m_rect itself.
    const RECT whole = tracker.GetTrueRect();
    EXPECT_EQ(whole.left, 96);
    EXPECT_EQ(whole.right, 204);
    EXPECT_EQ(tracker.HitTest(QPoint(97, 97)), CaptureTracker::hitTopLeft);
    EXPECT_EQ(tracker.HitTest(QPoint(202, 152)), CaptureTracker::hitBottomRight);
    EXPECT_EQ(tracker.HitTest(QPoint(150, 97)), CaptureTracker::hitTop);
    EXPECT_EQ(tracker.HitTest(QPoint(150, 125)), CaptureTracker::hitMiddle);
    EXPECT_EQ(tracker.HitTest(QPoint(300, 300)), CaptureTracker::hitNothing);

    // The left edge dragged past the right one: the two swap.
    ASSERT_TRUE(tracker.BeginDrag(QPoint(97, 125)));
    EXPECT_TRUE(tracker.DragTo(QPoint(247, 125)));
    tracker.EndDrag();
    EXPECT_EQ(tracker.m_rect.left, 200);
    EXPECT_EQ(tracker.m_rect.right, 250);

    // A small rectangle has no edge handles.
    tracker.m_rect = RECT{10, 10, 20, 20};
    // (15, 7) is on the frame above the middle of the top edge, the place that gave hitTop on the
    // larger rectangle.
    EXPECT_EQ(tracker.HitTest(QPoint(15, 7)), CaptureTracker::hitNothing);
}

} // namespace

namespace {

// A made-up desktop for the documentation: a sky, a window with a title bar and some text lines.
QImage DocumentationDesktop()
{
    QImage desktop(800, 600, QImage::Format_RGB32);
    QPainter p(&desktop);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(160, 200, 235));
    p.fillRect(desktop.rect(), sky);
    p.fillRect(QRect(260, 120, 420, 300), QColor(250, 250, 250));
    p.fillRect(QRect(260, 120, 420, 26), QColor(60, 90, 160));
    p.setPen(QColor(120, 130, 150));
    // The text lines end at 640, 580 and 520 in turn, so they look like lines of uneven length.
    for (int line = 0; line < 8; ++line)
        p.drawLine(280, 170 + line * 28, 640 - (line % 3) * 60, 170 + line * 28);
    p.fillRect(QRect(300, 330, 160, 70), QColor(230, 160, 60));
    return desktop;
}

} // namespace

TEST_F(ScreenCaptureTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    // The picture and the skins are put in place before the windows open, since the screen is
    // grabbed at the press of the button.
    m_screen.image = DocumentationDesktop();
    CopyProgramPictures(m_home, QStringLiteral("skins"));
    OpenWithCapture();
    CScreenCaptureDlg* window = ClickScreenshot();
    ASSERT_NE(window, nullptr);
    // No release follows, so the selection and its frame are still on the window when it is
    // grabbed.
    SendMouse(window, QEvent::MouseButtonPress, QPoint(290, 310), Qt::LeftButton, Qt::LeftButton);
    SendMouse(window, QEvent::MouseMove, QPoint(480, 410), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/screen-capture.png")));
}
