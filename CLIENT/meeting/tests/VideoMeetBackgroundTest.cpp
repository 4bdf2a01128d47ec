/*
 * Checks that the background button of a conference room opens the picture chooser, that the
 * choice is stored, and that the picture is really painted behind the room text. Each test gets a
 * temporary home with copies of the pictures and a room opened on the fake host. ChooseWith clicks
 * the button and runs a test's action inside the open chooser; StoredIndex and DeepPixelsOfFour
 * then look at the stored choice and the painted result.
 */
#include "AppFolder.h"
#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "DialogBackGround.h"
#include "FakeMeetingHost.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "PrivateProfile.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "VideoMeetDlg.h"
#include "WhiteBoardPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

using namespace meettest;

namespace {

// The deeper colour of background 4's stripes, as the drawing script makes it.
const QColor kFourDeep(160, 206, 236);

std::string StoredIndex()
{
    char text[64] = {};
    GetPrivateProfileString(CDialogBackGround::kChoiceSection, CDialogBackGround::kChoiceKey, "<none>", text,
                            sizeof text, CDialogBackGround::ChoiceFile().c_str());
    return text;
}

QPoint CellCentre(int index)
{
    const RECT r = CDialogBackGround::CellRect(index);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void SendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The button is the one that caused the event, while held lists those down after it. A release
    // therefore names the left button but holds none.
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A click on the panel as the mouse makes it: over the point, down, up.
void ClickAt(CDialogBackGround& chooser, const QPoint& at)
{
    // The move comes first so that the chooser has seen the pointer over the cell before the
    // button goes down, as with a real mouse.
    SendMouse(&chooser, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    SendMouse(&chooser, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(&chooser, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

class VideoMeetBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWhiteBoardLibraryPath(WBDRAW_LIBRARY_PATH);
        const QDir pictures(QStringLiteral(VOR_BIN_DIR "/ChatBackBmp"));
        // The pictures are put in place before the room is opened, so that both the room and its
        // chooser find them in the temporary home.
        ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("ChatBackBmp"))));
        for (const QString& name : pictures.entryList({QStringLiteral("*.bmp")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(pictures.filePath(name), home.file(QStringLiteral("ChatBackBmp/") + name)));
        room = OpenRoom(host);
        ASSERT_FALSE(room.isNull());
        room->resize(900, 700);
        room->show();
        // Focus and grabbed pixels depend on a window that is really shown, so the setup waits for
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(room));
        // Announces the local user as a member and host, so the room is in an ordinary joined
        // state.
        room->OnMeetingRecord(ListRecord(kOwnUid, true).head);
    }
    void TearDown() override
    {
        // The room is a QPointer, so this is harmless when a test or the room itself has already
        // destroyed the window.
        delete room.data();
        // Deferred deletions normally wait for an event loop; running them here finishes them
        // before the fixture's host, prompter and timers go away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetWhiteBoardLibraryPath({});
    }

    ChatViewFrame* TextFrame() const { return room->findChild<ChatViewFrame*>(QStringLiteral("meetTextView")); }

    // Clicks the background button the way a user does; act runs on the open chooser (it must end it).
    bool ChooseWith(const std::function<void(CDialogBackGround&)>& act)
    {
        bool seen = false;
        // Scheduled before the click, because the click does not return until the chooser has
        // ended; the timer fires inside the chooser's own event loop.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* chooser = qobject_cast<CDialogBackGround*>(w);
                if (!chooser || !chooser->isVisible())
                    continue;
                seen = true;
                act(*chooser);
                // Ends a chooser the action left open, since the click below would otherwise stay
                // blocked.
                if (chooser->isVisible())
                    chooser->reject();
                return;
            }
        });
        QPushButton* button = room->BackgroundButton();
        EXPECT_TRUE(button && button->isVisible());
        if (button)
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // False means the timer found no visible chooser, which tests turn into a failure.
        return seen;
    }

    // Pixels of the room's text view in the deep colour of background 4.
    int DeepPixelsOfFour() const
    {
        QCoreApplication::processEvents();
        const QImage shot = TextFrame()->grab().toImage();
        int count = 0;
        // Samples every second pixel in both directions, about a quarter of the picture, so a
        // count of 500 stands for roughly 2000 matching pixels.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                count += QColor(shot.pixel(x, y)) == kFourDeep ? 1 : 0;
        return count;
    }

    vortest::TempHome home;
    CFakeTimerSource timers;
    CScriptedPrompter prompter;
    FakeMeetingHost host;
    QPointer<CVideoMeetDlg> room;
};

TEST_F(VideoMeetBackgroundTest, TheButtonOpensTheChooserAboveTheCursorAndThePictureShowsBehindTheRoomText)
{
    ASSERT_NE(TextFrame(), nullptr);
    EXPECT_EQ(room->BackgroundButton()->toolTip(), QStringLiteral("选择背景图片"));
    EXPECT_FALSE(TextFrame()->HasBackground());
    EXPECT_EQ(DeepPixelsOfFour(), 0);

    QCursor::setPos(QPoint(400, 500));
    // The position is read back instead of assumed, because a platform may not move the pointer
    // exactly as asked.
    const QPoint cursor = QCursor::pos();
    ASSERT_TRUE(ChooseWith([cursor](CDialogBackGround& chooser) {
        // With the pointer at (400, 500) the panel starts at (403, 280) and is 280 by 220, so it
        // ends at the pointer's height.
        EXPECT_EQ(chooser.geometry(), QRect(cursor.x() + 3, cursor.y() - 220, 280, 220));
        EXPECT_TRUE(chooser.HasPicture(4));
        ClickAt(chooser, CellCentre(4));
    }));
    EXPECT_EQ(StoredIndex(), "4");
    ASSERT_TRUE(TextFrame()->HasBackground());
    EXPECT_TRUE(TextFrame()->BackgroundPath().ends_with("ChatBackBmp/4.bmp"));
    EXPECT_GT(DeepPixelsOfFour(), 500) << "the picture shows through the room text";
    // The input box can hold the focus only in an active window, so the check passes when the
    // platform did not activate the room.
    EXPECT_TRUE(room->InputBox()->hasFocus() || !room->isActiveWindow());
}

TEST_F(VideoMeetBackgroundTest, EscapeKeepsTheChoiceAndAClickBesideThePicturesClearsIt)
{
    ASSERT_TRUE(ChooseWith([](CDialogBackGround& chooser) { ClickAt(chooser, CellCentre(4)); }));
    ASSERT_EQ(StoredIndex(), "4");

    ASSERT_TRUE(ChooseWith([](CDialogBackGround& chooser) {
        // Hovering another cell before Escape shows that passing over a picture does not choose
        // it.
        SendMouse(&chooser, QEvent::MouseMove, CellCentre(2), Qt::NoButton, Qt::NoButton);
        QTest::keyClick(&chooser, Qt::Key_Escape);
    }));
    EXPECT_EQ(StoredIndex(), "4");
    EXPECT_TRUE(TextFrame()->BackgroundPath().ends_with("ChatBackBmp/4.bmp"));
    EXPECT_GT(DeepPixelsOfFour(), 500);

    // The point lies left of and below the 280 by 220 panel, so it hits no cell; the chooser takes
    // that as no background and stores -1.
    ASSERT_TRUE(ChooseWith([](CDialogBackGround& chooser) { ClickAt(chooser, QPoint(-40, 300)); }));
    EXPECT_EQ(StoredIndex(), "-1");
    EXPECT_FALSE(TextFrame()->HasBackground());
    EXPECT_EQ(DeepPixelsOfFour(), 0);
}

} // namespace
