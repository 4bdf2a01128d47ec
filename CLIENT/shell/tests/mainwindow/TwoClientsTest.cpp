// Two users on the scripted server, each driving the program only through its windows: this test program
// is alice, who double-clicks bob in her tree and sends him a text; a second copy of it, started with the
// server's port in its environment, is bob, who finds the text behind his blinking tray icon, then a
// refusal and a system notice, and opens them all the same way. Bob ends with his own test result.

#include "AddFriendNoticeDlg.h"
#include "BitmapRgnButton.h"
#include "ChatDlg.h"
#include "ChatHistoryClicks.h"
#include "ChatRichEd.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ChatVideoPage.h"
#include "ContactListController.h"
#include "ContactTreeCtrl.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainTrayIcon.h"
#include "MainWindowTestSupport.h"
#include "MenuXP.h"
#include "NoticeController.h"
#include "SecondUser.h"
#include "SystemNoticeDlg.h"
#include "WaitingQueue.h"
#include "TreeMenuController.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QSystemTrayIcon>
#include <QTest>

using namespace shelltest;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr char kPortVariable[] = "VOR_TWO_CLIENTS_PORT";
const QString kText = QStringLiteral("样品已寄出");

// Each user's own lists.
const char kLists[] = R"({"users": {
  "10001": {"groups": ["Work"], "contacts": [{"uid": 10002, "nick": "bob", "group": "Work"}],
            "info": {"10001": {"nick": "alice"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10002": {"nick": "bob"}}}
}})";

class TwoClientsTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Signs in as uid through the login panel; the lists are in the tree and what the connection held
    // is released when this returns.
    void SignIn(quint16 port, const char* uid)
    {
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), uid);
        ASSERT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1; }, 30000));
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
    }

    void DoubleClick(HTREEITEM item)
    {
        CContactTreeCtrl& tree = *dlg().Tree();
        UserDoubleClick(tree.viewport(), tree.GetItemRect(item, true).center());
    }

    static void Say(const char* line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }

    // The program's own tray icon: a double click on it comes as a press and then the double click.
    void DoubleClickTray()
    {
        auto* icon = dlg().findChild<QSystemTrayIcon*>();
        ASSERT_NE(icon, nullptr);
        emit icon->activated(QSystemTrayIcon::Trigger);
        emit icon->activated(QSystemTrayIcon::DoubleClick);
    }

    // Whether the tray's picture changes over two blink periods.
    bool TrayBlinks()
    {
        const auto& icon = dynamic_cast<CMainTrayIcon&>(dlg().Tray());
        timers.Advance(TIMER_WAITING_BLINK_PERIOD);
        const TrayIconKind first = icon.Icon();
        timers.Advance(TIMER_WAITING_BLINK_PERIOD);
        return icon.Icon() != first;
    }
};

} // namespace

TEST_F(TwoClientsTest, ATextAndTwoNoticesTravelFromTheTreeToTheOtherUsersTray)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob(kPortVariable, server.port(), QStringLiteral("TwoClientsTest.BobsSide"));
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();

    // Alice opens her group and double-clicks bob in it.
    MakeWindow();
    SignIn(server.port(), "10001");
    // The group list comes on its own after the contact lists.
    ASSERT_TRUE(WaitFor([&] {
        const UserRecord* group = FindRecordByNick(&dlg().m_listGroups, "Work");
        return group != nullptr && group->treeItem != nullptr;
    }));
    const UserRecord* work = FindRecordByNick(&dlg().m_listGroups, "Work");
    const auto workItem = static_cast<HTREEITEM>(work->treeItem);
    if (!dlg().Tree()->IsItemExpanded(workItem))
        DoubleClick(workItem);
    ASSERT_TRUE(dlg().Tree()->IsItemExpanded(workItem));
    const UserRecord* bobRecord = dlg().FindContact(kBob);
    ASSERT_NE(bobRecord, nullptr);
    DoubleClick(static_cast<HTREEITEM>(bobRecord->treeItem));
    CChatDlg* chat = dlg().FindChatWindow(kBob);
    ASSERT_NE(chat, nullptr);
    // Its side page stands at the right, drawing talks through the main window's media hub.
    ASSERT_NE(chat->SidePage(), nullptr);
    EXPECT_TRUE(chat->SidePage()->isVisible());
    EXPECT_NE(chat->MainWnd()->MediaHost(), nullptr);

    // She types (the input method commits the Chinese text) and sends with Ctrl+Enter, the default send key.
    QInputMethodEvent typed;
    typed.setCommitString(kText);
    QApplication::sendEvent(chat->InputEdit(), &typed);
    QTest::keyClick(chat->InputEdit(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_FALSE(serverLog.WaitLine("RELAY 2 1").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return chat->QueuedCount() == 0; })) << "the server acknowledged it";

    // Once bob read it, the server brings him a refusal of his request and a system notice.
    ASSERT_TRUE(bob.WaitSaid("BOB READ")) << bob.Output();
    serverLog.Control("@u10002 SEND AUT -tid 'aut_res00010002' -src '10001' -dst '10002' -item 'contact' "
                      "-result 'no' -content 'sorry'");
    serverLog.Control("@u10002 SEND BRD -tid 'brd_1' -type 'txt' -content 'maintenance tonight'");
    EXPECT_TRUE(bob.EndedWell()) << bob.Output();
}

TEST_F(TwoClientsTest, BobsSide)
{
    const QByteArray port = qgetenv(kPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the two-client test";
    // The program's own tray icon, the fakes for the rest.
    MainDlgServices services{nullptr, &popup, &peers, &groups, &updater, &idle};
    m_dlg = std::make_unique<CMainDlg>(nullptr, services);
    ASSERT_TRUE(m_dlg->Create());
    SignIn(static_cast<quint16>(port.toUInt()), "10002");
    g_Settings.bAutoPopupMessage = 0;
    Say("BOB READY");

    ASSERT_TRUE(WaitFor([&] { return !dlg().Waiting().Items().empty(); }, 30000));
    EXPECT_TRUE(TrayBlinks());
    DoubleClickTray();
    CChatDlg* chat = dlg().FindChatWindow(kAlice);
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->HistoryEdit()->toPlainText().contains(kText)) << chat->HistoryEdit()->toPlainText().toStdString();
    EXPECT_TRUE(dlg().Waiting().Items().empty());
    EXPECT_FALSE(TrayBlinks());
    Say("BOB READ");

    ASSERT_TRUE(WaitFor([&] { return dlg().Waiting().Items().size() == 2; }, 30000));
    EXPECT_TRUE(TrayBlinks());
    DoubleClickTray();
    DoubleClickTray();
    EXPECT_TRUE(dlg().Waiting().Items().empty());
    EXPECT_TRUE(prompter.Questions().empty());
    CAddFriendNoticeDlg* refusal = dlg().Notices().FindAddFriendNotice(kAlice);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->MessageText(), QStringLiteral("拒绝您的身份验证\n\nsorry"));
    auto* viewer = qobject_cast<CSystemNoticeDlg*>(dlg().m_msgWindows.back().window);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->View()->toPlainText(), QStringLiteral("maintenance tonight"));
    EXPECT_FALSE(TrayBlinks()) << "nothing waits any more";
    EXPECT_EQ(dynamic_cast<CMainTrayIcon&>(dlg().Tray()).Icon(), TrayIconKind::Online);
    if (!HasFailure())
        Say("BOB DONE");
}

namespace {

constexpr char kFriendPortVariable[] = "VOR_FRIEND_REQUEST_PORT";

// Neither user has the other in a list.
const char kStrangerLists[] = R"({"users": {
  "10001": {"groups": ["Work"], "info": {"10001": {"nick": "alice"}, "10002": {"nick": "bob"}}},
  "10002": {"info": {"10002": {"nick": "bob"}}}
}})";

} // namespace

// Alice takes bob, a stranger to her, into her contacts from his menu; the server accepts and tells bob, whose
// program queues the notice and shows it in the popup.
TEST_F(TwoClientsTest, AFriendRequestFromTheMenuReachesTheOtherUser)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kStrangerLists), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob(kFriendPortVariable, server.port(), QStringLiteral("TwoClientsTest.BobIsAddedByAlice"));
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();

    MakeWindow();
    SignIn(server.port(), "10001");
    const UserRecord* stranger = dlg().ContactLists().FindOrAddStranger(kBob);
    ASSERT_NE(stranger, nullptr);
    CContactTreeCtrl& tree = *dlg().Tree();
    const QPoint at = tree.GetItemRect(static_cast<HTREEITEM>(stranger->treeItem), true).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &click);
    CMenuXP* menu = dlg().TreeMenus().ContactTreeMenu();
    ASSERT_NE(menu, nullptr);
    QAction* add = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("加为好友"))
            add = action;
    }
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(add).center());
    ASSERT_FALSE(serverLog.WaitLine("RECV 2 enciphered \"ADD -tid 'add_unk00010002'").isEmpty());
    ASSERT_FALSE(serverLog.WaitLine("RELAY 2 1").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return dlg().FindContact(kBob) != nullptr; }));
    EXPECT_TRUE(bob.EndedWell()) << bob.Output();
}

TEST_F(TwoClientsTest, BobIsAddedByAlice)
{
    const QByteArray port = qgetenv(kFriendPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the friend request test";
    MakeWindow();
    SignIn(static_cast<quint16>(port.toUInt()), "10002");
    Say("BOB READY");
    ASSERT_TRUE(WaitFor([&] { return !popup.shown.empty(); }, 30000));
    EXPECT_EQ(popup.shown.back().text, QStringLiteral("\n用户 10001 已经将您加入到联系人名单。\n"));
    ASSERT_FALSE(dlg().Waiting().Items().empty());
    EXPECT_EQ(dlg().Waiting().Items().front()->kind, WAITING_KIND_ADDED_BY);
    if (!HasFailure())
        Say("BOB DONE");
}

namespace {

constexpr char kTalkPortVariable[] = "VOR_TWO_CLIENTS_TALK_PORT";

QAbstractButton* ButtonWithText(QWidget& window, const QString& text)
{
    for (auto* button : window.findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// Alice asks bob for a video talk with her chat window's button; the server passes the conference-0 controls
// between them; bob's program opens his chat window with the request, he accepts through its link, and when
// alice stops, both windows tell of the end.
TEST_F(TwoClientsTest, AVideoTalkIsAskedAcceptedAndStoppedThroughTheServer)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob(kTalkPortVariable, server.port(), QStringLiteral("TwoClientsTest.BobTakesTheTalk"));
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();

    MakeWindow();
    SignIn(server.port(), "10001");
    UserRecord* bobRecord = dlg().FindContact(kBob);
    ASSERT_NE(bobRecord, nullptr);
    CChatDlg* chat = dlg().OpenChatWindow(bobRecord, nullptr);
    ASSERT_NE(chat, nullptr);
    // The scripted server tells no presence: bob is known to be there.
    ASSERT_NE(chat->m_pPeer, nullptr);
    chat->m_pPeer->presenceClass = kPresenceAvailable;
    QAbstractButton* video = ButtonWithText(*chat, QStringLiteral("视频"));
    ASSERT_NE(video, nullptr);
    QTest::mouseClick(video, Qt::LeftButton);
    ASSERT_EQ(chat->Talk().State().videoRequestSent, 1) << chat->HistoryEdit()->toPlainText().toStdString();
    ASSERT_FALSE(serverLog.WaitLine("TALK 2 1 share videos").isEmpty());

    ASSERT_TRUE(WaitFor([&] { return chat->Talk().State().videoTalk == 1; }, 30000)) << bob.Output();
    EXPECT_TRUE(chat->HistoryEdit()->toPlainText().contains(
        QStringLiteral("对方同意了您的 视频交谈 请求，正准备进行 视频交谈。")));
    QTest::mouseClick(chat->SidePage()->PeerVideoPage()->StopVideoButton(), Qt::LeftButton);
    ASSERT_FALSE(serverLog.WaitLine("TALK 2 1 stopshr videos").isEmpty());
    EXPECT_EQ(chat->Talk().State().videoTalk, 0);
    EXPECT_TRUE(chat->HistoryEdit()->toPlainText().contains(QStringLiteral("您停止了与对方的视频交谈。")));
    EXPECT_TRUE(bob.EndedWell()) << bob.Output();
}

TEST_F(TwoClientsTest, BobTakesTheTalk)
{
    const QByteArray port = qgetenv(kTalkPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the talk test";
    MakeWindow();
    SignIn(static_cast<quint16>(port.toUInt()), "10002");
    Say("BOB READY");

    ASSERT_TRUE(WaitFor([&] {
        CChatDlg* chat = dlg().FindChatWindow(kAlice);
        return chat != nullptr && chat->Talk().State().videoRequestReceived == 1;
    }, 30000));
    CChatDlg* chat = dlg().FindChatWindow(kAlice);
    ClickHistoryText(*chat, QStringLiteral("接收"));
    EXPECT_EQ(chat->Talk().State().videoTalk, 1);
    ASSERT_TRUE(WaitFor([&] { return chat->Talk().State().videoTalk == 0; }, 30000));
    EXPECT_TRUE(chat->HistoryEdit()->toPlainText().contains(QStringLiteral("对方停止了与您进行 视频交谈 。")));
    if (!HasFailure())
        Say("BOB DONE");
}
