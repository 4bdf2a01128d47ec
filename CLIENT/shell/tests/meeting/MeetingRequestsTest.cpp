// Members asking each other for media and the host's speaking right, against the scripted conference side.
// The signed-in user 10001 attends room 801, whose host is 10005 and whose other member is 10006; both are
// the server's own. What they send is injected with ROOMCONTROL, what reaches them shows as CONTROL lines.

#include "MeetingTestSupport.h"
#include "HoverIconButton.h"
#include "VmtMySubButPage.h"
#include "VmtSidePage.h"

#include "BinaryDatagram.h"
#include "PeerAddressBook.h"
#include "PeerServices.h"
#include "PeerUdpChannel.h"
#include "TreeCtrlEx.h"
#include "VideoSubPage.h"
#include "VirConnApi.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QPushButton>

using namespace meettest;

namespace {

// The tests inject a command with Control and wait for the window's text or fields to change.
// Where nothing should happen there is nothing to wait for, so they send a chat line with ROOMSAY
// afterwards. Once that line shows, the earlier command has been handled and the unchanged state
// can be checked.
class MeetingRequestsTest : public MeetingWindowTest {
protected:
    CVideoMeetDlg* EnterRoom801()
    {
        CVideoMeetDlg* room = EnterAndLogIn(kRoom);
        // Three members are 10005, 10006 and the user. EXPECT is used because the ASSERT macros
        // cannot return from a function with a result, so callers check the pointer for null
        // themselves.
        EXPECT_TRUE(room && WaitFor([&] { return room->memberCount == 3; }));
        if (room)
            room->resize(900, 600);
        return room;
    }
    // The member's line in the tree, right-clicked; then the entry of its menu.
    static void ChooseFromMemberMenu(CVideoMeetDlg& room, std::uint32_t uid, const QString& entry)
    {
        QTreeWidgetItem* member = nullptr;
        // Hosts and attendees hang under separate nodes, and the uid is kept in the item's user
        // data, so the search does not depend on the shown name.
        for (QTreeWidgetItem* node : {room.HostNode(), room.AttendeeNode()}) {
            for (int i = 0; i < node->childCount(); ++i) {
                if (node->child(i)->data(0, Qt::UserRole).toUInt() == uid)
                    member = node->child(i);
            }
        }
        ASSERT_NE(member, nullptr);
        QWidget* viewport = room.MembersTree()->viewport();
        const QPoint at = room.MembersTree()->visualItemRect(member).center();
        // The item's rectangle is in viewport coordinates, so the event goes to the viewport and
        // not to the tree itself.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &click);
        QMenu* menu = room.MemberMenu();
        ASSERT_NE(menu, nullptr);
        // The entry's position is read from the menu's layout and then clicked, so the menu has to
        // be on the screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                const QPoint point = menu->actionGeometry(action).center();
                // QMenu triggers the entry it has made current, so the pointer moves there before
                // the click.
                QTest::mouseMove(menu, point);
                QTest::mouseClick(menu, Qt::LeftButton, {}, point);
                // Leaves at once, since the click may have closed the menu whose actions the loop
                // walks through.
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString();
    }
    // The test pattern in tile 0: white under its left half, black under its right.
    static bool PatternShows(CVideoSubPage& page)
    {
        const RECT r = page.TileRect(0);
        const QImage shot = page.grab().toImage();
        // Samples near the lower edge, in the middle of each half. For a tile from 0,0 to 160,120
        // the points are 40,105 for white and 120,105 for black. The limits 200 and 60 accept
        // colours that are not exact.
        const int y = r.top + (r.bottom - r.top) * 7 / 8;
        const QColor white = shot.pixelColor(r.left + (r.right - r.left) / 4, y);
        const QColor black = shot.pixelColor(r.left + (r.right - r.left) * 3 / 4, y);
        return white.lightness() > 200 && black.lightness() < 60;
    }
    // Counts what is in the log now, without waiting. A prefix also matches longer lines, so
    // callers end it with a space where a number could go on.
    int Count(const QByteArray& prefix)
    {
        const std::vector<QByteArray>& lines = serverLog->Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const QByteArray& line) { return line.startsWith(prefix); }));
    }
};

TEST_F(MeetingRequestsTest, AMembersRequestIsAnsweredByTheLinkAndTheVideoGoesOut)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterRoom801();
    ASSERT_NE(room, nullptr);
    // The verb tells what the receiver of the command should do: 10006 asks 10001 to send. The
    // answer repeats the verb with yes or no, and the result is kept in sendVideo of member 10006.
    Control("ROOMCONTROL 801 10006 10001 send video request", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral("10006请求您发送视频给对方 ,您是要 接收还是谢绝该请求。")); }))
        << ViewText(*room).toStdString();
    ASSERT_EQ(room->TextView()->Links().size(), 2u);
    ASSERT_NO_FATAL_FAILURE(ClickText(*room->TextView(), QStringLiteral("接收")));
    ASSERT_TRUE(Reported("CONTROL 10001 10006 send video yes"));
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("您同意了 10006 的视频请求，正准备发送视频给对方。")));
    EXPECT_TRUE(room->TextView()->Links().empty()) << "both answers of the prompt are used up";
    // WaitLine gives an empty line when nothing came in time.
    EXPECT_FALSE(serverLog->WaitLine("MCUMEDIA 10001 32").isEmpty()) << "the camera's slices go to the link";
    EXPECT_EQ(room->sendStreamCount, 1);

    // The member stops receiving: the local sending to it ends.
    Control("ROOMCONTROL 801 10006 10001 stoprecv video request", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral("10006 停止接收您的 视频 .")); }));
    // Both the member's own flag and the room's count of sent streams have to go back, since the
    // count went to 1 with the acceptance.
    EXPECT_EQ(room->FindMember(10006)->sendVideo, 0);
    EXPECT_EQ(room->sendStreamCount, 0);
}

// Member 10006's side of a direct path: a channel of its own on 127.0.0.1 whose listener takes the links
// peers open, answers their hellos and counts the video slices that arrive on them.
class MemberChannel {
public:
    // Any step that fails leaves m_listener at 0, which Listening() reports. A constructor has no
    // result to return, so the test must ask before it uses the port.
    MemberChannel()
    {
        if (UdpManagerCreate(&m_holder, &m_port, {}) != 1)
            return;
        m_listener = VirConnCreate(
            &m_holder,
            [this](std::uint32_t id, int event, int, int, int) {
                // Remembers the link accepted last, so that the test can close it from the
                // member's side.
                if (event == VIR_CONN_EVENT_ACCEPTED)
                    accepted = id;
                if (event == VIR_CONN_EVENT_DATA)
                    Drain(id);
            },
            VIR_CONN_KIND_UDP);
        // The two calls report success differently: 1 for the bind, 0 for the listen.
        if (VirConnBind(m_listener, PEER_LISTEN_SHORT_ID) != 1 || VirConnListen(m_listener, 5) != 0)
            m_listener = 0;
    }
    ~MemberChannel() { UdpManagerDestroy(&m_holder); }
    // The listener's callback holds this object's address, so a copy would leave the callback
    // pointing at the original.
    MemberChannel(const MemberChannel&) = delete;
    MemberChannel& operator=(const MemberChannel&) = delete;

    bool Listening() const { return m_listener != 0; }
    int port() const { return m_port; }

    // Stays 0 until a peer has opened a link.
    std::uint32_t accepted = 0;
    int videoSlices = 0;

private:
    void Drain(std::uint32_t id)
    {
        char buffer[1024];
        int length = 0;
        // Reads until nothing is left, so that datagrams waiting behind one data event are all
        // taken.
        while ((length = VirConnReceive(id, buffer, sizeof buffer)) > 0) {
            // Taken as unsigned, because a type byte of 128 or more would turn negative where char
            // is signed.
            const int type = static_cast<unsigned char>(buffer[0]);
            if (type == PEER_DGRAM_HELLO)
                AnswerHello(id);
            else if (length > BINARY_HEADER_LEN && type == PEER_DGRAM_VIDEO)
                ++videoSlices;
        }
    }

    // 10006's answer to the hello that opens the link: type 2, its uid, value 0.
    static void AnswerHello(std::uint32_t id)
    {
        // The uid goes low byte first: 10006 is 0x2716, so the bytes are 0x16 and 0x27, and 0x27 *
        // 256 + 0x16 gives 10006 again.
        const char answer[BINARY_HEADER_LEN + 4] = {PEER_DGRAM_HELLO_REPLY, 0, static_cast<char>(10006 & 0xFF),
                                                    static_cast<char>(10006 >> 8), 0, 0, 0, 0, 0, 0};
        VirConnSend(id, answer, sizeof answer);
    }

    PeerUdpHolder m_holder;
    int m_port = 0;
    std::uint32_t m_listener = 0;
};

// 10006 reaches the signed-in user directly: accepting its request opens a direct link to it, the camera's
// slices take that link, and when the link fails they go to the conference server again.
TEST_F(MeetingRequestsTest, AnAcceptedRequestSendsTheVideoOverADirectLinkAndTheServerTakesItOverWhenItFails)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterRoom801();
    ASSERT_NE(room, nullptr);
    MemberChannel member;
    ASSERT_TRUE(member.Listening());
    UserRecord* user = dlg().FindUserAnyList(10006);
    // The member may already be in one of the user's lists. A contact is added only when it is in
    // none, so there is one record to give the address to.
    if (!user)
        user = AddOnlineContact(dlg(), 10006, "m");
    user->udpDirect = 1;
    user->udpIp = Loopback();
    user->udpPort = static_cast<std::uint32_t>(member.port());
    // The same address and port go into the user's record and into the address book, so both
    // describe the one path to the member's channel.
    AnnouncePeerAddress(10006, Loopback(), member.port());
    auto* services = dynamic_cast<CPeerServices*>(&dlg().Peers());
    ASSERT_NE(services, nullptr);

    Control("ROOMCONTROL 801 10006 10001 send video request", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return room->TextView()->Links().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(ClickText(*room->TextView(), QStringLiteral("接收")));
    ASSERT_TRUE(Reported("CONTROL 10001 10006 send video yes"));
    // Waits for both ends: the user's side must count the link as connected, and the member's side
    // must have its id, which is closed below.
    ASSERT_TRUE(WaitFor([&] { return services->ConnectedLinkOf(10006) != 0 && member.accepted != 0; }));
    ASSERT_TRUE(WaitFor([&] { return member.videoSlices > 10; }, 10000));

    // 10006's side drops the link: the slices go to the conference server again.
    const int viaServer = Count("MCUMEDIA 10001 32 ");
    VirConnClose(member.accepted, 0);
    ASSERT_TRUE(WaitFor([&] { return services->ConnectedLinkOf(10006) == 0; }));
    EXPECT_TRUE(WaitFor([&] { return Count("MCUMEDIA 10001 32 ") > viaServer + 10; }, 10000));
    // The failed link changes the way the slices take, not the agreement: the member still counts
    // as being sent the video.
    EXPECT_EQ(room->FindMember(10006)->sendVideo, 1);
}

// The server sends the local camera's slices back as 10006's, so the tile of 10006 shows the test pattern:
// white under its left half, black under its right.
TEST_F(MeetingRequestsTest, AnAgreedVideoShowsInTheMembersTileWithCaptionAndBitRate)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterRoom801();
    ASSERT_NE(room, nullptr);
    room->show();
    serverLog->Control("MCUECHO 10006");
    // The echo has to be in force before the camera runs, so the server's confirmation is awaited.
    ASSERT_FALSE(serverLog->WaitLine("DONE MCUECHO").isEmpty());
    ASSERT_NO_FATAL_FAILURE(ChooseFromMemberMenu(*room, 10006, QStringLiteral("接收对方的视频")));
    ASSERT_TRUE(Reported("CONTROL 10001 10006 send video request"));
    Control("ROOMCONTROL 801 10006 10001 send video yes", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return room->FindMember(10006)->recvVideo == 1; }));
    CVideoSubPage& page = *room->TilesPage();
    // The first video received takes the first tile, which PatternShows and the captions below
    // look at.
    ASSERT_EQ(page.SlotOf(10006), 0);
    // The camera does not run yet, so the server has no slices to send back and the rate is still
    // zero.
    EXPECT_TRUE(page.Caption(0).endsWith(QStringLiteral(" 视频带宽:0.0kb/s"))) << page.Caption(0).toStdString();

    // The local camera runs once the member is sent the video too.
    Control("ROOMCONTROL 801 10006 10001 send video request", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return room->TextView()->Links().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(ClickText(*room->TextView(), QStringLiteral("接收")));
    ASSERT_TRUE(Reported("CONTROL 10001 10006 send video yes"));

    // The samples are taken at fractions of the tile's width, so the tile must have been laid out
    // before its colours mean anything.
    ASSERT_TRUE(WaitFor([&] { return page.TileRect(0).right - page.TileRect(0).left > 40; }));
    ASSERT_TRUE(WaitFor([&] { return PatternShows(page); }, 10000));
    // One window of the count per quarter second: advancing at every poll would run the fake clock past the
    // server's silence limit on a slow machine, and the room would close under the test.
    timers.Advance(CVideoSubPage::BIT_RATE_MS);
    QElapsedTimer sinceAdvance;
    sinceAdvance.start();
    ASSERT_TRUE(WaitFor([&] {
        if (sinceAdvance.elapsed() >= 250) {
            timers.Advance(CVideoSubPage::BIT_RATE_MS);
            sinceAdvance.restart();
        }
        return page.BitRateOf(10006) > 0;
    }));
    EXPECT_TRUE(page.Caption(0).contains(QStringLiteral(" 视频带宽:"))) << page.Caption(0).toStdString();
    EXPECT_FALSE(page.Caption(0).endsWith(QStringLiteral(":0.0kb/s")));
    serverLog->Control("MCUECHO off");
}

TEST_F(MeetingRequestsTest, AWindowModeGivesTheTilesTheLargeArea)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterRoom801();
    ASSERT_NE(room, nullptr);
    room->show();
    CVideoSubPage& page = *room->TilesPage();
    // In the normal layout the tiles are a narrow column. With the room 900 wide they stay below
    // 450 here and must exceed 675 in the nine-tile mode.
    ASSERT_TRUE(WaitFor([&] { return page.width() > 0 && page.width() < room->width() / 2; }));
    ASSERT_NO_FATAL_FAILURE(ChooseFromRoomMenu(*room, QStringLiteral("窗口(&W)"), QStringLiteral("九分屏幕")));
    // The menu entry is applied to two values that must agree: the room's windowMode, 5 for nine
    // tiles and 0 for the normal window, and the page's own layout.
    ASSERT_TRUE(WaitFor([&] { return room->windowMode == 5; }));
    EXPECT_EQ(page.LayoutMode(), CVideoSubPage::NINE);
    EXPECT_FALSE(room->MembersTree()->isVisible());
    EXPECT_FALSE(room->TextView()->isVisible());
    EXPECT_TRUE(WaitFor([&] { return page.width() > room->width() * 3 / 4; })) << page.width();
    // Tiles count from 0, so 8 is the ninth and last one, which exists without any video.
    EXPECT_EQ(page.Caption(8), QStringLiteral("暂无视频"));
    ASSERT_NO_FATAL_FAILURE(ChooseFromRoomMenu(*room, QStringLiteral("窗口(&W)"), QStringLiteral("普通窗口模式")));
    ASSERT_TRUE(WaitFor([&] { return room->windowMode == 0; }));
    EXPECT_EQ(page.LayoutMode(), CVideoSubPage::LIST);
    EXPECT_TRUE(room->MembersTree()->isVisible());
}

TEST_F(MeetingRequestsTest, TheAutomaticAnswersNeedNoPrompt)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterRoom801();
    ASSERT_NE(room, nullptr);
    // The value 1 accepts requests and 2 refuses them. In both cases the answer goes out without
    // links, and the text tells the user what was done.
    room->settings.autoAvRequests = 1;
    Control("ROOMCONTROL 801 10006 10001 send video request", "ROOMCONTROL");
    ASSERT_TRUE(Reported("CONTROL 10001 10006 send video yes"));
    ASSERT_TRUE(WaitFor([&] {
        return ViewText(*room).contains(QStringLiteral("系统自动为您接受了 10006 的 视频 请求， 正准备发送 视频 给 10006 ."));
    })) << ViewText(*room).toStdString();
    EXPECT_TRUE(room->TextView()->Links().empty());
    EXPECT_EQ(room->FindMember(10006)->sendVideo, 1);

    room->settings.autoAvRequests = 2;
    Control("ROOMCONTROL 801 10005 10001 recv audio request", "ROOMCONTROL");
    ASSERT_TRUE(Reported("CONTROL 10001 10005 recv audio no"));
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral("系统自动为您拒绝了来自 10005 的 音频 请求.")); }));
    // The refusal must leave the host's audio closed, although the request came from the host.
    EXPECT_EQ(room->FindMember(10005)->recvAudio, 0);
}

// The host's grant of a room broadcast opens no camera and no microphone by itself: the user is asked,
// unless the room's setting for audio and video requests answers for the user.
TEST_F(MeetingRequestsTest, TheHostsGrantOfABroadcastAsksBeforeTheCameraOpens)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterRoom801();
    ASSERT_NE(room, nullptr);
    const QString question = QStringLiteral(
        "主持人授予了您 广播视音频 的权限，开始广播会打开您的摄像头和麦克风，您是要 开始广播 还是 暂不广播？");
    Control("ROOMCONTROL 801 10005 10001 giveVA - no", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(question); })) << ViewText(*room).toStdString();
    // Sent after the grant, so once this line shows, a camera opened by the grant alone would
    // already be visible in the checks below.
    Control("ROOMSAY 801 10005 0 all asked", "ROOMSAY");
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral("asked")); }));
    EXPECT_EQ(room->localAvOpen, 0);
    EXPECT_EQ(room->videoBroadcasting + room->audioBroadcasting, 0);
    // Looks at the log as it is, without waiting, because the chat line above has already given
    // the grant time to act.
    EXPECT_FALSE(ReportedNow("DELIVER 10006 swh brdvideo 10001"));
    EXPECT_EQ(room->TextView()->Links().size(), 2u);

    ASSERT_NO_FATAL_FAILURE(ClickText(*room->TextView(), QStringLiteral("开始广播")));
    // The broadcast of video and that of audio are announced to the other members separately, so
    // both lines are needed for one click.
    ASSERT_TRUE(Reported("DELIVER 10006 swh brdvideo 10001"));
    ASSERT_TRUE(Reported("DELIVER 10006 swh brdaudio 10001"));
    EXPECT_EQ(room->videoBroadcasting, 1);
    EXPECT_EQ(room->audioBroadcasting, 1);
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("您开始了广播视音频。")));
    EXPECT_TRUE(room->TextView()->Links().empty());
    Control("ROOMCONTROL 801 10005 10001 cancelVA - no", "ROOMCONTROL");
    // Both flags must be back at 0, because the next part checks that a withdrawn grant leaves
    // video off.
    ASSERT_TRUE(WaitFor([&] { return room->videoBroadcasting + room->audioBroadcasting == 0; }));

    // Taken back before the user answered, the question's links go.
    Control("ROOMCONTROL 801 10005 10001 giveVd - no", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return room->TextView()->Links().size() == 2u; }));
    Control("ROOMCONTROL 801 10005 10001 cancelVd - no", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return room->TextView()->Links().empty(); }));
    EXPECT_EQ(room->videoBroadcasting, 0);

    // The setting the user chose answers at once.
    struct Row {
        int mode;
        const char* grant;
        const char* line;
        int video;
        int audio;
    };
    // The order matters. The accepted grant leaves the video broadcast running, so if it came
    // first, the row that refuses would find video at 1 where it expects 0.
    const Row rows[] = {
        {2, "giveAd", "主持人授予了您 广播音频 的权限，系统按您的会议设置自动谢绝，没有打开您的麦克风。", 0, 0},
        {1, "giveVd", "主持人授予了您 广播视频 的权限，系统按您的会议设置自动开始了广播。", 1, 0},
    };
    for (const Row& row : rows) {
        room->settings.autoAvRequests = row.mode;
        Control(QByteArray("ROOMCONTROL 801 10005 10001 ") + row.grant + " - no", "ROOMCONTROL");
        ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QString::fromUtf8(row.line)); }))
            << row.grant << ": " << ViewText(*room).toStdString();
        EXPECT_TRUE(room->TextView()->Links().empty()) << row.grant;
        EXPECT_EQ(room->videoBroadcasting, row.video) << row.grant;
        EXPECT_EQ(room->audioBroadcasting, row.audio) << row.grant;
    }
}

TEST_F(MeetingRequestsTest, AnOwnRequestFromTheMemberMenuIsWithdrawnByItsCancelLink)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterRoom801();
    ASSERT_NE(room, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseFromMemberMenu(*room, 10006, QStringLiteral("接收对方的视频")));
    ASSERT_TRUE(Reported("CONTROL 10001 10006 send video request"));
    ASSERT_TRUE(WaitFor([&] {
        return ViewText(*room).contains(QStringLiteral("您正请求接收来自 10006 的视频，请等待回应或者 取消 该请求。"));
    })) << ViewText(*room).toStdString();
    // An own request offers one link, to cancel it, where a request from a member offers two.
    ASSERT_EQ(room->TextView()->Links().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(ClickText(*room->TextView(), QStringLiteral("取消")));
    // The withdrawal is sent to the member too, so that the other side can drop the question.
    ASSERT_TRUE(Reported("CONTROL 10001 10006 CRrecv video -"));
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("您取消了接收对方视频的请求。")));
    EXPECT_TRUE(room->TextView()->Links().empty());

    // The withdrawn request's late "yes" starts nothing.
    Control("ROOMCONTROL 801 10006 10001 send video yes", "ROOMCONTROL");
    Control("ROOMSAY 801 10006 0 all after", "ROOMSAY");
    // The chat line follows the late answer, so when it shows, the answer has been handled and the
    // zeros below are final.
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral("after")); }));
    EXPECT_EQ(room->FindMember(10006)->recvVideo, 0);
    EXPECT_EQ(room->recvStreamCount, 0);

    // Asked again, the answer "yes" opens the member's video.
    ASSERT_NO_FATAL_FAILURE(ChooseFromMemberMenu(*room, 10006, QStringLiteral("接收对方的视频")));
    // Waits for the second line. The first request is still in the log, so a plain search for the
    // text would succeed at once.
    ASSERT_TRUE(WaitFor([&] { return Count("CONTROL 10001 10006 send video request") == 2; }));
    Control("ROOMCONTROL 801 10006 10001 send video yes", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return room->FindMember(10006)->recvVideo == 1; }));
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("10006 同意了您的 视频 请求，正准备接收 视频 .")));
    EXPECT_EQ(room->recvStreamCount, 1);
    EXPECT_TRUE(room->TextView()->Links().empty()) << "the answered request's cancel link is used up";
}

TEST_F(MeetingRequestsTest, TheSpeakingRightComesAndGoesOnlyByTheHost)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterRoom801();
    ASSERT_NE(room, nullptr);
    const QString refused = QStringLiteral("您没有发言权，请首先向主持人申请发言权。");
    Say(*room, QStringLiteral("first"));
    // Checked without a wait: the refusal comes from the window itself and needs no answer from
    // the server.
    ASSERT_TRUE(ViewText(*room).contains(refused));

    // An attendee's invite button applies for the right.
    QTest::mouseClick(room->InviteButton(), Qt::LeftButton);
    ASSERT_TRUE(Reported("CONTROL 10001 10005 applyspk - request"));
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("您正在向主持人申请发言权，请等待回应或者 取消 该请求。")));
    // The application stays pending until the host's answer, and the false grant below must not
    // use it up.
    EXPECT_EQ(room->speakApplyPending, 1);

    // A grant that claims to come from a member who is no host changes nothing.
    Control("ROOMCONTROL 801 10006 10001 givespk - yes", "ROOMCONTROL");
    Control("ROOMSAY 801 10006 0 all sync", "ROOMSAY");
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral("sync")); }));
    EXPECT_EQ(room->hasSpeakRight, 0);
    // Still pending, so the host's real grant that follows answers the same application.
    EXPECT_EQ(room->speakApplyPending, 1);

    Control("ROOMCONTROL 801 10005 10001 givespk - yes", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return room->hasSpeakRight == 1; }));
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("主持人向您授予了发言权.")));
    EXPECT_TRUE(room->TextView()->Links().empty()) << "the application's cancel link is used up";
    // The side page's "申请发言权" has nothing more to ask for.
    CHoverIconButton* apply = room->SidePage()->OwnPage().Button(1413);
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(apply->isEnabled());
    Say(*room, QStringLiteral("second"));
    // The message reaching the other member shows that the right works, not just that the flag is
    // set.
    ASSERT_TRUE(Reported("DELIVER 10006 swh msg 10001"));

    Control("ROOMCONTROL 801 10005 10001 cancelspk - yes", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return room->hasSpeakRight == 0; }));
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("主持人取消了您的发言权.")));
    EXPECT_TRUE(apply->isEnabled()) << "revoked, the right may be asked for again";
    Say(*room, QStringLiteral("third"));
    // Two refusals belong to "first" and "third". A third one would mean that "second" was refused
    // despite the grant.
    EXPECT_EQ(ViewText(*room).count(refused), 2);
}

TEST_F(MeetingRequestsTest, TheHostAnswersASpeakingApplicationWithItsLinks)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // Here the user is the host, so the application comes in and is answered instead of being
    // sent.
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    room->resize(900, 600);
    Control("ROOMCONTROL 805 10007 10001 applyspk - request", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral("10007 向您申请发言权,您是要 接收还是谢绝该请求。")); }))
        << ViewText(*room).toStdString();
    ASSERT_NO_FATAL_FAILURE(ClickText(*room->TextView(), QStringLiteral("谢绝")));
    // Refusing an application sends the same command that takes a granted right back, cancelspk.
    ASSERT_TRUE(Reported("CONTROL 10001 10007 cancelspk - -"));
    EXPECT_TRUE(ViewText(*room).contains(QStringLiteral("您拒绝了 10007 的发言权申请.")));
    EXPECT_TRUE(room->TextView()->Links().empty());

    // The member menu grants it unasked and removes a member; a host's line there cannot be removed.
    ASSERT_NO_FATAL_FAILURE(ChooseFromMemberMenu(*room, 10006, QStringLiteral("授予其发言权")));
    ASSERT_TRUE(Reported("CONTROL 10001 10006 givespk - -"));
    ASSERT_NO_FATAL_FAILURE(ChooseFromMemberMenu(*room, 10007, QStringLiteral("把对方请出会议室")));
    ASSERT_TRUE(Reported("DELIVER 10007 dele"));
    // The removal is seen at both ends: the member is told by the line above, and the host's own
    // list drops it here.
    EXPECT_TRUE(WaitFor([&] { return room->FindMember(10007) == nullptr; }));
}

} // namespace

namespace {

// Writes the pictures of the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(MeetingRequestsTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    // An unset variable and an empty one read the same, so both skip the test.
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterRoom801();
    ASSERT_NE(room, nullptr);
    room->show();
    Control("ROOMCONTROL 801 10006 10001 send video request", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return room->TextView()->Links().size() == 2; }));
    // Saving into a folder that does not exist returns false, which the test reports as a failure.
    EXPECT_TRUE(room->grab().save(folder + "/conference-request-prompt.png"));

    serverLog->Control("MCUECHO 10006");
    ASSERT_FALSE(serverLog->WaitLine("DONE MCUECHO").isEmpty());
    // Accepting starts the local camera. With the echo on, its slices come back as 10006's and
    // fill that member's tile.
    ASSERT_NO_FATAL_FAILURE(ClickText(*room->TextView(), QStringLiteral("接收")));
    ASSERT_NO_FATAL_FAILURE(ChooseFromMemberMenu(*room, 10006, QStringLiteral("接收对方的视频")));
    Control("ROOMCONTROL 801 10006 10001 send video yes", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return room->FindMember(10006)->recvVideo == 1; }));
    ASSERT_NO_FATAL_FAILURE(ChooseFromRoomMenu(*room, QStringLiteral("窗口(&W)"), QStringLiteral("四分屏幕")));
    // The mode changes at once but the picture comes later, so both are awaited before the window
    // is captured.
    ASSERT_TRUE(WaitFor([&] { return room->windowMode == 3 && PatternShows(*room->TilesPage()); }, 10000));
    // Ends one period of the bit rate count, so that the caption is brought up to date before the
    // picture is taken.
    timers.Advance(CVideoSubPage::BIT_RATE_MS);
    EXPECT_TRUE(room->grab().save(folder + "/conference-tiles.png"));
    serverLog->Control("MCUECHO off");
}

} // namespace
