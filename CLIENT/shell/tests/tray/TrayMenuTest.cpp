// The tray icon's clicks on the test's clock, the tray menu and its commands, the tray tip, and the screen
// capture keys.

#include "BitmapRgnButton.h"
#include "ContactsArea.h"
#include "GbkText.h"
#include "GlobalHotKeys.h"
#include "MainTimers.h"
#include "MainTrayIcon.h"
#include "MainWindowTestSupport.h"
#include "MenuXP.h"
#include "NoticeController.h"
#include "PanelTestSupport.h"
#include "TrayController.h"
#include "WaitingQueue.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <map>

using namespace shelltest;

namespace {

// Sends the main window the same notify messages a tray icon would and looks at what comes of
// them: a menu, an opened waiting item or nothing. Time passes only when a test advances the fake
// timers, which is how a single click is told from the start of a double click. The menu tests
// read entries and pictures from the menu object itself, while the exit test clicks an entry at
// its place. The tip and the capture keys are checked on the same window, and one test outside the
// fixture uses a real tray icon without a display.
class TrayMenuTest : public MainWindowTest {
protected:
    // The base fixture has to be ready before the window is made. The flag then puts the window in
    // the state it has once the contacts have arrived.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        MakeWindow();
        g_bContactsLoaded = 1;
    }

    // An open menu is closed and the queued events are run while the window still exists; only
    // then does the base fixture take its things down.
    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        RunQueued();
        MainWindowTest::TearDown();
    }

    // SendMessage returns after the window has handled the message, so a test can check the result
    // on the next line.
    void Tray(LPARAM mouseMessage) { SendMessage(dlg().GetSafeHwnd(), WM_TRAY_NOTIFY, TRAY_ICON_ID, mouseMessage); }

    // The tray menus made so far and not yet closed.
    int OpenTrayMenus() const
    {
        // Closed menus may still be children of the window until their deletion is delivered, so
        // only the visible ones are counted.
        int open = 0;
        for (const auto* menu : m_dlg->findChildren<CMenuXP*>(QStringLiteral("trayMenu")))
            open += menu->isVisible() ? 1 : 0;
        return open;
    }

    // The queue takes ownership of the item. The uid 8 is the key by which a test later finds the
    // opened notice.
    void QueueNotice()
    {
        auto item = std::make_unique<WaitingItem>();
        item->kind = WAITING_KIND_ADS;
        item->uid = 8;
        SetRecordText(item->text, "ADS -content 'new fabrics'\n");
        dlg().Waiting().Queue(std::move(item));
    }

    // The wait before a single click counts: the system's double click time plus 50 ms, so 450 ms
    // where that time is 400.
    UINT Slack() const { return static_cast<UINT>(QApplication::doubleClickInterval() + 50); }
};

} // namespace

TEST_F(TrayMenuTest, ASingleClickOpensTheMenuOnceTheDoubleClickTimeIsOver)
{
    Tray(WM_LBUTTONUP);
    timers.Advance(Slack() - 1);
    EXPECT_EQ(OpenTrayMenus(), 0) << "a double click may still come";
    // A second release while the click waits starts nothing new.
    Tray(WM_LBUTTONUP);
    timers.Advance(1);
    EXPECT_EQ(OpenTrayMenus(), 1);
    // Three more full waits would bring out a second menu if the second release had started a wait
    // of its own or the timer repeated.
    timers.Advance(Slack() * 3);
    EXPECT_EQ(OpenTrayMenus(), 1) << "the menu came once";
}

TEST_F(TrayMenuTest, ADoubleClickOpensTheNextWaitingItemAndNeverTheMenu)
{
    QueueNotice();
    QueueNotice();
    // A double click arrives as a release followed by the double click message. The second message
    // must both open an item and call off the wait the first one began.
    Tray(WM_LBUTTONUP);
    Tray(WM_LBUTTONDBLCLK);
    // Two items were queued and one is left, so the double click took exactly one.
    EXPECT_EQ(dlg().Waiting().Items().size(), 1u);
    EXPECT_NE(dlg().Notices().FindAddFriendNotice(8), nullptr);
    timers.Advance(Slack() * 2);
    EXPECT_EQ(OpenTrayMenus(), 0);
    EXPECT_EQ(dlg().Waiting().Items().size(), 1u) << "the first click was no single click of its own";

    // With an item waiting the right button opens it instead of the menu; then the menu comes.
    Tray(WM_RBUTTONUP);
    EXPECT_TRUE(dlg().Waiting().Items().empty());
    EXPECT_EQ(OpenTrayMenus(), 0);
    // The queue is empty by now, so the same button falls through to the menu.
    Tray(WM_RBUTTONUP);
    EXPECT_EQ(OpenTrayMenus(), 1);
}

TEST_F(TrayMenuTest, TheMenuOffersTheMainCommandsAndTheConferenceOnesOnlyWithTheExtras)
{
    const struct {
        int extras;
        std::vector<QString> entries;
    } cases[] = {
        {0,
         {"消息管理器", "-", "个人名片", "修改详细资料", "修改我的LOGO", "-", "系统参数", "-", "注销用户", "退出"}},
        {1,
         {"网络视频会议", "音视频调节", "-", "消息管理器", "发起多人讨论组", "-", "个人名片", "修改详细资料",
          "修改我的LOGO", "-", "系统参数", "-", "注销用户", "退出"}},
    };
    for (const auto& c : cases) {
        // Set before the click because the entries depend on the flag at the time the menu is
        // opened.
        g_ClientSettings.bMenuExtras = c.extras;
        Tray(WM_RBUTTONUP);
        CMenuXP* menu = dlg().TrayControl().Menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(MenuEntries(*menu), c.entries) << c.extras;
        menu->close();
        // Lets the closed menu's queued events run before the next round asks for the current menu
        // again.
        RunQueued();
    }
}

TEST_F(TrayMenuTest, EveryCommandOfTheTrayAndMainMenusCarriesItsIcon)
{
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    g_ClientSettings.bMenuExtras = 1;
    // The entries the two menus share, each with its own picture.
    const std::vector<QString> shared = {"音视频调节", "消息管理器", "发起多人讨论组", "个人名片", "修改详细资料",
                                         "修改我的LOGO", "系统参数", "注销用户", "退出"};
    // Maps each entry's text to its picture. Entries without a picture are left out, so a missing
    // icon shows as a count of 0, and the pictures become QImages because those compare by
    // content.
    const auto icons = [&](const CMenuXP& menu) {
        std::map<QString, QImage> found;
        for (const QAction* action : menu.actions()) {
            const CMenuXPItem* item = menu.ItemOf(action);
            if (!action->isSeparator() && item != nullptr && !item->m_hIcon.isNull())
                found[action->text()] = item->m_hIcon.toImage();
        }
        return found;
    };
    Tray(WM_RBUTTONUP);
    ASSERT_NE(dlg().TrayControl().Menu(), nullptr);
    // The pictures are copied out before the menu is closed, so the comparison below doesn't
    // depend on the menu still being there.
    const std::map<QString, QImage> tray = icons(*dlg().TrayControl().Menu());
    dlg().TrayControl().Menu()->close();
    RunQueued();
    EXPECT_EQ(tray.count(QStringLiteral("网络视频会议")), 1u);

    dlg().ShowMainPanels(true);
    dlg().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg()));
    // The window was laid out before its pictures came: the button gets the size its pictures give it.
    CBitmapRgnButton* button = dlg().ContactsArea().BottomButton(1234);
    if (button->size().isEmpty())
        button->resize(24, 24);
    QTest::mouseClick(button, Qt::LeftButton);
    auto* mainMenu = qobject_cast<CMenuXP*>(QApplication::activePopupWidget());
    ASSERT_NE(mainMenu, nullptr);
    const std::map<QString, QImage> main = icons(*mainMenu);
    mainMenu->close();
    for (const QString& entry : shared) {
        SCOPED_TRACE(entry.toStdString());
        ASSERT_EQ(tray.count(entry), 1u);
        ASSERT_EQ(main.count(entry), 1u);
        EXPECT_EQ(tray.at(entry), main.at(entry));
        EXPECT_EQ(tray.at(entry).size(), QSize(16, 16));
    }
    // No two commands look alike.
    for (std::size_t i = 0; i < shared.size(); ++i) {
        for (std::size_t j = i + 1; j < shared.size(); ++j)
            EXPECT_NE(tray.at(shared[i]), tray.at(shared[j])) << shared[i].toStdString() << " " << shared[j].toStdString();
    }
    // This caption is put together at run time from a GBK word, so the key is built the same way.
    // It differs from the tray's caption, which is why the entry isn't in the shared list.
    EXPECT_EQ(main.count(QStringLiteral("网络%1").arg(GbkToQString(RecordText(MeetingRoomWord)))), 1u);
}

TEST_F(TrayMenuTest, ExitFromTheTrayMenuEndsTheProgram)
{
    Tray(WM_RBUTTONUP);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* exit = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("退出"))
            exit = action;
    }
    ASSERT_NE(exit, nullptr);
    // The click goes to the middle of the entry's rectangle, so it takes the menu's own mouse
    // handling and not a direct trigger of the action.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
    RunQueued();
    EXPECT_EQ(g_bQuitting, 1);
}

TEST_F(TrayMenuTest, TheTipIsTheTitleAndNickCutToTheTraysSize)
{
    // The limit counts GBK bytes, not characters, so the tip is converted back before it is
    // measured. Eighty letters are more than the 63 bytes allowed, whatever the prefix.
    const std::string longNick(80, 'n');
    SetRecordText(dlg().m_ownUser.nick, longNick.c_str());
    const QByteArray tip = QStringToGbk(dlg().TrayControl().TipText()).c_str();
    EXPECT_EQ(tip.size(), 63);
    EXPECT_TRUE(tip.startsWith(QByteArray(g_ClientSettings.szTrayTipPrefix)));

    // A two-byte character across the limit is left out whole.
    SetRecordText(dlg().m_ownUser.nick, (std::string(63 - std::strlen(g_ClientSettings.szTrayTipPrefix) - 1, 'n') +
                                         Utf8ToGbk("布")).c_str());
    EXPECT_EQ(QStringToGbk(dlg().TrayControl().TipText()).size(), 62u);
}

TEST_F(TrayMenuTest, CaptureKeysComeWithTheShowKeysAndOnceASecondWhateverTheOption)
{
    // With the option off the show keys must not be registered, yet the same timer still registers
    // the capture keys.
    g_Settings.bHotKey = 0;
    dlg().SetTimer(TIMER_HOT_KEYS, TIMER_HOT_KEYS_DELAY);
    timers.Advance(TIMER_HOT_KEYS_DELAY);
    EXPECT_FALSE(Contains(log, "hot keys register"));
    EXPECT_EQ(tray.captureRegistrations, 1);
    dlg().SetTimer(TIMER_PEER_LINKS, TIMER_PEER_LINKS_PERIOD);
    timers.Advance(TIMER_PEER_LINKS_PERIOD * 2);
    // One registration from the first timer and one from each of the two periods of the second
    // make 3.
    EXPECT_EQ(tray.captureRegistrations, 3);
    // The capture keys reach the window; nothing waits or opens for them.
    PostMessage(dlg().GetSafeHwnd(), WM_HOTKEY, HOTKEY_CAPTURE_SECOND, 0);
    RunQueued();
    EXPECT_TRUE(dlg().m_msgWindows.empty());
}

namespace {

// A Qt message handler is a plain function without a context pointer, so the lines it catches have
// to go into a global.
QStringList g_loggedLines;

void KeepLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_loggedLines.push_back(text);
}

} // namespace

TEST(DesktopTrayCaptureKeysTest, WithoutAnX11DisplayTheKeysAreReportedUnavailableOnce)
{
    // The test means something only where global keys can't be had, so it stops at once if they
    // are available.
    ASSERT_FALSE(CGlobalHotKeys::Available()) << "the tests run offscreen";
    QWidget owner;
    CMainTrayIcon tray(&owner, 0);
    g_loggedLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepLine);
    tray.RegisterCaptureKeys();
    tray.RegisterCaptureKeys();
    // The former handler is back before the check, so a failure message isn't swallowed by
    // KeepLine.
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_loggedLines.filter(QStringLiteral("capture keys are unavailable")).size(), 1);
}

// Writes the picture of the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(TrayMenuTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    g_ClientSettings.bMenuExtras = 1;
    Tray(WM_RBUTTONUP);
    CMenuXP* menu = dlg().TrayControl().Menu();
    ASSERT_NE(menu, nullptr);
    RunQueued();
    EXPECT_TRUE(menu->grab().save(folder + "/tray-menu.png"));
}
