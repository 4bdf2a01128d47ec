/*
 * Drives the main window through its messages, mouse clicks, login, shutdown and timers, and
 * checks what comes out. Tests built on MainDlgTest make a window with MakeWindow, trigger a step
 * and then read the fixture's log, where the position of a line stands for the order of the calls.
 * Timers move by timers.Advance, and message boxes are answered ahead of time through the
 * prompter. Much of the state is global, such as g_bQuitting, g_dwLoginUid and g_bContactsLoaded,
 * so it has to be set before the step that depends on it. Two plain tests cover the keyed window
 * list and the named event without a main window.
 */
#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "ChatTalk.h"
#include "ClusterListPanel.h"
#include "ConnectionKeeper.h"
#include "DetailsController.h"
#include "KeyedPtrList.h"
#include "LoginDlg.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MeetingController.h"
#include "NamedEvent.h"
#include "NoticeController.h"
#include "PeerEventController.h"
#include "VirtualConn.h"

#include <QCloseEvent>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

using namespace shelltest;

namespace {

// A window of another subsystem kept in one of the main window's lists: writes its close into the log,
// with the number of contacts the main window still held at that moment.
class ListedWindow : public QWidget {
public:
    // The log is held by reference and must outlive the window.
    ListedWindow(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        const CMainDlg* main = MainWindow();
        // Without a main window the count is written as 0. The shutdown test keeps one contact in
        // the list, so "contacts 1" shows that the window closed before the contacts were
        // released, and "contacts 0" would mean the reverse.
        m_log.push_back("close " + m_name + " contacts " + std::to_string(main ? main->m_listContacts.size() : 0));
        QWidget::closeEvent(event);
    }

private:
    Log& m_log;
    std::string m_name;
};

// Returned as an owning pointer because the main window's contact list takes the record over.
// Nothing but the uid is filled in.
std::unique_ptr<UserRecord> User(std::uint32_t uid)
{
    auto user = std::make_unique<UserRecord>();
    user->uid = uid;
    return user;
}

} // namespace

TEST(KeyedWindowList, LookupTakesTheFirstEntryAndRemoveLeavesTheWindow)
{
    KeyedPtrList<QWidget> list;
    EXPECT_EQ(KeyedListFind(&list, 5u), nullptr);
    // Both widgets live on the stack, so the list may drop its entry but must not delete the
    // window behind it.
    QWidget first;
    QWidget second;
    KeyedListAdd(&list, 5, &first, kKeyedKindChat);
    // A key may occur twice. The lookup gives the entry added earlier, and the second one comes
    // into view once the first is removed, so a removal takes out a single entry and not the whole
    // key.
    KeyedListAdd(&list, 5, &second, kKeyedKindOther);
    EXPECT_EQ(KeyedListFind(&list, 5u), &first);
    KeyedListRemove(&list, 5u);
    EXPECT_EQ(KeyedListFind(&list, 5u), &second);
    EXPECT_EQ(list.size(), 1u);
    // Removing a key that is not listed does nothing.
    KeyedListRemove(&list, 6u);
    EXPECT_EQ(list.size(), 1u);
}

class MainDlgTest : public MainWindowTest {};

TEST(NamedEvent, TheNameStaysWhileAnyHolderKeepsItOpen)
{
    // The process id in the name keeps two test runs on one machine from seeing each other's
    // event.
    const std::string name = "vorlan_test_event_" + std::to_string(QCoreApplication::applicationPid());
    {
        CNamedEvent first;
        ASSERT_TRUE(first.Create(name.c_str()));
        {
            CNamedEvent second;
            ASSERT_TRUE(second.Create(name.c_str()));
            EXPECT_TRUE(CNamedEvent::Exists(name.c_str()));
        }
        // The inner holder has been destroyed by now, which must not take the name away from the
        // outer one.
        EXPECT_TRUE(CNamedEvent::Exists(name.c_str()));
        // The last holder lets go by an explicit Close, so the name is gone before the object
        // itself is.
        first.Close();
        EXPECT_FALSE(CNamedEvent::Exists(name.c_str()));
    }
    EXPECT_FALSE(CNamedEvent::Exists(name.c_str()));
}

TEST_F(MainDlgTest, OpensWithTheLoginPanelInItsPlace)
{
    CMainDlg& main = MakeWindow();
    ASSERT_NE(main.LoginPanel(), nullptr);
    EXPECT_TRUE(main.LoginPanel()->isVisible());
    const QRect client = main.contentsRect();
    // The panel keeps 2 pixels free at the left, right and bottom and none at the top.
    // QRect::bottom() is the last row inside, hence the + 1: with a client top of 30 and a height
    // of 500, bottom() is 529 and the panel height is 529 + 1 - 2 - 30 = 498.
    EXPECT_EQ(main.LoginPanel()->geometry(),
              QRect(2, client.top(), client.width() - 4, client.bottom() + 1 - 2 - client.top()));
    EXPECT_FALSE(main.Tree()->isVisible());
    EXPECT_TRUE(main.windowTitle().endsWith(QStringLiteral("服装行业联盟")));
    // The updater gets the window before the login panel exists, the tray follows; the media hub waits for
    // the window's first paint.
    EXPECT_LT(IndexOf(log, "updater form"), IndexOf(log, "updater data module"));
    EXPECT_LT(IndexOf(log, "updater data module"), IndexOf(log, "tray add"));
    EXPECT_FALSE(Contains(log, "peers media hub"));
    // The event loop has to run for the window to be painted, so this waits up to five seconds
    // instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Contains(log, "peers media hub"); }, 5000));
    EXPECT_EQ(std::count(log.begin(), log.end(), "peers media hub"), 1);
    // Before the login only the edge check and the idle check run.
    EXPECT_EQ(timers.periods, (std::vector<UINT>{TIMER_EDGE_CHECK_PERIOD, TIMER_IDLE_CHECK_PERIOD}));

    // The window never becomes smaller than it opened; it follows the frame otherwise.
    main.resize(main.width() - 50, main.height() - 50);
    // The opening size acts as the minimum, so a request for 50 pixels less ends at m_rcInitial
    // again.
    EXPECT_EQ(main.size(), main.m_rcInitial.size());
    main.resize(main.width() + 40, main.height() + 30);
    EXPECT_EQ(main.LoginPanel()->width(), main.contentsRect().width() - 4);
}

TEST_F(MainDlgTest, AfterLoginSetUpRunsInItsOrder)
{
    CMainDlg& main = MakeWindow();
    g_dwLoginUid = 10001;
    // Settings are filled in before the login step because it copies the sign name into m_ownUser.
    SetRecordText(g_Settings.szSignName, "sign");
    g_Settings.bHotKey = 1;
    // Drops what opening the window recorded, so that the comparisons below see the login step
    // alone.
    timers.periods.clear();
    log.clear();
    main.OnLoginSuccess();

    // The group list section starts its own timers as it is made.
    EXPECT_EQ(timers.periods,
              (std::vector<UINT>{CClusterListPanel::kRefreshAllDelay, CClusterListPanel::kOnlineRefreshPeriod,
                                 TIMER_KEEPALIVE_PERIOD, TIMER_STRANGER_QUERY_PERIOD, TIMER_PEER_CHANNEL_DELAY,
                                 TIMER_HOT_KEYS_DELAY, TIMER_LOGIN_SETTLED_DELAY, TIMER_PEER_LINKS_PERIOD,
                                 TIMER_PEER_KEEPALIVE_PERIOD}));
    const std::vector<std::string> order = {"peers start 10001", "groups start 10001", "peers echo on",
                                            "peers fex init 10001"};
    // Neighbours are compared in pairs, so other log lines may stand between them without breaking
    // the test.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(IndexOf(log, order[i - 1]), IndexOf(log, order[i])) << order[i];
    EXPECT_FALSE(Contains(log, "tray add")) << "the icon is there since the window opened";
    EXPECT_TRUE(main.AutoLoginEventOpen());
    // Looked up by name, the way another holder would find it, and not through the window's own
    // state.
    EXPECT_TRUE(CNamedEvent::Exists(kAutoLoginEventName));
    EXPECT_STREQ(main.m_ownUser.signName, "sign");
    EXPECT_EQ(main.m_bLoginDone, 1);
    EXPECT_TRUE(main.Tree()->isVisible());
    EXPECT_EQ(main.Connection().LastServerReply(), GetTickCount());
    EXPECT_EQ(main.LoginUid(), 10001u);

    // The delayed starts run once each.
    timers.Advance(TIMER_PEER_CHANNEL_DELAY);
    // One advance has to bring both lines, so the hot key delay must not be longer than
    // TIMER_PEER_CHANNEL_DELAY.
    EXPECT_TRUE(Contains(log, "peers channel 10001"));
    EXPECT_TRUE(Contains(log, "hot keys register"));
    timers.Advance(TIMER_LOGIN_SETTLED_DELAY);
    EXPECT_EQ(main.m_bLoginSettled, 1);
    EXPECT_GT(peers.idleChecks, 10);
}

TEST_F(MainDlgTest, ShutdownClosesEveryWindowBeforeTheListsGoAndRunsInItsOrder)
{
    CMainDlg& main = MakeWindow();
    g_dwLoginUid = 10001;
    main.OnLoginSuccess();
    // The single contact is what the listed windows count while they close.
    main.m_listContacts.push_back(User(20001));
    // These windows are on the stack too: the shutdown may close them and empty the lists, but
    // must not delete them.
    ListedWindow chat(log, "chat");
    ListedWindow detail(log, "detail");
    ListedWindow notice(log, "notice");
    ListedWindow meeting(log, "meeting");
    ListedWindow synthetic(log, "synthetic");
    KeyedListAdd(&main.m_msgWindows, 20001, static_cast<QWidget*>(&chat), kKeyedKindChat);
    KeyedListAdd(&main.Details().Windows(), 20001, static_cast<QWidget*>(&detail), kKeyedKindOther);
    KeyedListAdd(&main.Notices().Windows(), 20001, static_cast<QWidget*>(&notice), kKeyedKindOther);
    KeyedListAdd(&main.Meetings().Rooms(), 7, static_cast<QWidget*>(&meeting), kKeyedKindOther);
    // Takes a key from the window's own counter and moves the counter on, so that a window without
    // a user id gets a key of its own.
    KeyedListAdd(&main.m_msgWindows, main.m_nextKey[1]++, static_cast<QWidget*>(&synthetic), kKeyedKindOther);
    log.clear();

    main.ShutDown();

    EXPECT_EQ(g_bQuitting, 1);
    EXPECT_EQ(g_ClientSettings.bMainWindowGone, 1);
    EXPECT_TRUE(main.IsDestroyed());
    // Closing goes list by list and not in the order of adding: the message windows first, in
    // their list order, then notices, details and meetings. The peer and group parts stop after
    // the last window has closed.
    const std::vector<std::string> order = {"peers channel stop",
                                            "hot keys unregister",
                                            "popup hide",
                                            "peers close links",
                                            "tray delete",
                                            "close chat contacts 1",
                                            "close synthetic contacts 1",
                                            "close notice contacts 1",
                                            "close detail contacts 1",
                                            "close meeting contacts 1",
                                            "peers delete media hub",
                                            "peers stop",
                                            "groups stop"};
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(IndexOf(log, order[i - 1]), IndexOf(log, order[i])) << order[i];
    // Every window closes once, even when it is listed twice.
    EXPECT_EQ(std::count(log.begin(), log.end(), "close synthetic contacts 1"), 1);
    EXPECT_TRUE(main.m_msgWindows.empty());
    EXPECT_TRUE(main.m_listContacts.empty());
    EXPECT_EQ(main.LoginPanel(), nullptr);
    EXPECT_FALSE(main.AutoLoginEventOpen());
    // The window's place is kept for the next start.
    char stored[32] = {};
    // The width is stored as text under the login uid, so it is read back with 10001 and parsed
    // before it is compared.
    EXPECT_TRUE(GetTextParam(10001, "save_window_width", stored, sizeof stored));
    EXPECT_EQ(std::atoi(stored), main.m_rcSaved.width());
    // The timers stopped with it.
    const std::size_t periods = timers.periods.size();
    // Three reconnect periods give a timer that survived the shutdown time to fire. An unchanged
    // count shows that no timer was started again.
    timers.Advance(RECONNECT_PERIOD * 3);
    EXPECT_EQ(timers.periods.size(), periods);
}

TEST_F(MainDlgTest, ClosingEndsTheProgramUntilTheContactsArriveThenHidesToTheTray)
{
    CMainDlg& main = MakeWindow();
    // This flag decides what closing means: with contacts loaded the window hides and the program
    // goes on, without them the same close() ends it.
    g_bContactsLoaded = 1;
    main.close();
    EXPECT_EQ(g_bQuitting, 0);
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.m_bHiddenToTray, 1);
    EXPECT_FALSE(main.IsDestroyed());

    main.show();
    // Cleared by hand, so that the check below proves that minimising sets it again.
    main.m_bHiddenToTray = 0;
    main.showMinimized();
    RunQueued();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.m_bHiddenToTray, 1);

    g_bContactsLoaded = 0;
    main.show();
    main.close();
    EXPECT_EQ(g_bQuitting, 1);
    EXPECT_TRUE(main.IsDestroyed());
}

TEST_F(MainDlgTest, TheCaptionButtonsNeverEndTheProgramAndQuittingAsksWhileAChatHoldsWork)
{
    for (const bool trayShown : {true, false}) {
        SCOPED_TRACE(trayShown ? "with a tray" : "without a tray");
        // Set before the window is made, so each pass runs from the start with its own tray state.
        tray.shown = trayShown;
        CMainDlg& main = MakeWindow();
        g_dwLoginUid = 10001;
        main.OnLoginSuccess();
        g_bContactsLoaded = 1;
        main.m_listContacts.push_back(User(20001));
        // A QPointer turns null when the chat window is deleted, which lets note() tell an open
        // chat from a deleted one.
        QPointer<CChatDlg> chat;
        std::vector<std::string> seen;
        // Writes one line of state per step, for example "close running hidden chat open". The
        // minimised state is asked of a visible window only.
        const auto note = [&](const char* step) {
            seen.push_back(std::string(step) + (main.IsRunning() ? " running" : " ended")
                           + (main.isVisible() ? " shown" : " hidden") + (main.isVisible() && main.isMinimized() ? " minimised" : "")
                           + (chat ? " chat open" : " chat gone"));
        };
        // The zero timer fires once DoModal runs its event loop, so the steps inside act on a
        // window that is running modally.
        QTimer::singleShot(0, &main, [&] {
            chat = main.OpenChatWindow(main.m_listContacts.back().get(), nullptr);
            // The unsent draft is what makes this chat count as holding work, and so brings up the
            // question on quitting.
            QTest::keyClicks(chat->InputEdit(), QStringLiteral("draft"));
            QTest::mouseClick(&main, Qt::LeftButton, {}, main.MinimiseRect().center());
            RunQueued();
            note("minimise");
            main.showNormal();
            main.show();
            QTest::mouseClick(&main, Qt::LeftButton, {}, main.CloseRect().center());
            RunQueued();
            note("close");
            main.showNormal();
            main.show();
            // The answer must be set before the command is sent, because SendMessage returns only
            // after the question has been dealt with.
            prompter.AnswerMessageBox(IDCANCEL);
            SendMessage(main.GetSafeHwnd(), WM_MAIN_COMMAND, 40000, 0);
            RunQueued();
            note("quit, cancelled");
            prompter.AnswerMessageBox(IDOK);
            SendMessage(main.GetSafeHwnd(), WM_MAIN_COMMAND, 40000, 0);
        });
        main.DoModal();
        // Deferred deletions may still be pending when the modal loop ends. Delivering them here
        // lets the chat pointer turn null before the last note.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        note("after the loop");
        // With a tray icon the window hides. Without one it stays as a minimised window, since
        // nothing else would bring it back.
        const std::string away = trayShown ? " hidden" : " shown minimised";
        EXPECT_EQ(seen, (std::vector<std::string>{"minimise running" + away + " chat open",
                                                  "close running" + away + " chat open",
                                                  "quit, cancelled running shown chat open",
                                                  "after the loop ended hidden chat gone"}));
        ASSERT_FALSE(prompter.Questions().empty());
        // The first number counts the open chat windows and the second those that hold work. One
        // chat with a draft gives 1 and 1.
        EXPECT_EQ(prompter.Questions().back().text,
                  QStringLiteral("还有 1 个聊天窗口开着，其中 1 个正在传送文件、通话或有没有发送的内容。\r\n"
                                 "退出将关闭它们。您确实要退出吗？"));
        EXPECT_EQ(g_bQuitting, 1);
        m_dlg.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The globals outlive the window, so they go back to zero before the next pass. A quitting
        // flag left set would make the new window ignore server events.
        g_bQuitting = 0;
        g_ClientSettings.bMainWindowGone = 0;
    }
}

TEST_F(MainDlgTest, ServerEventTableHandsEachCodeToItsHandler)
{
    for (UINT code : {0u, 2u, 4u, 10u, 20u, 23u, 25u, 26u, 32u, 33u, 42u, 45u, 46u, 55u, 56u, 57u, 69u, 76u, 79u, 81u})
        EXPECT_TRUE(CMainDlg::HasServerEventHandler(code)) << code;
    for (UINT code : {1u, 3u, 8u, 9u, 17u, 28u, 35u, 43u, 47u, 58u, 63u, 72u, 88u, 200u})
        EXPECT_FALSE(CMainDlg::HasServerEventHandler(code)) << code;
}

TEST_F(MainDlgTest, CodesWithoutHandlerAndEventsWhileQuittingChangeNothing)
{
    CMainDlg& main = MakeWindow();
    const std::size_t periods = timers.periods.size();
    log.clear();
    const char text[] = "0";
    // Code 42 does have an entry in the handler table, but with this text it leaves the log and
    // the timers alone as well.
    for (UINT code : {1u, 3u, 9u, 41u, 42u, 43u, 88u, 500u})
        EXPECT_EQ(SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, code, reinterpret_cast<LPARAM>(text)), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(timers.periods.size(), periods);

    // A record-taking handler never reads a missing record.
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_SERVER_CONFIG, 0);
    EXPECT_TRUE(log.empty());

    g_bQuitting = 1;
    // The quitting flag is checked before the event takes effect, so the closed notice leaves
    // m_bOnline at 1.
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_CLOSED, reinterpret_cast<LPARAM>(text));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(main.m_bOnline, 1);
}

TEST_F(MainDlgTest, ConferenceProtocolAnswerReachesTheWaitingWindowOnly)
{
    struct Waiting : IWindowReceiver {
        LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
        {
            received.emplace_back(msg, wParam, lParam);
            return 0;
        }
        std::vector<std::tuple<UINT, WPARAM, LPARAM>> received;
    } waiting;
    QObject owner;
    // Gives the receiver a window handle. The receiver is declared first and so outlives its
    // registration.
    CWindowRegistration registration(waiting, owner);
    CMainDlg& main = MakeWindow();
    const char text[] = "0";
    // No connect window is set yet, so the answer has nowhere to go.
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_MCU_PROTOCOL, reinterpret_cast<LPARAM>(text));
    RunQueued();
    EXPECT_TRUE(waiting.received.empty());
    main.Meetings().SetConnectWindow(registration.hwnd());
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_MCU_PROTOCOL, reinterpret_cast<LPARAM>(text));
    RunQueued();
    ASSERT_EQ(waiting.received.size(), 1u);
    // The code is passed on, but lParam is 0: the text pointer belongs to the sender and must not
    // travel with a message that may arrive later.
    EXPECT_EQ(waiting.received[0], std::make_tuple(WM_SERVER_MESSAGE, WPARAM{SRVMSG_MCU_PROTOCOL}, LPARAM{0}));

    PeerStatusRecord ptp;
    ptp.src = 30003;
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_NEW_PTP, reinterpret_cast<LPARAM>(&ptp));
    EXPECT_TRUE(Contains(log, "peers new ptp 30003"));
}

// The chat window of a talking peer reads the direct mark when told that the link failed: still set, the
// talk moves to the relay at once; the mark is cleared afterwards.
TEST_F(MainDlgTest, AFailedDirectLinkMovesTheRunningTalkToTheRelayAtOnce)
{
    CMainDlg& main = MakeWindow();
    UserRecord* ann = AddOnlineContact(main, 30003, "ann");
    CChatDlg* chat = main.OpenChatWindow(ann, nullptr);
    ASSERT_NE(chat, nullptr);
    chat->Talk().State().videoTalk = 1;
    ann->udpDirect = 1;
    // The window has to be told before the mark is cleared. With the order reversed it would read
    // 0, and linkSettled would not be set.
    main.PeerEvents().OnPeerLinkState(30003, VIR_CONN_EVENT_FAILED);
    EXPECT_EQ(chat->Talk().State().linkSettled, 1);
    EXPECT_EQ(ann->udpDirect, 0u);

    // Reset so that the next check sees a fresh change. On a connect the order is the opposite:
    // udpDirect is set first, then the window is told.
    chat->Talk().State().linkSettled = 0;
    main.PeerEvents().OnPeerLinkState(30003, VIR_CONN_EVENT_CONNECTED);
    EXPECT_EQ(chat->Talk().State().linkSettled, 1) << "marked before the window heard of it";
    EXPECT_EQ(ann->udpDirect, 1u);
    // Ends the talk by hand, so that the teardown does not meet a chat that still counts as
    // talking.
    chat->Talk().State().videoTalk = 0;
}

TEST_F(MainDlgTest, ALinkTimeoutNoticeReachesTheTalkingChatWindowOfItsSender)
{
    CMainDlg& main = MakeWindow();
    CChatDlg* chat = main.OpenChatWindow(AddOnlineContact(main, 30003, "ann"), nullptr);
    ASSERT_NE(chat, nullptr);
    chat->Talk().State().videoTalk = 1;
    PeerStatusRecord notice;
    // Neither id belongs to the peer of the open chat, so its talk must stay untouched.
    for (std::uint32_t src : {30004u, 999u}) {
        notice.src = src;
        SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_VIRTUAL_CONNECTION, reinterpret_cast<LPARAM>(&notice));
        EXPECT_EQ(chat->Talk().State().linkSettled, 0) << src;
    }
    notice.src = 30003;
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_VIRTUAL_CONNECTION, reinterpret_cast<LPARAM>(&notice));
    EXPECT_EQ(chat->Talk().State().linkSettled, 1);
    chat->Talk().State().videoTalk = 0;
}
