/*
 * Tests the contact area of the main window: three section headers that open one section at a
 * time, the pixel positions of its parts at several sizes, the bottom buttons, and pictures
 * written on request. Tests that need real contacts give the scripted server the list file written
 * in SetUp and log in through the login panel. The others run the step after a login directly,
 * which is enough to create the panels, or start before the login to check what is still hidden or
 * absent.
 */
#include "BitmapRgnButton.h"
#include "ClusterListPanel.h"
#include "ColorTip.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "HoverLabel.h"
#include "LoginTestSupport.h"
#include "MainHeadPanel.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "PanelTestSupport.h"
#include "PresenceController.h"
#include "RecentContactsPanel.h"
#include "RoundTabButton.h"
#include "TreeCtrlEx.h"
#include "UserCardController.h"
#include "UserCardDlg.h"

#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

using namespace shelltest;

namespace {

// SignInToServer waits for contact 20003 from this list, so removing or renumbering it makes that
// wait fail.
const char kLists[] = R"({
  "groups": ["同事", "客户"],
  "contacts": [
    {"uid": 20001, "nick": "小红", "group": "同事"},
    {"uid": 20002, "nick": "老王", "group": "同事"},
    {"uid": 20003, "nick": "布料张", "group": "客户"}
  ],
  "black": [],
  "info": {"20001": {"nick": "小红", "status": "13"}}
})";

// The scripted server speaks bytes as Latin-1 characters: each GBK byte of a text becomes one escaped character.
QByteArray ListsForServer()
{
    QByteArray out;
    for (const char byte : QByteArray(QStringToGbk(QString::fromUtf8(kLists)).c_str())) {
        // Where char is signed, D0 would be negative, compare below 0x80 and pass unescaped; the
        // cast prevents that. From 0x80 up the number has two hex digits, so the escape gets the
        // four it needs.
        const auto value = static_cast<unsigned char>(byte);
        out += value < 0x80 ? QByteArray(1, byte) : QByteArray("\\u00") + QByteArray::number(value, 16);
    }
    return out;
}

class MainDlgSectionsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        // The scripted server reads the lists when it starts.
        QFile file(m_home.file("lists.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file object closes when SetUp returns, which flushes the text before a test body
        // starts the server.
        file.write(ListsForServer());
    }

    // Takes the window past the login without a server: the uid is set first, then the step that
    // follows a successful login runs and creates the section panels.
    CMainDlg& SignedIn()
    {
        CMainDlg& main = MakeWindow();
        g_dwLoginUid = 10001;
        main.OnLoginSuccess();
        return main;
    }

    // Logs in to the scripted server through the login panel and waits for the tree.
    CMainDlg& SignInToServer(vortest::Fixture& server)
    {
        // The checks here are EXPECT because ASSERT needs a function returning void, and this one
        // returns a reference. A failed start is reported and the test runs on.
        EXPECT_TRUE(server.started());
        CMainDlg& main = MakeWindow();
        LoginThroughPanel(main, server.port());
        EXPECT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1 && main.FindContact(20003) != nullptr; }));
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        return main;
    }

    static void Click(CRoundTabButton* tab)
    {
        ASSERT_NE(tab, nullptr);
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    }

    // QRect::bottom() is the last row inside, one less than top plus height. A header at 101 with
    // height 20 gives 121, the first row beneath it.
    static int Bottom(const QWidget* w) { return w->geometry().bottom() + 1; }
};

} // namespace

TEST_F(MainDlgSectionsTest, EachHeaderOpensItsSectionAndStacksTheOthers)
{
    QString listsPath = m_home.file("lists.json");
    vortest::Fixture server("main_server.py", {"--lists", listsPath});
    CMainDlg& main = SignInToServer(server);
    CRoundTabButton* circle = main.ContactsArea().SectionTab(0);
    CRoundTabButton* groups = main.ContactsArea().SectionTab(1);
    CRoundTabButton* recent = main.ContactsArea().SectionTab(2);
    ASSERT_TRUE(circle && groups && recent);
    EXPECT_EQ(circle->Caption(), QStringLiteral("我的圈子"));
    EXPECT_EQ(groups->Caption(), QStringLiteral("服装行业群"));
    EXPECT_EQ(recent->Caption(), QStringLiteral("最近联系人"));
    ASSERT_NE(main.ContactsArea().GroupListPanel(), nullptr);
    ASSERT_NE(main.ContactsArea().RecentContactsPanel(), nullptr);

    // "我的圈子" is open: the tree, the other two headers below it.
    EXPECT_EQ(main.ContactsArea().OpenSection(), 0);
    EXPECT_TRUE(main.Tree()->isVisible());
    // A header is 20 pixels high and followed by one free row, hence the step of 21 from +1 to
    // +22. In a 262 by 600 window Bottom of the tree is 498, so the headers start at 499 and 520.
    EXPECT_EQ(groups->y(), Bottom(main.Tree()) + 1);
    EXPECT_EQ(recent->y(), Bottom(main.Tree()) + 22);
    EXPECT_EQ(circle->GetState(), 1);
    EXPECT_EQ(groups->GetState(), 2);

    Click(groups);
    EXPECT_EQ(main.ContactsArea().OpenSection(), 1);
    EXPECT_FALSE(main.Tree()->isVisible());
    EXPECT_TRUE(main.ContactsArea().GroupListPanel()->isVisible());
    EXPECT_FALSE(main.ContactsArea().RecentContactsPanel()->isVisible());
    EXPECT_EQ(groups->y(), Bottom(circle) + 1);
    // The hidden tree keeps its geometry, so its bottom still marks the end of the list area and
    // places the header below the group panel.
    EXPECT_EQ(recent->y(), Bottom(main.Tree()) + 22);
    EXPECT_EQ(groups->GetState(), 1);
    EXPECT_EQ(circle->GetState(), 2);

    Click(recent);
    EXPECT_EQ(main.ContactsArea().OpenSection(), 2);
    EXPECT_FALSE(main.ContactsArea().GroupListPanel()->isVisible());
    EXPECT_TRUE(main.ContactsArea().RecentContactsPanel()->isVisible());
    // Both other headers sit under "我的圈子", 21 pixels apart.
    EXPECT_EQ(groups->y(), Bottom(circle) + 1);
    EXPECT_EQ(recent->y(), Bottom(circle) + 22);
    EXPECT_EQ(recent->height(), 20);

    // The open header's click changes nothing.
    Click(recent);
    EXPECT_EQ(main.ContactsArea().OpenSection(), 2);
    EXPECT_TRUE(main.ContactsArea().RecentContactsPanel()->isVisible());

    Click(circle);
    EXPECT_EQ(main.ContactsArea().OpenSection(), 0);
    EXPECT_TRUE(main.Tree()->isVisible());
    EXPECT_FALSE(main.ContactsArea().RecentContactsPanel()->isVisible());
    EXPECT_EQ(groups->y(), Bottom(main.Tree()) + 1);
    EXPECT_EQ(recent->y(), Bottom(main.Tree()) + 22);
}

TEST_F(MainDlgSectionsTest, BeforeTheLoginASectionShowsNothingButHidesTheTree)
{
    CMainDlg& main = MakeWindow();
    EXPECT_EQ(main.ContactsArea().GroupListPanel(), nullptr);
    // Shown explicitly, so that the check after the click proves the hiding and not a tree that
    // was never visible.
    main.Tree()->show();
    // The section number changes although its panel does not exist yet, so an open section does
    // not imply a panel; the pointer needs its own null check.
    main.ContactsArea().OnSectionTabClick(1, 2);
    EXPECT_EQ(main.ContactsArea().OpenSection(), 1);
    EXPECT_FALSE(main.Tree()->isVisible());
    EXPECT_EQ(main.ContactsArea().GroupListPanel(), nullptr);
    // A value that is no header and no section changes nothing.
    main.ContactsArea().OnSectionTabClick(7, 2);
    EXPECT_EQ(main.ContactsArea().OpenSection(), 1);
}

TEST_F(MainDlgSectionsTest, TheLayoutAtThreeSizes)
{
    // Size changes pass straight into the rectangles. From 262x600 to 400x700 the tree grows by
    // 138 and 100, from 219x376 to 357x476. The menu button stays 5 pixels from the right edge,
    // the home button 5 from the left and the bottom. With the conference button the row's step
    // shrinks from 54 to 39, giving 213, 252 and 291.
    struct Case {
        const char* what;
        QSize size;
        int menuExtras;
        QRect head, header0, tree, groupPanel, recentPanel;
        QRect find, notice, meeting, menu, home;
    };
    // The client area starts below the 28-pixel caption band; the tree's top row is 98.
    const Case cases[] = {
        {"as opened", QSize(262, 600), 0, QRect(2, 28, 258, 66), QRect(38, 101, 220, 20), QRect(39, 122, 219, 376),
         QRect(36, 143, 222, 376), QRect(46, 164, 212, 375), QRect(124, 545, 24, 22), QRect(178, 545, 24, 22), QRect(),
         QRect(225, 573, 32, 22), QRect(5, 555, 40, 40)},
        {"wider and taller", QSize(400, 700), 0, QRect(2, 28, 396, 66), QRect(38, 101, 358, 20), QRect(39, 122, 357, 476),
         QRect(36, 143, 360, 476), QRect(46, 164, 350, 475), QRect(262, 645, 24, 22), QRect(316, 645, 24, 22), QRect(),
         QRect(363, 673, 32, 22), QRect(5, 655, 40, 40)},
        {"with the conference button", QSize(330, 650), 1, QRect(2, 28, 326, 66), QRect(38, 101, 288, 20),
         QRect(39, 122, 287, 426), QRect(36, 143, 290, 426), QRect(46, 164, 280, 425), QRect(213, 595, 24, 22),
         QRect(252, 595, 24, 22), QRect(291, 595, 24, 22), QRect(293, 623, 32, 22), QRect(5, 605, 40, 40)},
    };
    CMainDlg& main = SignedIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_ClientSettings.bMenuExtras = c.menuExtras;
        main.resize(c.size);
        main.LayoutPanels();
        EXPECT_EQ(main.ContactsArea().HeadPanel()->geometry(), c.head);
        EXPECT_EQ(main.ContactsArea().SectionTab(0)->geometry(), c.header0);
        EXPECT_EQ(main.Tree()->geometry(), c.tree);
        EXPECT_EQ(main.ContactsArea().GroupListPanel()->geometry(), c.groupPanel);
        EXPECT_EQ(main.ContactsArea().RecentContactsPanel()->geometry(), c.recentPanel);
        EXPECT_EQ(main.ContactsArea().BottomButton(1206)->geometry(), c.find);
        EXPECT_EQ(main.ContactsArea().BottomButton(1231)->geometry(), c.notice);
        EXPECT_EQ(main.ContactsArea().BottomButton(1232)->isVisible(), c.menuExtras == 1);
        if (c.menuExtras) {
            EXPECT_EQ(main.ContactsArea().BottomButton(1232)->geometry(), c.meeting);
        }
        EXPECT_EQ(main.ContactsArea().BottomButton(1234)->geometry(), c.menu);
        EXPECT_EQ(main.ContactsArea().BottomButton(1972)->geometry(), c.home);
    }
}

TEST_F(MainDlgSectionsTest, TheGroupSectionsLinksShowTheirWholeTextAtTheDefaultAndTheSmallestWindowSize)
{
    CMainDlg& main = SignedIn();
    main.show();
    Click(main.ContactsArea().SectionTab(1));
    CClusterListPanel* panel = main.ContactsArea().GroupListPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    // Both sizes are read before the first resize, so the first entry is the size the window
    // opened with.
    const QSize sizes[] = {main.size(), main.minimumSize()};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        main.resize(size);
        QCoreApplication::processEvents();
        EXPECT_TRUE(main.rect().contains(panel->geometry()));
        // A default QRect is null and intersects nothing, so the first link passes and the second
        // is compared with the first.
        QRect previous;
        for (const char* name : {"findClusterLink", "createClusterLink"}) {
            SCOPED_TRACE(name);
            // The links are found by object name, so renaming them in the panel breaks this
            // lookup.
            auto* link = panel->findChild<CHoverLabel*>(QLatin1String(name));
            ASSERT_NE(link, nullptr);
            EXPECT_TRUE(link->isVisible());
            const QFontMetrics metrics(link->font());
            EXPECT_GE(link->width(), link->sizeHint().width());
            EXPECT_GE(link->height(), link->sizeHint().height());
            // The label draws its text 4 pixels in and its underline below the centred text.
            EXPECT_GE(link->width(), metrics.horizontalAdvance(link->text()) + 4);
            // The larger of font height and size hint counts, plus 4 rows for the underline: a
            // font 15 high with a hint of 17 asks for 21.
            EXPECT_GE(link->height(), std::max(metrics.height(), link->sizeHint().height()) + 4);
            EXPECT_TRUE(panel->rect().contains(link->geometry()));
            EXPECT_LE(panel->Tree()->geometry().bottom(), link->geometry().top()) << "below the tree";
            EXPECT_FALSE(link->geometry().intersects(previous));
            previous = link->geometry();
        }
    }
}

TEST_F(MainDlgSectionsTest, TheLayoutKeepsTheUsersQuickSearchChoice)
{
    CMainDlg& main = SignedIn();
    g_Settings.bShowQuickSearch = 1;
    main.LayoutPanels();
    EXPECT_EQ(main.QuickSearchShown(), 0);
    EXPECT_EQ(g_Settings.bShowQuickSearch, 1) << "the layout hides the strip without touching the choice";
}

TEST_F(MainDlgSectionsTest, TheBottomButtonsCarryTheirTipsAndShowWithThePanels)
{
    CMainDlg& main = MakeWindow();
    // The buttons exist before the login and are merely hidden, so BottomButton can be used at
    // once.
    for (int id : {1972, 1206, 1231, 1232, 1234, 1442})
        EXPECT_FALSE(main.ContactsArea().BottomButton(id)->isVisible()) << id << " before the login";
    g_dwLoginUid = 10001;
    main.OnLoginSuccess();
    for (int id : {1972, 1206, 1231, 1234, 1442})
        EXPECT_TRUE(main.ContactsArea().BottomButton(id)->isVisible()) << id;
    // Left out of the loop above because 1232 depends on bMenuExtras, not on the login alone. Its
    // tip is set even while it is hidden.
    EXPECT_FALSE(main.ContactsArea().BottomButton(1232)->isVisible());
    EXPECT_EQ(main.ContactsArea().BottomButton(1206)->Tooltip()->text(), QStringLiteral("查找/添加好友"));
    EXPECT_EQ(main.ContactsArea().BottomButton(1231)->Tooltip()->text(), QStringLiteral("查看系统通知"));
    EXPECT_EQ(main.ContactsArea().BottomButton(1232)->Tooltip()->text(), QStringLiteral("网络教室"));
    EXPECT_EQ(main.ContactsArea().BottomButton(1234)->Tooltip()->text(), QStringLiteral("系统菜单"));
    EXPECT_EQ(main.ContactsArea().BottomButton(1972)->Tooltip()->text(), QStringLiteral("沃澜"));
    EXPECT_EQ(main.ContactsArea().BottomButton(1442)->Tooltip()->text(), QStringLiteral("拨号呼叫"));
}

// Writes the pictures of the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(MainDlgSectionsTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    QString listsPath = m_home.file("lists.json");
    vortest::Fixture server("main_server.py", {"--lists", listsPath});
    CMainDlg& main = SignInToServer(server);
    // The login reads the user's settings; the texts of the pictures come after it.
    SetRecordText(main.m_ownUser.nick, QStringToGbk(QStringLiteral("陈经理")));
    SetRecordText(main.m_ownUser.status, "online");
    SetRecordText(g_Settings.szSignName, QStringToGbk(QStringLiteral("陈经理")));
    SetRecordText(g_Settings.szSignText, QStringToGbk(QStringLiteral("春季新款面料到货，欢迎来电洽谈")));
    main.Presence().ShowOwnStatus("", "online");
    main.resize(262, 600);
    main.Tree()->expandAll();
    // Queued work, such as a layout after the resize, has to finish before the window is grabbed.
    RunQueued();
    // QPixmap::save creates no folders and returns false when the target folder is missing, which
    // fails the test.
    EXPECT_TRUE(main.grab().save(folder + "/main-window-sections.png"));

    QTest::mouseClick(main.ContactsArea().HeadPanel()->CardLink(), Qt::LeftButton);
    ASSERT_NE(main.UserCards().Card(), nullptr);
    RunQueued();
    EXPECT_TRUE(main.UserCards().Card()->grab().save(folder + "/user-card.png"));
}
