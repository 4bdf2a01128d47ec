// The notification popup on the test's clock: where it rises, how long it stays, that it never takes the
// focus, what it paints and what a click does.

#include "ChatDlg.h"
#include "MainWindowTestSupport.h"
#include "NotifyPopup.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

using namespace shelltest;

namespace {

// Runs the notification popup against a fake timer source that the tests advance by hand, so the
// slide and the stay can be checked to the millisecond without waiting. Show starts the slide from
// below the work area, the end of the slide starts the stay, and the end of the stay hides the
// popup. The callback given to the popup collects the content of each click it reports. The last
// test uses the main window's own popup instead and follows a click through to the chat window it
// opens.
QRect WorkArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The text is the same for every user, so the uid in the last field is what tells two
// announcements apart and what a click must hand back.
PopupContent Online(std::uint32_t uid)
{
    return {POPUP_KIND_CONTACT_ONLINE, QStringLiteral("上线提示"), QStringLiteral("\n用户 ann 刚刚登录。\n"), {}, uid};
}

class NotifyPopupTest : public ::testing::Test {
protected:
    // Declared ahead of the popup because members are built in order and destroyed in reverse: the
    // timer source and the click list are there before the popup and outlive it.
    CFakeTimerSource clock;
    std::vector<PopupContent> clicks;
    CNotifyPopup popup{[this](const PopupContent& content) { clicks.push_back(content); }};
};

TEST_F(NotifyPopupTest, RisesAtTheBottomRightStaysEightSecondsAndNeverTakesTheFocus)
{
    // A real field gets the focus first, and the test goes on only once its window is active;
    // without that the focus check at the end would prove nothing.
    QLineEdit typing;
    typing.show();
    typing.activateWindow();
    typing.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&typing));

    popup.Show(Online(20001), true);
    const QRect area = WorkArea();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_TRUE(popup.Sliding());
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. In an area of 800 by
    // 600 at the origin the popup starts at x 799 + 1 - 170 = 630 and y 600, the first row below
    // the area.
    EXPECT_EQ(popup.geometry(), QRect(area.right() + 1 - 170, area.bottom() + 1, 170, 120)) << "starts below the area";
    // The popup climbs 8 pixels every 25 ms: 14 steps make 112, and the fifteenth reaches the full
    // height of 120 and turns sliding into staying.
    clock.Advance(25 * 14);
    EXPECT_TRUE(popup.Sliding());
    EXPECT_EQ(popup.y(), area.bottom() + 1 - 112);
    clock.Advance(25);
    EXPECT_FALSE(popup.Sliding());
    EXPECT_TRUE(popup.Staying());
    EXPECT_EQ(popup.geometry(), QRect(area.right() + 1 - 170, area.bottom() + 1 - 120, 170, 120));

    // One millisecond short of the eight seconds, which count from the end of the slide and not
    // from Show.
    clock.Advance(7999);
    EXPECT_TRUE(popup.isVisible());
    clock.Advance(1);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(popup.Staying());
    EXPECT_EQ(clock.ActiveTimers(), 0u);
    EXPECT_FALSE(popup.isActiveWindow());
    EXPECT_TRUE(typing.hasFocus()) << "the window the user types in keeps the focus";
}

TEST_F(NotifyPopupTest, ANewAnnouncementReplacesTheCurrentOneAndSlidesInAgain)
{
    popup.Show(Online(20001), false);
    // The slide takes 375 ms, so this is 3 seconds into the first stay with 5 left. A stay timer
    // surviving Hide would close the second popup within the longer advance further down.
    clock.Advance(25 * 15 + 3000);
    ASSERT_TRUE(popup.Staying());
    popup.Hide();
    popup.Show({POPUP_KIND_SYSTEM_NOTICE, QStringLiteral("系统通知"), QStringLiteral("second"), {}, 0}, false);
    EXPECT_EQ(popup.Content().text, QStringLiteral("second"));
    EXPECT_EQ(popup.Offset(), 0);
    EXPECT_TRUE(popup.Sliding());
    EXPECT_FALSE(popup.Staying()) << "the first one's stay ended with it";
    clock.Advance(25 * 15 + 7999);
    EXPECT_TRUE(popup.isVisible()) << "the second stays its own eight seconds";
    clock.Advance(1);
    EXPECT_FALSE(popup.isVisible());
}

TEST_F(NotifyPopupTest, AClickWhileSlidingHandsOverTheContentAndHides)
{
    popup.Show(Online(20001), false);
    // Four steps of 25 ms, so the popup is only 32 pixels up. The click position is relative to
    // the popup, not to the screen.
    clock.Advance(100);
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(80, 60));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].kind, POPUP_KIND_CONTACT_ONLINE);
    EXPECT_EQ(clicks[0].user, 20001u);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(clock.ActiveTimers(), 0u);
    QTest::mouseClick(&popup, Qt::RightButton, {}, QPoint(80, 60));
    EXPECT_EQ(clicks.size(), 1u) << "only the left button acts";
}

TEST_F(NotifyPopupTest, PaintsTheGradientTitleAndBody)
{
    popup.Show({POPUP_KIND_NETWORK, QStringLiteral("系统提示"), QStringLiteral("\n网络故障, 稍后将重新连接。\n"), {}, 0},
               false);
    const QImage image = popup.grab().toImage();
    ASSERT_EQ(image.size(), QSize(170, 120));
    // Row 115 lies below the rows searched for body text, so it shows the bare gradient.
    EXPECT_EQ(image.pixelColor(0, 115), QColor(248, 255, 254)) << "the gradient starts at the left";
    const QColor right = image.pixelColor(169, 115);
    EXPECT_LT(std::abs(right.red() - 111), 4);
    EXPECT_EQ(right.green(), 255);
    // Smoothed glyph edges have mixed colours, so a single pixel of the pure colour in the area of
    // the title or body is enough to count as painted.
    bool blueTitle = false;
    bool blackBody = false;
    for (int y = 12; y < 44; ++y)
        for (int x = 40; x < 170; ++x)
            blueTitle = blueTitle || image.pixelColor(x, y) == QColor(0, 0, 255);
    for (int y = 50; y < 112; ++y)
        for (int x = 16; x < 162; ++x)
            blackBody = blackBody || image.pixelColor(x, y) == QColor(0, 0, 0);
    EXPECT_TRUE(blueTitle);
    EXPECT_TRUE(blackBody);
}

class MainWindowPopupTest : public MainWindowTest {};

TEST_F(MainWindowPopupTest, AClickOnAnOnlinePopupOpensThatUsersChat)
{
    MainDlgServices services;
    services.tray = &tray;
    services.peers = &peers;
    services.groups = &groups;
    services.updater = &updater;
    services.idle = &idle;
    auto main = std::make_unique<CMainDlg>(nullptr, services);
    ASSERT_TRUE(main->Create());
    g_dwLoginUid = 10001;
    // Only 20001 is put into the contact list; 20002, used further down, stays unknown, and that
    // alone makes its click open nothing.
    AddOnlineContact(*main, 20001, "ann");

    main->Popup().Hide();
    main->Popup().Show(Online(20001), false);
    // Popup() is reached through its interface. The cast to a QObject reference throws if the
    // object is none, and qobject_cast gives null if it is some other class.
    auto* shown = qobject_cast<CNotifyPopup*>(&dynamic_cast<QObject&>(main->Popup()));
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->isVisible());
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(60, 70));
    EXPECT_FALSE(shown->isVisible());
    CChatDlg* chat = main->FindChatWindow(20001);
    ASSERT_NE(chat, nullptr);

    main->Popup().Show(Online(20002), false);
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(60, 70));
    EXPECT_EQ(main->FindChatWindow(20002), nullptr) << "a user in no list opens nothing";
    chat->close();
    main.reset();
    // Objects handed to deleteLater are freed only when their event is delivered, and no event
    // loop runs here, so those events are flushed by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
