// The notice windows as a user reaches them: a server notice waits in the tray and opens a viewer, the
// notice button opens the stored notices, and the contact handshake opens one notice window per user.

#include "AddFriendNoticeDlg.h"
#include "AnimatedIconButton.h"
#include "AppFolder.h"
#include "CallController.h"
#include "ContactRequests.h"
#include "DetailsController.h"
#include "GbkText.h"
#include "HistoryBackupDlg.h"
#include "ChatLink.h"
#include "ChatRichEd.h"
#include "HoverLabel.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainTrayIcon.h"
#include "MainWindowTestSupport.h"
#include "MyButton.h"
#include "NoticeController.h"
#include "NotifyPopup.h"
#include "NoticeRecordDlg.h"
#include "NoticeTime.h"
#include "SkinListCtrl.h"
#include "SmsRecvDlg.h"
#include "PanelTestSupport.h"
#include "CaptionSkin.h"
#include "SystemNoticeDlg.h"
#include "WaitingQueue.h"

#include <QLineEdit>
#include <QPushButton>

using namespace shelltest;

namespace {

constexpr std::uint32_t kLogin = 10001;
constexpr std::uint32_t kAnn = 20001;
constexpr std::uint32_t kStranger = 40001;

// Picks the system notice viewers out of the window list, which also holds other kinds of window,
// and keeps the list's order. The tests rely on that order when they take viewers[0] for the one
// opened first.
std::vector<CSystemNoticeDlg*> Viewers(const CMainDlg& main)
{
    std::vector<CSystemNoticeDlg*> viewers;
    for (const auto& entry : main.m_msgWindows) {
        if (auto* viewer = qobject_cast<CSystemNoticeDlg*>(entry.window))
            viewers.push_back(viewer);
    }
    return viewers;
}

// Stands in for the opener of a chat view, so that a click on a link leaves the address in urls
// for the test to read.
class RecordingOpener : public ChatUrlOpener {
public:
    bool OpenUrl(const QString& url) override
    {
        urls.push_back(url);
        return true;
    }
    std::vector<QString> urls;
};

// The tray icon's double click, as the desktop reports it.
void DoubleClickTray(CMainDlg& main)
{
    main.OnWindowMessage(WM_TRAY_NOTIFY, TRAY_ICON_ID, WM_LBUTTONDBLCLK);
}

// Builds one stored notice line. A null time or content leaves its field out altogether, so
// Notice("add_contact", nullptr, "no time") gives ADD -tid 'add_contact' -type 'txt' -content 'no
// time' and a line end. The texts are put between the quotes as given, without escaping.
std::string Notice(const char* tid, const char* timenow, const char* content)
{
    std::string text = std::string("ADD -tid '") + tid + "' -type 'txt'";
    if (timenow)
        text += std::string(" -timenow '") + timenow + "'";
    if (content)
        text += std::string(" -content '") + content + "'";
    return text + "\n";
}

TEST(NoticeTimeTest, FourteenDigitsAreSplitAndAnythingElseStandsAsItIs)
{
    struct Case {
        const char* value;
        const char* shown;
    };
    // One value reads as a time; the others miss by one digit too few, one too many, a letter O in
    // fifth place among fourteen characters, and no text at all.
    const Case cases[] = {
        {"20090531102600", "2009-05-31 10:26:00"},
        {"2009053110260", "2009053110260"},
        {"200905311026000", "200905311026000"},
        {"2009O531102600", "2009O531102600"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoticeTimeText(c.value), c.shown) << c.value;
    // The split gives an optional, so it has to be checked before its two halves are read.
    const auto parts = SplitNoticeTime("20090531102600");
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->date, "2009-05-31");
    EXPECT_EQ(parts->time, "10:26:00");
}

class NoticeWindowsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The uid and its store are set up after the base fixture and before any window is made,
        // so that StoreNotice can fill the store first.
        g_dwLoginUid = kLogin;
        ASSERT_TRUE(InitUserStore(kLogin));
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        // deleteLater() only posts an event, and no event loop runs between tests. Sending these
        // events by type carries out the deletions still pending before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A main window as after the login of the test's user (making the window signs nobody in).
    CMainDlg& SignedInWindow()
    {
        CMainDlg& main = MakeWindow();
        g_dwLoginUid = kLogin;
        return main;
    }

    // Opens and closes the store around each write, so it is not left open when the window under
    // test reads it. A failing ASSERT ends only this helper, not the test that called it.
    void StoreNotice(const std::string& text)
    {
        ASSERT_TRUE(OpenMessageStore(kLogin));
        ASSERT_TRUE(VormmngAddNotice(kLogin, text.c_str(), nullptr));
        ASSERT_TRUE(CloseMessageStore(kLogin));
    }

    // Counts what is in the store itself, including records that the list window leaves out. The
    // checks are EXPECT because ASSERT needs a function that returns nothing.
    std::size_t StoredNotices()
    {
        std::size_t count = 0;
        char text[2048];
        std::uint32_t number = 0;
        EXPECT_TRUE(OpenMessageStore(kLogin));
        // The first call starts the walk and the next calls go on from the number handed back,
        // until one returns false.
        for (bool more = VormmngFirstNotice(kLogin, text, sizeof text, &number); more;
             more = VormmngNextNotice(kLogin, text, sizeof text, &number))
            ++count;
        EXPECT_TRUE(CloseMessageStore(kLogin));
        return count;
    }

    // The notice button at the main window's bottom; a test home has no skin pictures to size it by.
    CNoticeRecordDlg* OpenListByButton(CMainDlg& main)
    {
        // Gives the list window only when nothing is waiting: with a waiting item the same button
        // opens that item instead, as the test of the authentication request shows.
        ClickNoticeButton(main);
        return main.Notices().NoticeListWindow();
    }

    static void ClickNoticeButton(CMainDlg& main) { ClickBottomButton(main, 1231); }
};

// Takes two notices the whole way: sent by a test server, held until the lists are loaded, queued
// as waiting items, announced by a popup and opened one by one from the tray.
TEST_F(NoticeWindowsTest, TwoServerNoticesOpenTwoViewersFromTheTrayAndClosingOneKeepsTheOther)
{
    vortest::Fixture server("main_server.py", {});
    ServerLog serverLog(server);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    CMainDlg& main = MakeWindow();
    LoginThroughPanel(main, server.port());
    ASSERT_TRUE(WaitFor([] { return g_bContactsLoaded == 1; }));
    // Notices wait until the lists are in; then they come through at once.
    timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
    // Read after the login, so the notices are addressed to whoever the panel signed in.
    const std::string dst = std::to_string(g_dwLoginUid);
    for (const char* content : {"first notice, see www.example.com/news today", "second notice"})
        serverLog.Control(QByteArray::fromStdString("SEND MSG -tid 'SYS' -src '10' -dst '" + dst
                                                    + "' -timenow '20090531102600' -type 'sys' -content '" + content
                                                    + "'"));
    // Both have to be queued before the first double click, or the second click could find nothing
    // to open.
    ASSERT_TRUE(WaitFor([&] { return main.Waiting().Items().size() == 2; }));
    ASSERT_FALSE(popup.shown.empty());
    EXPECT_EQ(popup.shown.back().kind, POPUP_KIND_SYSTEM_NOTICE);

    // Each double click opens one waiting item, so two items take two.
    DoubleClickTray(main);
    DoubleClickTray(main);
    const std::vector<CSystemNoticeDlg*> viewers = Viewers(main);
    ASSERT_EQ(viewers.size(), 2u);
    EXPECT_TRUE(main.Waiting().Items().empty());
    // The notice that came first is opened first; its fourteen digits 20090531102600 show as a
    // split date and time.
    EXPECT_EQ(viewers[0]->TimeText(), QStringLiteral("2009-05-31 10:26:00"));
    EXPECT_EQ(viewers[0]->View()->toPlainText(), QStringLiteral("first notice, see www.example.com/news today"));
    EXPECT_EQ(viewers[1]->View()->toPlainText(), QStringLiteral("second notice"));
    EXPECT_TRUE(viewers[0]->View()->isReadOnly());
    EXPECT_EQ(viewers[0]->SkinFolder(), QString::fromStdString(GetAppPath("Skins//caption//")));
    EXPECT_EQ(viewers[0]->CaptionTextColor(), MakeColorRef(11, 91, 152));
    // The program's mark: big as the window's icon, small in the caption band.
    EXPECT_TRUE(WearsIcons(*viewers[0], kProgramIconBig, kProgramIconSmall));
    EXPECT_NE(viewers[0]->Key(), viewers[1]->Key());
    // The third counter serves the system notice viewers, and the first viewer of a new main
    // window gets its starting value.
    EXPECT_EQ(viewers[0]->Key(), kSyntheticKeyBase[2]);

    // The address is a link: a click on it opens it.
    RecordingOpener opener;
    CChatRichEd* view = viewers[0]->View();
    view->SetUrlOpener(&opener);
    // The click below is aimed by the layout of the text, so the window has to be on the screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewers[0]));
    QTextCursor cursor(view->document());
    // Puts the cursor 25 characters in: 18 up to the start of the address and 7 into it. The click
    // therefore lands well inside the link and not on its edge.
    cursor.setPosition(QStringLiteral("first notice, see www.exa").size());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(cursor).center());
    ASSERT_EQ(opener.urls.size(), 1u);
    // Only the end is compared, which leaves open what may stand before the address. It stops at
    // the blank, so "today" is not part of the link.
    EXPECT_TRUE(opener.urls[0].endsWith(QStringLiteral("www.example.com/news"))) << opener.urls[0].toStdString();
    // The opener is a local of this test, so the view has to let go of it before it is destroyed.
    view->SetUrlOpener(nullptr);

    QTest::mouseClick(viewers[0]->CloseButton(), Qt::LeftButton);
    // Looked up by key, which shows that closing the first viewer took out its own entry and no
    // other.
    EXPECT_EQ(KeyedListFind(&main.m_msgWindows, viewers[1]->Key()), viewers[1]);
    EXPECT_EQ(Viewers(main).size(), 1u);
    QTest::keyClick(viewers[1], Qt::Key_Escape);
    EXPECT_TRUE(Viewers(main).empty());
}

// Opens a message window, a message viewer, a notice, a short message and a second notice. Each
// kind has a counter with its own starting value, so windows without a user never share a key in
// the common list.
TEST_F(NoticeWindowsTest, EachKindOfSideWindowTakesItsKeysFromItsOwnCounter)
{
    CMainDlg& main = SignedInWindow();
    main.m_ownUser.isGSM = 1;
    std::vector<std::uint32_t> keys;
    // Reads the newest entry at the end of the list, so it has to be called straight after each
    // window is opened.
    const auto lastKey = [&] { keys.push_back(main.m_msgWindows.back().key); };
    ASSERT_NE(main.Calls().OpenMsgWindow(), nullptr);
    lastKey();
    main.Calls().OpenMsgViewer("CAL -src '20001' -timenow '20090531102600' -type 'txt' -subject 's' -content 'c'\n", 0);
    lastKey();
    main.Notices().OpenNoticeText("2009-05-31 10:26:00", "text");
    lastKey();
    main.Notices().OpenSmsRecvWindow(nullptr);
    lastKey();
    main.Notices().OpenNoticeText("", "again");
    lastKey();
    EXPECT_EQ(keys[0], kSyntheticKeyBase[0]);
    EXPECT_EQ(keys[1], kSyntheticKeyBase[1]);
    EXPECT_EQ(keys[2], kSyntheticKeyBase[2]);
    EXPECT_EQ(keys[3], kSyntheticKeyBase[3]);
    // The short message window opened in between did not move this counter: the second notice gets
    // the base plus one.
    EXPECT_EQ(keys[4], kSyntheticKeyBase[2] + 1);
    EXPECT_EQ(main.m_msgWindows.size(), 5u);
}

TEST_F(NoticeWindowsTest, AViewerOfANoticeWithoutTimeOrContentStaysEmpty)
{
    CMainDlg& main = SignedInWindow();
    // The first message lacks the time, the second the content. Either gap leaves both fields of
    // the viewer empty, yet the window still opens.
    for (const char* message : {"MSG -tid 'SYS' -content 'no time'\n", "MSG -tid 'SYS' -timenow '20090531102600'\n"}) {
        CSystemNoticeDlg* viewer = main.Notices().OpenNoticeRecord(message);
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->TimeText().isEmpty());
        EXPECT_TRUE(viewer->View()->toPlainText().isEmpty());
    }
    // Here both fields are present, so they count as complete. "2009" is not fourteen digits and
    // is shown unsplit.
    CSystemNoticeDlg* odd = main.Notices().OpenNoticeRecord("MSG -timenow '2009' -content 'short time'\n");
    EXPECT_EQ(odd->TimeText(), QStringLiteral("2009")) << "a time that does not read shows as it is";
}

// Follows the list window from five stored records through opening, deleting one and deleting all,
// and compares the rows shown with what is left in the store.
TEST_F(NoticeWindowsTest, TheNoticeButtonListsTheStoredNoticesNewestFirstAndLeavesOutTheIncomplete)
{
    StoreNotice(Notice("add_contact", "20090531102600", "older"));
    // This record and the next stay in the store but get no row: one has no time, the other has no
    // fields.
    StoreNotice(Notice("add_contact", nullptr, "no time"));
    StoreNotice("this is no message at all");
    StoreNotice(Notice("add_contact", "20100101080000", "newer"));
    // A time that cannot be split is still a time, so this record is listed. It was stored last
    // and stands first.
    StoreNotice(Notice("add_contact", "99", "odd time"));
    CMainDlg& main = SignedInWindow();
    main.show();
    CNoticeRecordDlg* list = OpenListByButton(main);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("通知记录"));
    ASSERT_EQ(list->List().topLevelItemCount(), 3);
    EXPECT_EQ(list->List().topLevelItem(0)->text(0), QStringLiteral("99"));
    EXPECT_EQ(list->List().topLevelItem(1)->text(0), QStringLiteral("2010-01-01 08:00:00"));
    EXPECT_EQ(list->List().topLevelItem(1)->text(1), QStringLiteral("newer"));
    EXPECT_EQ(list->List().topLevelItem(2)->text(1), QStringLiteral("older"));
    // A second click finds the open list and hands back the same window.
    EXPECT_EQ(OpenListByButton(main), list) << "one list at a time";

    // Button 1124 deletes the selected notice; without a selection it has to leave the list and
    // the store alone.
    QTest::mouseClick(list->Button(1124), Qt::LeftButton);
    EXPECT_EQ(list->List().topLevelItemCount(), 3) << "nothing selected, nothing deleted";

    QTreeWidgetItem* newer = list->List().topLevelItem(1);
    const QRect row = list->List().visualItemRect(newer);
    list->show();
    // Opens the notice of the row in a viewer of its own; the list stays open and its row stays.
    UserDoubleClick(list->List().viewport(), row.center());
    ASSERT_EQ(Viewers(main).size(), 1u);
    EXPECT_EQ(Viewers(main)[0]->TimeText(), QStringLiteral("2010-01-01 08:00:00"));
    EXPECT_EQ(Viewers(main)[0]->View()->toPlainText(), QStringLiteral("newer"));

    list->List().setCurrentItem(newer);
    QTest::mouseClick(list->Button(1124), Qt::LeftButton);
    EXPECT_EQ(list->List().topLevelItemCount(), 2);
    // Five records less the deleted one. Two of the four left are the incomplete ones, which the
    // list does not show.
    EXPECT_EQ(StoredNotices(), 4u);

    // The answer has to be set before the click, because the question is asked and answered while
    // the click is handled.
    prompter.AnswerMessageBox(IDCANCEL);
    QTest::mouseClick(list->Button(1125), Qt::LeftButton);
    EXPECT_EQ(list->List().topLevelItemCount(), 2);
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("    您确实要删除所有收到的通知吗？   "));
    prompter.AnswerMessageBox(IDOK);
    QTest::mouseClick(list->Button(1125), Qt::LeftButton);
    EXPECT_EQ(list->List().topLevelItemCount(), 0);
    // Deleting all empties the store as well, including the two records that had no row.
    EXPECT_EQ(StoredNotices(), 0u);

    QTest::mouseClick(list->Button(2), Qt::LeftButton);
    // The controller gives null after the close, so it does not keep a pointer to a closed list.
    EXPECT_EQ(main.Notices().NoticeListWindow(), nullptr);
}

// Notes the uid and kind of each request for details and for adding a contact, and answers 1.
// Tests compare these lists to see what was asked for and how often.
class RecordingRequests : public shelltest::InstalledRequests {
public:
    int SendInfoRequest(std::uint32_t uid, int kind) override
    {
        infos.emplace_back(uid, kind);
        return 1;
    }
    int SendAddContact(std::uint32_t uid, int kind) override
    {
        adds.emplace_back(uid, kind);
        return 1;
    }

    std::vector<std::pair<std::uint32_t, int>> infos;
    std::vector<std::pair<std::uint32_t, int>> adds;
};

// The counterpart of the stranger's case below: the nick of a contact is already known, so the
// window has it from the start and no request goes out.
TEST_F(NoticeWindowsTest, AFriendNoticeAboutAContactShowsTheNickAtOnceAndAsksNothing)
{
    RecordingRequests requests;
    CMainDlg& main = SignedInWindow();
    AddOnlineContact(main, kAnn, "ann");
    auto item = std::make_unique<WaitingItem>();
    item->kind = WAITING_KIND_ADDED_BY;
    item->uid = kAnn;
    // The queue takes over the item, so the test must not use it after this line.
    main.Waiting().Queue(std::move(item));
    DoubleClickTray(main);
    CAddFriendNoticeDlg* notice = main.Notices().FindAddFriendNotice(kAnn);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("系统消息"));
    EXPECT_EQ(notice->PeerName(), QStringLiteral("ann"));
    EXPECT_FALSE(notice->Button(CAddFriendNoticeDlg::IDC_ADD)->isEnabled());
    EXPECT_TRUE(notice->MessageText().startsWith(QStringLiteral("将您列入好友名单")));
    // Twice the delay is waited because one delay is enough for a stranger's request to go out; an
    // empty list then means that none was planned.
    timers.Advance(CAddFriendNoticeDlg::kInfoDelay * 2);
    EXPECT_TRUE(requests.infos.empty()) << "no request for details";
    EXPECT_FALSE(notice->IsExpanded());

    QTest::mouseClick(notice->Button(CAddFriendNoticeDlg::IDC_BACK), Qt::LeftButton);
    EXPECT_EQ(main.Notices().FindAddFriendNotice(kAnn), nullptr);
}

// Follows a request from an unknown user: the waiting item opens a notice, the notice asks for the
// details after a delay, and the answer fills in the name.
TEST_F(NoticeWindowsTest, AnAuthenticationRequestOfAStrangerAsksForItsDetailsAndTakesThemWhenTheyCome)
{
    RecordingRequests requests;
    CMainDlg& main = SignedInWindow();
    AuthRecord auth{};
    auth.src = kStranger;
    SetRecordText(auth.tid, "aut_qry");
    SetRecordText(auth.result, "go");
    SetRecordText(auth.content, "please add me");
    // The record goes in as a pointer inside the message parameter and is a local here. The call
    // is direct, and the item is already queued when it returns.
    main.OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_AUTH, reinterpret_cast<LPARAM>(&auth));
    ASSERT_EQ(main.Waiting().Items().size(), 1u);

    // With an item waiting, the notice button opens it just as the tray's double click does.
    ClickNoticeButton(main);
    CAddFriendNoticeDlg* notice = main.Notices().FindAddFriendNotice(kStranger);
    ASSERT_NE(notice, nullptr);
    // A fixed heading, an empty line and then the words the other user sent.
    EXPECT_EQ(notice->MessageText(), QStringLiteral("对方请求您通过认证\n\nplease add me"));
    EXPECT_TRUE(notice->Button(CAddFriendNoticeDlg::IDC_ACCEPT)->isVisible());
    EXPECT_TRUE(notice->Button(CAddFriendNoticeDlg::IDC_ADD)->isEnabled());
    // Opening the window sends nothing yet; the request leaves only when kInfoDelay has passed.
    EXPECT_TRUE(requests.infos.empty());
    timers.Advance(CAddFriendNoticeDlg::kInfoDelay);
    ASSERT_EQ(requests.infos.size(), 1u);
    EXPECT_EQ(requests.infos[0], std::make_pair(kStranger, INFO_KIND_MESSAGE));
    // Five more delays bring no second request, so the timer does not repeat.
    timers.Advance(CAddFriendNoticeDlg::kInfoDelay * 5);
    EXPECT_EQ(requests.infos.size(), 1u) << "asked once";

    // The link asks again at once, without the delay, and marks that the details window is wanted
    // when the answer comes.
    QTest::mouseClick(&notice->DetailsLink(), Qt::LeftButton);
    EXPECT_TRUE(notice->DetailsWanted());
    ASSERT_EQ(requests.infos.size(), 2u);

    UserInfoRecord info{};
    info.user.uid = kStranger;
    SetRecordText(info.user.nick, "newbie");
    // The answer carries this tid together with the uid; the window open for that uid takes the
    // nick from it.
    SetRecordText(info.tid, "inf_msg");
    main.OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_USER_INFO, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(notice->PeerName(), QStringLiteral("newbie"));
    // The wish is used up by the answer that opens the details.
    EXPECT_FALSE(notice->DetailsWanted());
    EXPECT_NE(main.Details().UserWindow(kStranger), nullptr) << "the details asked for open";

    QTest::mouseClick(notice->Button(CAddFriendNoticeDlg::IDC_ADD), Qt::LeftButton);
    ASSERT_EQ(requests.adds.size(), 1u);
    EXPECT_EQ(requests.adds[0], std::make_pair(kStranger, ADD_KIND_BACKUP));
    // The button goes off with the click, so the same request cannot be sent twice by clicking
    // again.
    EXPECT_FALSE(notice->Button(CAddFriendNoticeDlg::IDC_ADD)->isEnabled());
    EXPECT_EQ(notice->MessageText(), QStringLiteral("正在向服务器递交添加请求\n"));
}

// Sends one refusal after another for the same user and checks that a single window takes them
// all, until an acceptance closes it.
TEST_F(NoticeWindowsTest, ARefusedAddOpensTheNoticeWindowWhichShowsEveryLaterAnswer)
{
    CMainDlg& main = SignedInWindow();
    main.show();
    LoginNakRecord nak{};
    // The refused user is named only here: the last eight characters, 00040001, are the uid 40001
    // filled up with zeros.
    SetRecordText(nak.tid, "add_bak00040001");
    nak.error = NOTICE_KIND_AUTH_WANTED;
    main.OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_LOGIN_NAK, reinterpret_cast<LPARAM>(&nak));
    CAddFriendNoticeDlg* notice = main.Notices().FindAddFriendNotice(kStranger);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->IsExpanded());
    EXPECT_FALSE(notice->Button(CAddFriendNoticeDlg::IDC_ACCEPT)->isVisible());
    EXPECT_EQ(notice->MessageText(), QStringLiteral("对方需要您进行身份验证"));

    struct Answer {
        int code;
        QString text;
    };
    // Three codes have a text of their own and 7 gives the busy server's. 33, the wish for
    // authentication, is left out because it is checked before and after the loop.
    const Answer answers[] = {{31, QStringLiteral("好友名单已满")},
                              {32, QStringLiteral("阻止人名单已满")},
                              {34, QStringLiteral("对方拒绝了您的添加请求")},
                              {7, QStringLiteral("服务器忙！")}};
    for (const Answer& answer : answers) {
        nak.error = answer.code;
        main.OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_LOGIN_NAK, reinterpret_cast<LPARAM>(&nak));
        // The same pointer shows that the answer reached the open window and no second one was
        // made.
        EXPECT_EQ(main.Notices().FindAddFriendNotice(kStranger), notice) << answer.code;
        EXPECT_EQ(notice->MessageText(), answer.text);
        // Whatever the refusal, the user can still send a request.
        EXPECT_TRUE(notice->Button(CAddFriendNoticeDlg::IDC_SEND_REQUEST)->isEnabled());
    }
    // Collapsed first, as otherwise the window would still be expanded from the first refusal and
    // the check would prove nothing.
    notice->Collapse();
    nak.error = NOTICE_KIND_AUTH_WANTED;
    main.OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_LOGIN_NAK, reinterpret_cast<LPARAM>(&nak));
    EXPECT_TRUE(notice->IsExpanded()) << "33 expands a collapsed window";

    LoginAckRecord ack{};
    // The acceptance has the same tid as the refusals, which is how it finds the window to close.
    SetRecordText(ack.tid, "add_bak00040001");
    main.OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_LOGIN_ACK, reinterpret_cast<LPARAM>(&ack));
    EXPECT_EQ(main.Notices().FindAddFriendNotice(kStranger), nullptr) << "an accepted request closes the window";
}

TEST_F(NoticeWindowsTest, ReceivedShortMessagesOpenEachInItsOwnWindowWithOverlongTextsCut)
{
    CMainDlg& main = SignedInWindow();
    // Five characters fit the field; six hundred are more than it keeps.
    for (const std::string& content : {std::string("hello"), std::string(600, 'x')}) {
        auto item = std::make_unique<WaitingItem>();
        item->kind = WAITING_KIND_SMS;
        // This is not the sender: the number the window shows, 20001, comes from the -src field of
        // the text.
        item->uid = 3;
        SetRecordText(item->text, ("SMS -src '20001' -srcname 'ann' -mobile '13800000000' -content '" + content + "'\n").c_str());
        main.Waiting().Queue(std::move(item));
    }
    DoubleClickTray(main);
    DoubleClickTray(main);
    std::vector<CSmsRecvDlg*> windows;
    for (const auto& entry : main.m_msgWindows) {
        if (auto* window = qobject_cast<CSmsRecvDlg*>(entry.window))
            windows.push_back(window);
    }
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->Key(), kSyntheticKeyBase[3]);
    // The second window takes the next key of the short message counter.
    EXPECT_EQ(windows[1]->Key(), kSyntheticKeyBase[3] + 1);
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("接收到的短信"));
    EXPECT_EQ(windows[0]->FieldText(1323), QStringLiteral("20001"));
    EXPECT_EQ(windows[0]->FieldText(1324), QStringLiteral("ann"));
    EXPECT_EQ(windows[0]->FieldText(1030), QStringLiteral("13800000000"));
    EXPECT_EQ(windows[0]->FieldText(1034), QStringLiteral("hello"));
    // The long text is cut to exactly kMaxContent, neither refused nor left empty.
    EXPECT_EQ(windows[1]->FieldText(1034).size(), CSmsRecvDlg::kMaxContent);
    // The answer button closes the received message as well, so after these two clicks both keys
    // are gone from the list.
    QTest::mouseClick(windows[1]->ReplyButton(), Qt::LeftButton);
    QTest::mouseClick(windows[0]->CloseButton(), Qt::LeftButton);
    // Checked by key, since the pointers in windows may no longer be valid once the windows are
    // closed.
    EXPECT_EQ(KeyedListFind(&main.m_msgWindows, kSyntheticKeyBase[3]), nullptr);
    EXPECT_EQ(KeyedListFind(&main.m_msgWindows, kSyntheticKeyBase[3] + 1), nullptr);
}

} // namespace

namespace {

// Writes the pictures of the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(NoticeWindowsTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    CMainDlg& main = SignedInWindow();
    AddOnlineContact(main, kAnn, "ann");

    // The popup is made directly with a handler that does nothing, as only its picture is wanted.
    CNotifyPopup popupWindow([](const PopupContent&) {});
    popupWindow.Show({POPUP_KIND_CONTACT_ONLINE, QStringLiteral("上线提示"), QStringLiteral("\n用户 ann 刚刚登录。\n"), {},
                      kAnn},
                     false);
    EXPECT_TRUE(popupWindow.grab().save(folder + "/notification-popup.png"));
    popupWindow.Hide();

    // The source text is UTF-8 while the notice functions are given GBK bytes. The converted
    // string is a temporary that lives until the call returns, so its c_str() must not be kept.
    CSystemNoticeDlg* viewer = main.Notices().OpenNoticeRecord(
        Utf8ToGbk(
            "MSG -tid 'SYS' -timenow '20090531102600' -content '系统将于今晚22:00维护，详见 www.example.com/notice'\n")
            .c_str());
    // Lets queued work run before the picture is taken; the other windows below do the same.
    RunQueued();
    EXPECT_TRUE(viewer->grab().save(folder + "/system-notice.png"));

    // Both notices are stored before the list is opened, so that it finds them.
    StoreNotice(Notice("add_contact", "20090531102600", Utf8ToGbk("\n用户 ann(20001) 已经将您加入到联系人名单。\n").c_str()));
    StoreNotice(Notice("add_contact", "20090601090000", Utf8ToGbk("服务器将于周末升级").c_str()));
    CNoticeRecordDlg* list = main.Notices().OpenNoticeList();
    RunQueued();
    EXPECT_TRUE(list->grab().save(folder + "/notice-records.png"));

    CAddFriendNoticeDlg* notice =
        main.Notices().OpenAddFriendNotice(WAITING_KIND_AUTH_ASKED, kStranger, Utf8ToGbk("我是服装厂的小王").c_str());
    RunQueued();
    EXPECT_TRUE(notice->grab().save(folder + "/friend-notice.png"));

    WaitingItem sms;
    SetRecordText(sms.text, Utf8ToGbk("SMS -src '20001' -srcname 'ann' -mobile '13800000000' -content '明天上午看样品'\n").c_str());
    CSmsRecvDlg* received = main.Notices().OpenSmsRecvWindow(&sms);
    RunQueued();
    EXPECT_TRUE(received->grab().save(folder + "/sms-received.png"));

    // Made on the stack and shown without a loop of its own, so the test goes on to the picture
    // and the dialog ends with the test.
    CHistoryBackupDlg backup(kLogin, HistoryPeople{});
    backup.show();
    RunQueued();
    EXPECT_TRUE(backup.grab().save(folder + "/history-backup.png"));
}

} // namespace
