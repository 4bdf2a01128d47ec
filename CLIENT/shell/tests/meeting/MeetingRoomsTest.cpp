// Entering rooms and talking in them, against the scripted conference side: the lobby's details, a
// password, an application to the host, invitations, lines to all or one member, the bulletin. The other
// members are the server's own; what reaches them shows as the server's DELIVER lines.

#include "MeetingController.h"
#include "MeetingTestSupport.h"

#include "BulletinPage.h"
#include "ChatViewFrame.h"
#include "DiscussInviteDlg.h"
#include "PasswordDlg.h"
#include "TreeCtrlEx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <functional>

using namespace meettest;

namespace {

// Put in place of a text view's opener, it keeps the address a click passes on and reports
// success, so no browser starts.
class RecordingOpener : public ChatUrlOpener {
public:
    bool OpenUrl(const QString& url) override
    {
        opened << url;
        return true;
    }
    QStringList opened;
};

using MeetingRoomsTest = MeetingWindowTest;

// Takes the addresses handed to the browser.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this by the name "open" through the meta-object system, so it has to
    // stay a slot of a Q_OBJECT class. That is also why the .moc file is included at the end.
    void open(const QUrl& url) { opened.push_back(url); }
};

} // namespace

TEST_F(MeetingRoomsTest, TheLobbyListsTheRoomsAndShowsTheDetailsOfTheOneClicked)
{
    // SignIn and OpenLobby use ASSERT_ macros, which leave just the helper itself. The wrapper
    // makes their failure end the test too, before List() is dereferenced below.
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(OpenLobby());
    CMeetRoomListDlg* lobby = dlg().Meetings().List();
    EXPECT_EQ(lobby->windowTitle(), QStringLiteral("教室列表"));
    ASSERT_EQ(lobby->RoomList()->count(), 5);
    EXPECT_EQ(lobby->RoomList()->item(0)->text(), QStringLiteral("设计室"));
    // Nothing has been clicked yet, so the details of the first room, 801, must already be there
    // once the list is complete.
    const QString first = lobby->DetailsView()->GetRichEdit()->toPlainText();
    EXPECT_TRUE(first.contains(QStringLiteral("教室ID: \n801"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("教室名称: \n设计室")));
    EXPECT_TRUE(first.contains(QStringLiteral("教室介绍: \n本季新款")));
    EXPECT_TRUE(lobby->RefreshButton()->isEnabled());

    lobby->show();
    QListWidget* list = lobby->RoomList();
    // A real click needs a laid-out list, hence the show() before it. Index 4 is the fifth fixture
    // room, 805.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
    const QString clicked = lobby->DetailsView()->GetRichEdit()->toPlainText();
    EXPECT_TRUE(clicked.contains(QStringLiteral("教室名称: \n本人教室"))) << clicked.toStdString();
    // DetailsText() holds GBK bytes and must be converted before comparing. It differs from the
    // view's text in its full-width colon and CR LF. The ten characters are four for 教室ID, one
    // colon, CR, LF and the three digits 805.
    EXPECT_EQ(GbkToQString(lobby->DetailsText()).left(10), QStringLiteral("教室ID：\r\n805"));
}

TEST_F(MeetingRoomsTest, TheLobbysTradeRoomButtonOpensTheOperatorsPage)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(OpenLobby());
    CMeetRoomListDlg* lobby = dlg().Meetings().List();
    lobby->show();
    auto* button = lobby->findChild<QPushButton*>(QStringLiteral("button1587"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("进入采购洽谈室"));
    EXPECT_TRUE(button->isVisible());
    BrowserRecorder browser;
    // URL handlers belong to the whole process and go by scheme. This one is taken out right after
    // the click, before the assertion that could leave the test early and keep it installed for
    // later tests.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    QTest::mouseClick(button, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.front(), QUrl(QString::fromLatin1(g_ClientSettings.szTradeRoomUrl)));
}

TEST_F(MeetingRoomsTest, AWrongPasswordIsAskedForAgainAndTheRightOneOpensTheRoom)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    QStringList prompts;
    std::vector<QLineEdit::EchoMode> echoes;
    // What the user types at each prompt, in order; its length also decides how many prompts get
    // answered.
    const QStringList typed{QStringLiteral("wrong"), QStringLiteral("s3cret")};
    std::unique_ptr<ModalAnswer> answer;
    // A ModalAnswer acts a single time, so each password prompt needs a fresh one. The lambda is
    // held in a std::function so that it can name itself and arm the next.
    std::function<void()> arm = [&] {
        answer = std::make_unique<ModalAnswer>(QStringLiteral("passwordDlg"), [&](QDialog& dialog) {
            auto& prompt = static_cast<CPasswordDlg&>(dialog);
            prompts << prompt.PromptLabel()->text();
            echoes.push_back(prompt.PasswordEdit()->echoMode());
            // The prompt was counted just above, so the first one takes entry 0, "wrong", and the
            // second entry 1, "s3cret".
            QTest::keyClicks(prompt.PasswordEdit(), typed.value(prompts.size() - 1));
            QTest::mouseClick(ButtonOf(dialog, "button1"), Qt::LeftButton);
            // Arming again replaces the ModalAnswer whose callback is running now, so it is queued
            // until this callback has returned. After the first prompt 1 < 2 arms another; after
            // the second 2 < 2 is false and the chain ends.
            if (prompts.size() < typed.size())
                QMetaObject::invokeMethod(qApp, [&] { arm(); }, Qt::QueuedConnection);
        });
    };
    arm();
    ASSERT_NO_FATAL_FAILURE(EnterRoom(kPasswordRoom));
    // The room may open only after both prompts. On failure the message lists the prompts seen so
    // far, which shows where the exchange stopped.
    ASSERT_TRUE(WaitFor([&] { return Room(kPasswordRoom) != nullptr; })) << prompts.join('|').toStdString();
    EXPECT_EQ(prompts, (QStringList{QStringLiteral("该教室需要密码才能进入。"), QStringLiteral("密码错误，请重新输入。")}));
    EXPECT_EQ(echoes, (std::vector<QLineEdit::EchoMode>{QLineEdit::Password, QLineEdit::Password}));
    // Two demands for the password match the two prompts, and the ok follows the right one.
    EXPECT_FALSE(serverLog->WaitLine("ACCESS 803 10001 password").isEmpty());
    EXPECT_FALSE(serverLog->WaitLine("ACCESS 803 10001 password").isEmpty());
    EXPECT_FALSE(serverLog->WaitLine("ACCESS 803 10001 ok").isEmpty());
}

TEST_F(MeetingRoomsTest, AnApplicationReachesTheHostWhoseConsentLetsTheApplicantIn)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // The answer is set before entering, because the question comes up while the room is being
    // entered and has to find it ready.
    prompter.AnswerMessageBox(IDYES);
    ASSERT_NO_FATAL_FAILURE(EnterRoom(kApplyRoom));
    ASSERT_TRUE(Reported("DELIVER 10005 apply - 10001"));
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("    您没有权限进入该会议室，要向主持人申请吗？"));
    // Sending the application must not open the room by itself; the window waits for the host's
    // consent.
    EXPECT_EQ(Room(kApplyRoom), nullptr);

    // The host, 10005, has no client of its own, so the test gives the answer through the server.
    // The member count of 2 is that host plus the signed-in 10001.
    serverLog->Control("ROOMANSWER 804 10001 ok");
    ASSERT_TRUE(WaitFor([&] { return Room(kApplyRoom) && Room(kApplyRoom)->memberCount == 2; }));
    EXPECT_EQ(Room(kApplyRoom)->windowTitle(), QStringLiteral("洽谈室"));
    ASSERT_FALSE(popup.shown.empty());
    EXPECT_EQ(popup.shown.back().text, QStringLiteral("\n主持人同意了您加入教室的请求。\n"));
}

TEST_F(MeetingRoomsTest, DecliningToApplySendsNothingAndARefusalIsTold)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    prompter.AnswerMessageBox(IDNO);
    ASSERT_NO_FATAL_FAILURE(EnterRoom(kApplyRoom));
    ASSERT_TRUE(WaitFor([&] { return !prompter.Questions().empty(); }));
    // That nothing was sent cannot be waited for. The pause gives a wrongly sent application time
    // to show up before ReportedNow looks a single time, without waiting.
    QTest::qWait(100);
    EXPECT_FALSE(ReportedNow("DELIVER 10005 apply"));
    // An answer to no application is dropped.
    Control("ROOMANSWER 804 10001 no", "ROOMANSWER");
    // The DONE line tells that the server has handled the command, not that the client has
    // reacted. Queued work gets its turn first, so that an empty popup list means something.
    RunQueued();
    EXPECT_TRUE(popup.shown.empty());

    prompter.AnswerMessageBox(IDYES);
    // The lobby is still there after the declined question, so the room is picked again without
    // going through the main menu.
    ASSERT_NO_FATAL_FAILURE(PickRoom(kApplyRoom));
    ASSERT_TRUE(Reported("DELIVER 10005 apply - 10001"));
    serverLog->Control("ROOMANSWER 804 10001 no");
    ASSERT_TRUE(WaitFor([&] { return !popup.shown.empty(); }));
    EXPECT_EQ(popup.shown.back().text, QStringLiteral("\n主持人拒绝了您加入教室的请求。\n"));
    EXPECT_EQ(Room(kApplyRoom), nullptr);
}

TEST_F(MeetingRoomsTest, TheHostAnswersAnApplicationWithTheLinkOfThePrompt)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    // EnterOwnRoom checks its waits with EXPECT and returns whatever FindRoom gives, which can be
    // null, so the pointer is tested before use.
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->localIsHost, 1);
    Control("ROOMAPPLY 805 10009", "ROOMAPPLY");
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral("10009 向您申请加入教室,您是要 接收还是谢绝该请求。")); }))
        << ViewText(*room).toStdString();
    // One link for accepting and one for declining. Using either must remove both, as checked at
    // the end.
    ASSERT_EQ(room->TextView()->Links().size(), 2u);
    // ClickText aims at a point inside the viewport, so the window is made large enough for the
    // prompt to be visible.
    room->resize(900, 600);
    ASSERT_NO_FATAL_FAILURE(ClickText(*room->TextView(), QStringLiteral("接收")));
    ASSERT_FALSE(serverLog->WaitLine("APPLYANSWER 805 10009 ok").isEmpty());
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("您接收了 10009 进入教室的申请.")));
    EXPECT_TRUE(room->TextView()->Links().empty()) << "both answers of the prompt are used up";
}

TEST_F(MeetingRoomsTest, ALineToAllReachesEveryMemberAndAPrivateLineOnlyItsAddressee)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    Say(*room, QStringLiteral("hello all"));
    // Room 805 has 10006 and 10007 besides the host, so both must get the line.
    ASSERT_TRUE(Reported("DELIVER 10006 swh msg 10001"));
    ASSERT_TRUE(Reported("DELIVER 10007 swh msg 10001"));
    EXPECT_TRUE(ViewText(*room).contains(GbkToQString(room->localName) + QStringLiteral(" 向 所有人 说：hello all")))
        << ViewText(*room).toStdString();
    EXPECT_TRUE(room->InputBox()->toPlainText().isEmpty());

    // To 10006 alone: a click on the member in the tree, the private box, then Enter.
    QTreeWidgetItem* member = nullptr;
    // The tree is searched by the user id kept in each item's data, not by its text or position.
    for (int i = 0; i < room->AttendeeNode()->childCount(); ++i) {
        if (room->AttendeeNode()->child(i)->data(0, Qt::UserRole).toUInt() == 10006u)
            member = room->AttendeeNode()->child(i);
    }
    ASSERT_NE(member, nullptr);
    room->resize(900, 600);
    QTest::mouseClick(room->MembersTree()->viewport(), Qt::LeftButton, {},
                      room->MembersTree()->visualItemRect(member).center());
    // Clicking a member must also make it the recipient; the private box is tried only after that,
    // since it has no effect while all are addressed.
    ASSERT_EQ(room->RecipientBox()->currentData().toUInt(), 10006u);
    EXPECT_EQ(room->pageMemberUid, 10006u);
    QTest::mouseClick(room->PrivateBox(), Qt::LeftButton);
    ASSERT_EQ(room->privateTalk, 1);
    room->InputBox()->setFocus();
    QTest::keyClicks(room->InputBox(), QStringLiteral("just you"));
    // Enter breaks the line; the send key is Ctrl+Enter unless the user picks Enter.
    QTest::keyClick(room->InputBox(), Qt::Key_Return);
    EXPECT_EQ(room->InputBox()->toPlainText(), QStringLiteral("just you\n"));
    // Takes the line break out again, so that the text sent is exactly "just you".
    QTest::keyClick(room->InputBox(), Qt::Key_Backspace);
    QTest::keyClick(room->InputBox(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(room->InputBox()->toPlainText().isEmpty()) << ViewText(*room).toStdString();
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<QByteArray>& lines = serverLog->Lines();
        // Reported() would succeed at once here, because the line to all already produced one such
        // entry. Counting to 2 waits for the private line itself.
        return std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("DELIVER 10006 swh msg"); }) == 2;
    }));
    QTest::qWait(100);
    const std::vector<QByteArray>& lines = serverLog->Lines();
    // 10007 must stay at the single delivery of the line to all. The pause before this lets a
    // stray second one arrive and be counted.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("DELIVER 10007 swh msg"); }), 1);
    EXPECT_TRUE(ViewText(*room).contains(GbkToQString(room->localName) + QStringLiteral(" 私下向 10006 说：just you")));

    // Back to all: the private check cannot stay.
    room->RecipientBox()->setCurrentIndex(0);
    EXPECT_EQ(room->privateTalk, 0);
    EXPECT_FALSE(room->PrivateBox()->isChecked());
    QTest::mouseClick(room->PrivateBox(), Qt::LeftButton);
    EXPECT_EQ(room->privateTalk, 0);
}

TEST_F(MeetingRoomsTest, MembersLinesShowWithTheirNamesAndLinesFromOthersAreDropped)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    RecordingOpener opener;
    room->TextView()->SetUrlOpener(&opener);
    // Each command gives room, sender, addressee (0 for all), all or pri, then the text. So "805
    // 10007 10001 pri psst" is a private line to the signed-in user and shows 您 as the addressee.
    // The third row shows that a public line between two other members is displayed too.
    const struct {
        const char* command;
        const char* shown;
    } rows[] = {
        {"ROOMSAY 805 10006 0 all hi there", "10006 向 所有人 说：hi there"},
        {"ROOMSAY 805 10007 10001 pri psst", "10007 私下向 您 说：psst"},
        {"ROOMSAY 805 10007 10006 all to six", "10007 向 10006 说：to six"},
    };
    for (const auto& row : rows) {
        Control(row.command, "ROOMSAY");
        EXPECT_TRUE(WaitFor([&] { return ViewText(*room).contains(QString::fromUtf8(row.shown)); }))
            << row.command << "\n" << ViewText(*room).toStdString();
    }
    // Not members: neither the sender nor the addressee.
    Control("ROOMSAY 805 10099 0 all stranger", "ROOMSAY");
    Control("ROOMSAY 805 10006 10099 all nobody", "ROOMSAY");
    // Addresses become links that open through the check; an action text from a member stays text.
    Control("ROOMSAY 805 10006 0 all see http://example.com/a app:FSBJON:000000:0000010009:0:000 end", "ROOMSAY");
    // This is the last line sent. Waiting for its end gives the two earlier ones their chance to
    // appear before their absence is checked.
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral(" end")); }));
    EXPECT_FALSE(ViewText(*room).contains(QStringLiteral("stranger")));
    EXPECT_FALSE(ViewText(*room).contains(QStringLiteral("nobody")));
    // The line holds two candidates, the web address and the app: text, and only the address may
    // turn into a link.
    ASSERT_EQ(room->TextView()->Links().size(), 1u);
    EXPECT_EQ(room->TextView()->Links().front().target, "http://example.com/a");
    room->resize(900, 600);
    ASSERT_NO_FATAL_FAILURE(ClickText(*room->TextView(), QStringLiteral("example.com")));
    EXPECT_EQ(opener.opened, QStringList{QStringLiteral("http://example.com/a")});
    // The room window outlives this local opener, so the view has to let go of it before the test
    // returns.
    room->TextView()->SetUrlOpener(nullptr);
}

TEST_F(MeetingRoomsTest, TheHostInvitesFromTheDialogAndAnInvitedUserEntersOnAccepting)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    // Must exist before the click: the dialog runs its own event loop inside the click, and the
    // poll timer acts from there. The count can therefore be checked right after the click
    // returns.
    ModalAnswer invite(QStringLiteral("inviteDlg"), [](QDialog& dialog) {
        // 10006 is already a member of room 805 and 10008 is not, so one entry tries both cases.
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("edit1034")), QStringLiteral("10006,10008"));
        QTest::mouseClick(ButtonOf(dialog, "button1"), Qt::LeftButton);
    });
    QTest::mouseClick(room->InviteButton(), Qt::LeftButton);
    EXPECT_EQ(invite.Count(), 1);
    ASSERT_TRUE(Reported("DELIVER 10008 invite")) << ViewText(*room).toStdString();
    // Looked up only after the invitation to 10008 has come.
    EXPECT_FALSE(ReportedNow("DELIVER 10006 invite")) << "members are not invited again";
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("您已经邀请了用户 10008 进入教室，请等待回应。")));
    prompter.AnswerMessageBox(IDOK);
    room->close();
    ASSERT_TRUE(WaitFor([&] { return Room(kOwnRoom) == nullptr; }));

    // Invited in turn, by the host of room 801.
    QString text;
    ModalAnswer accept(QStringLiteral("discussInviteDlg"), [&](QDialog& dialog) {
        // The text is copied out here because the dialog is about to be closed by the click.
        text = static_cast<CDiscussInviteDlg&>(dialog).TextLabel()->text();
        QTest::mouseClick(ButtonOf(dialog, "button1"), Qt::LeftButton);
    });
    // Room, invited user, inviting host. The count of 3 below is host 10005, member 10006 and the
    // new arrival 10001.
    Control("ROOMINVITE 801 10001 10005", "ROOMINVITE");
    ASSERT_TRUE(WaitFor([&] { return Room(kRoom) != nullptr; }));
    EXPECT_EQ(text, QStringLiteral("  邀请您进入教室:  设计室"));
    EXPECT_TRUE(WaitFor([&] { return Room(kRoom)->memberCount == 3; }));
}

TEST_F(MeetingRoomsTest, TheHostPublishesAndClearsTheBulletinEveryMemberGets)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->PublishButton()->isEnabled());
    ModalAnswer publish(QStringLiteral("bulletinPublishDlg"), [](QDialog& dialog) {
        auto* edit = dialog.findChild<QPlainTextEdit*>(QStringLiteral("edit1335"));
        // 700 characters are offered to find the limit: the edit must keep 619 of them. The real
        // text then replaces them.
        edit->setPlainText(QString(700, QLatin1Char('x')));
        EXPECT_EQ(edit->toPlainText().size(), 619);
        edit->setPlainText(QStringLiteral("明天九点 www.example.com"));
        QTest::mouseClick(ButtonOf(dialog, "button1"), Qt::LeftButton);
    });
    QTest::mouseClick(room->PublishButton(), Qt::LeftButton);
    EXPECT_EQ(publish.Count(), 1);
    ASSERT_TRUE(Reported("DELIVER 10006 bulletin brd"));
    ASSERT_TRUE(Reported("DELIVER 10007 bulletin brd"));
    CChatRichEd* page = room->BulletinPage()->View();
    ASSERT_TRUE(WaitFor([&] { return page->toPlainText().contains(QStringLiteral("明天九点")); }));
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral(" 公告栏")));
    // An address without a scheme still becomes a link, and its target stays as typed.
    ASSERT_EQ(page->Links().size(), 1u);
    EXPECT_EQ(page->Links().front().target, "www.example.com");

    // Entering again, the page asks for the bulletin the server keeps.
    prompter.AnswerMessageBox(IDOK);
    room->close();
    // The old window must be gone first. EnterOwnRoom looks the room up by id and would otherwise
    // be satisfied at once by the closing window, which is already logged in.
    ASSERT_TRUE(WaitFor([&] { return Room(kOwnRoom) == nullptr; }));
    room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    // The earlier page belonged to the closed window, so it is fetched again from the new one.
    page = room->BulletinPage()->View();
    ASSERT_TRUE(WaitFor([&] { return page->toPlainText().contains(QStringLiteral("明天九点")); }));

    prompter.AnswerMessageBox(IDYES);
    QTest::mouseClick(room->ClearButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !page->toPlainText().contains(QStringLiteral("明天九点")); }));
    // Clearing removes the text but leaves the heading of the page.
    EXPECT_EQ(page->toPlainText().trimmed(), QStringLiteral("公告栏"));
}

TEST_F(MeetingRoomsTest, AnAttendeeHasNoBulletinCommandsAndNoSpeakingRight)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // Room 801 is hosted by 10005, so the signed-in user comes in as a plain attendee. With member
    // 10006 that makes the three waited for.
    CVideoMeetDlg* room = EnterAndLogIn(kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(WaitFor([&] { return room->memberCount == 3; }));
    EXPECT_EQ(room->localIsHost, 0);
    EXPECT_FALSE(room->PublishButton()->isEnabled());
    // For an attendee the button is not just disabled but also shrunk to a single pixel.
    EXPECT_EQ(room->PublishButton()->size(), QSize(1, 1));
    for (QAction* top : room->MenuBar()->actions()) {
        for (QAction* action : top->menu()->actions()) {
            if (action->text() == QStringLiteral("发布会议公告") || action->text() == QStringLiteral("清除会议公告"))
                EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
    // Sent straight to the handler, past the disabled button and menu entry, to show that the
    // handler checks for the host itself.
    room->OnCommand(CVideoMeetDlg::ID_PUBLISH_BULLETIN);
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("您不是主持人，不能发布公告。")));
    // Attendees have no speaking right here: the line stays.
    Say(*room, QStringLiteral("may I"));
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("您没有发言权，请首先向主持人申请发言权。")));
    // A refused line stays in the input box, unlike a sent one, so the user does not lose it.
    EXPECT_EQ(room->InputBox()->toPlainText(), QStringLiteral("may I"));
}

TEST_F(MeetingRoomsTest, ARoomAskedForFromOutsideIsEnteredOnceListedOrToldMissing)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // No fixture room has the id 999. The request opens the lobby by itself, which is why List()
    // is there without the main menu.
    dlg().Meetings().EnterByRequest(999, "127.0.0.1", static_cast<int>(server->port()));
    ASSERT_NE(dlg().Meetings().List(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return dlg().Meetings().List()->ListComplete(); }));
    // The room is looked up when this timer fires, so the clock is moved only once the list is
    // complete.
    timers.Advance(CMeetRoomListDlg::ENTER_BY_REQUEST_MS);
    ASSERT_TRUE(WaitFor([&] { return !prompter.Questions().empty(); }));
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("教室不存在"));
    EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("提示"));
    const std::size_t asked = prompter.Questions().size();
    // Another full interval must not raise the question again: a request that found no room is
    // dropped after it was told.
    timers.Advance(CMeetRoomListDlg::ENTER_BY_REQUEST_MS);
    EXPECT_EQ(prompter.Questions().size(), asked) << "told once";

    dlg().Meetings().EnterByRequest(kOwnRoom, "127.0.0.1", static_cast<int>(server->port()));
    timers.Advance(CMeetRoomListDlg::ENTER_BY_REQUEST_MS);
    ASSERT_TRUE(WaitFor([&] { return Room(kOwnRoom) != nullptr; }));
    EXPECT_EQ(Room(kOwnRoom)->windowTitle(), QStringLiteral("本人教室"));

    // A second request while a room is open is refused.
    dlg().Meetings().EnterByRequest(kRoom, "127.0.0.1", static_cast<int>(server->port()));
    // Read without waiting, since the refusal is expected before EnterByRequest returns.
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("您不能同时进入多个教室。"));
}

// Writes the pictures of the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(MeetingRoomsTest, Screenshots)
{
    // Without the variable the test is skipped before anything is set up beyond the fixture, so
    // ordinary runs write no pictures.
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(OpenLobby());
    CMeetRoomListDlg* lobby = dlg().Meetings().List();
    lobby->resize(520, 360);
    lobby->show();
    // save() returns false when the file cannot be written, for example when the folder does not
    // exist, and the check reports that.
    EXPECT_TRUE(lobby->grab().save(folder + "/conference-lobby.png"));
    lobby->close();

    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    ModalAnswer publish(QStringLiteral("bulletinPublishDlg"), [](QDialog& dialog) {
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("edit1335"))->setPlainText(QStringLiteral("今天下午三点讨论秋季新款，请准时参加。"));
        QTest::mouseClick(ButtonOf(dialog, "button1"), Qt::LeftButton);
    });
    QTest::mouseClick(room->PublishButton(), Qt::LeftButton);
    // Both the bulletin and the member's line are waited for before the grab, so that the picture
    // shows them.
    ASSERT_TRUE(WaitFor([&] { return room->BulletinPage()->View()->toPlainText().contains(QStringLiteral("秋季")); }));
    Control("ROOMSAY 805 10006 0 all 好的，准时到。", "ROOMSAY");
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral("准时到")); }));
    room->resize(900, 600);
    EXPECT_TRUE(room->grab().save(folder + "/conference-bulletin.png"));
}

#include "MeetingRoomsTest.moc"
