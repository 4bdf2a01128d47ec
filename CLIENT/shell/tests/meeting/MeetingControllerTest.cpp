/*
 * Drives CMeetingController directly, without a server or a real room window. Calls go in through
 * its public methods, and what it does comes out in recorders: ConferencePeers logs the links,
 * RecordingPopup the notices, and the lambdas from Links fill the fixture's counters and lists.
 * Several answers are only queued while a record is being handled, so the tests run the posted
 * events before they look at the result. The tests cover the conference links, records that match
 * no open room, refusals, invitations, and how the main window gives way to a room that fills the
 * screen.
 */
#include "ClientSettings.h"
#include "DiscussInviteDlg.h"
#include "GbkText.h"
#include "MeetingController.h"
#include "MeetingHost.h"
#include "ModalWatcher.h"
#include "NarrowFakes.h"
#include "NeighbourServices.h"
#include "ServerEvents.h"
#include "SettingsTestSupport.h"
#include "UserLists.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

using namespace narrowfakes;

namespace {

constexpr std::uint32_t kSignedInUid = 10001;
// Room number used in the tests' records. Only the whole-screen test enters it in the room list,
// so elsewhere records naming it find no open room.
constexpr DWORD kHeldRoom = 801;

// The conference links of the peer channel: every call written down, each link numbered from 31.
class ConferencePeers final : public IPeerServices {
public:
    void InitMediaHub(HWND) override {}
    void SetEchoCancel(bool) override {}
    void DeleteMediaHub() override {}
    void Start(std::uint32_t, HWND) override {}
    void Stop() override {}
    void FexInit(std::uint32_t) override {}
    void FexShutdown() override {}
    void StartChannel(std::uint32_t uid, HWND owner) override
    {
        // The owner is logged too, so the tests see that the channel is started for the main
        // window's handle.
        log.push_back("channel " + std::to_string(uid) + " " + std::to_string(owner));
    }
    void StopChannel() override {}
    void SetUdpServerAddress(const char*, std::uint16_t) override {}
    void SetRelayServer(const char*, int) override {}
    void ClearPeerLink(std::uint32_t) override {}
    void StopReachabilityCheck(std::uint32_t) override {}
    void RemoveUserLink(std::uint32_t) override {}
    void CloseAllPeerLinks() override {}
    void CloseIdlePeerLinks() override {}
    bool OnNewPtp(const PeerStatusRecord&) override { return false; }
    std::uint32_t OpenConferenceLink(std::uint32_t address, int port, int shortId) override
    {
        // The loopback address is logged as "local", which tells a link to the own machine from
        // one to a server even when the rest looks alike.
        log.push_back("open " + std::string(address == inet_addr("127.0.0.1") ? "local " : "") + std::to_string(port)
                      + " " + std::to_string(shortId));
        // A refusal returns 0, the value for no link, and uses up no number. Otherwise links count
        // up from 31, so a number in the log tells which opening it came from.
        return refuse ? 0 : nextLink++;
    }
    void CloseConferenceLink(std::uint32_t link) override { log.push_back("close " + std::to_string(link)); }

    std::vector<std::string> log;
    std::uint32_t nextLink = 31;
    bool refuse = false;
};

// The rooms' host with nothing behind it.
class QuietMeetingHost final : public IMeetingHost {
public:
    std::uint32_t OwnUid() const override { return kSignedInUid; }
    std::string OwnDisplayName() override { return "me"; }
    std::string UserDisplayName(std::uint32_t uid) override { return std::to_string(uid); }
    bool IsOnline() const override { return true; }
    int AddAvRelayStream(DWORD, DWORD, HWND, const RECT&, const RECT&, DWORD, DWORD, DWORD) override { return 0; }
    int AddAvRelaySource(DWORD, DWORD, DWORD) override { return 0; }
    int RemoveAvRelayStream(DWORD, DWORD, DWORD) override { return 0; }
    int RemoveAvRelaySource(DWORD, DWORD, DWORD) override { return 0; }
    void SetVideoRect(DWORD, DWORD, const RECT&, const RECT&, DWORD, HWND) override {}
    DWORD TakeVideoBytes(DWORD, DWORD, DWORD) override { return 0; }
    int LocalMcuPort() const override { return 0; }
    // The link calls on the room's side do nothing here, so the log in ConferencePeers shows just
    // what was asked of the controller itself.
    int ConnectLocalMcu(int) override { return 0; }
    std::uint32_t OpenMcuConnection(std::uint32_t, int, int, std::uint32_t) override { return 0; }
    int SendMcuHello(std::uint32_t) override { return 0; }
    void CloseMcuConnection() override {}
    void CloseMcuLink(std::uint32_t) override {}
    void ForgetMeetingWindow(std::uint32_t, QWidget*) override {}
    void PostMainCommand(unsigned) override {}
    void OpenAvWizard(QWidget*) override {}
    void OpenAudioSettings(QWidget*) override {}
    std::vector<std::uint32_t> RunInviteDialog(QWidget*, int) override { return {}; }
    void StartPeerExchange(std::uint32_t) override {}
};

// Builds a zeroed record with its command and room number set. The casts rely on each record type
// starting with a MeetingRecordHead, or being one; a type with its head elsewhere would be written
// in the wrong place. Room 0 stands for a record that belongs to no room.
template <typename Record> Record Named(const char* cmd, DWORD roomId)
{
    Record record{};
    std::strcpy(reinterpret_cast<MeetingRecordHead&>(record).cmd, cmd);
    reinterpret_cast<MeetingRecordHead&>(record).mtid = roomId;
    return record;
}

class MeetingControllerTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The uid is set both in the global and in the lists. The controller is a member of the
        // fixture and was built before SetUp runs, so it can learn the uid only by reading it
        // later.
        g_dwLoginUid = kSignedInUid;
        users.SetLoginUid(kSignedInUid);
    }

    MeetingLinks Links()
    {
        MeetingLinks links;
        links.isTopMost = [this] { return topMost; };
        // Keeps the current state for isTopMost and also the list of changes, so a lowering that
        // is later undone still shows as false, true.
        links.setTopMost = [this](bool on) {
            topMost = on;
            topMostSet.push_back(on);
        };
        links.publishMediaRoutes = [this] { ++routesPublished; };
        links.queueMessageBox = [this](const QString& text) { messages.push_back(text); };
        links.peerAvControl = [this](const MeetingControlRecord& record) {
            asked.push_back("control " + std::to_string(record.src));
            // An unusual result, so a test can tell that OnEvent passed it on and did not answer
            // with its own 1.
            return 7;
        };
        links.chatWindow = [this](std::uint32_t uid) -> CChatDlg* {
            asked.push_back("chat " + std::to_string(uid));
            // No chat window exists in these tests; the request is noted and the controller has to
            // cope with getting none.
            return nullptr;
        };
        return links;
    }

    // The main window: it parents the questions and the rooms are placed beside it.
    QWidget window;
    static constexpr HWND kMainHwnd = 4242;
    CUserLists users;
    ConferencePeers peers;
    RecordingPopup popup;
    // Takes references to the members above, so it has to stay declared after them: they are built
    // first and destroyed last. The recorders below are not built yet when Links runs; the lambdas
    // only capture this and must not be called while the controller is being built.
    CMeetingController meetings{window, kMainHwnd, users, peers, popup, std::make_unique<QuietMeetingHost>(), Links()};

    bool topMost = true;
    std::vector<bool> topMostSet;
    int routesPublished = 0;
    std::vector<QString> messages;
    std::vector<std::string> asked;
};

} // namespace

TEST_F(MeetingControllerTest, ConferenceLinksGoOnThePeerChannelAndEachChangeIsPublished)
{
    const std::uint32_t server = inet_addr("10.0.0.9");
    // MCU_SHORT_ID is the 21 that appears in the expected log.
    EXPECT_EQ(meetings.OpenMcuConnection(server, 4000, MCU_SHORT_ID, kHeldRoom), 31u);
    EXPECT_EQ(meetings.ServerLink(), 31u);
    // A second room's link replaces the first, which closes before the new one opens.
    EXPECT_EQ(meetings.OpenMcuConnection(server, 4001, MCU_SHORT_ID, kHeldRoom), 32u);
    // Port 0 means there is no local server, so the call fails before it reaches the peers and
    // leaves no line in the log.
    EXPECT_EQ(meetings.ConnectLocalMcu(0), 0) << "no local server";
    EXPECT_EQ(meetings.ConnectLocalMcu(5000), 1);
    EXPECT_EQ(meetings.LocalLink(), 33u);
    // The server link's close event ends it, so leaving the room closes nothing more; the local one closes
    // when asked.
    meetings.OnLinkEvent(32, MCU_LINK_CLOSED, 0);
    EXPECT_EQ(meetings.ServerLink(), 0u);
    meetings.CloseMcuLink(kHeldRoom);
    meetings.CloseMcuConnection();
    EXPECT_EQ(meetings.LocalLink(), 0u);
    // The refused opening is still logged, as the fake writes its line before it answers 0.
    peers.refuse = true;
    EXPECT_EQ(meetings.OpenMcuConnection(server, 4002, MCU_SHORT_ID, kHeldRoom), 0u);

    const std::string channel = "channel 10001 " + std::to_string(kMainHwnd);
    // A server link starts the channel again before it opens; the local link does not. Link 32 has
    // no close line because its own event ended it, and the refused port 4002 comes last.
    const std::vector<std::string> expected{
        channel,    "open 4000 21", "close 31",     channel, "open 4001 21", "open local 5000 21",
        "close 33", channel,        "open 4002 21",
    };
    EXPECT_EQ(peers.log, expected);
    // Counted over the whole sequence, so a publish lost or added fails here even when the log of
    // links is unchanged.
    EXPECT_EQ(routesPublished, 7);
}

TEST_F(MeetingControllerTest, RecordsWithoutARoomGoToTheChatWindowsOrAreDropped)
{
    auto control = Named<MeetingControlRecord>("control", 0);
    control.src = 20002;
    auto board = Named<MeetingDataRecord>("swh", 0);
    std::strcpy(board.subcmd, "wbd");
    board.src = 20003;
    // The same board record, but for a room number. It must not fall through to a chat window just
    // because that room is not open.
    auto roomBoard = board;
    roomBoard.head.mtid = kHeldRoom;
    auto media = Named<MeetingDataRecord>("swh", 0);
    std::strcpy(media.subcmd, "video");
    media.src = 20004;
    auto unknown = Named<MeetingRecordHead>("zzz", 0);
    auto member = Named<MeetingMemberRecord>("list", kHeldRoom);

    const struct {
        // Only a reference is kept, so the records above have to outlive the table.
        const MeetingRecordHead& record;
        int result;
        std::vector<std::string> asked;
    } cases[] = {
        {control.head, 7, {"control 20002"}},
        {board.head, 1, {"chat 20003"}},
        {roomBoard.head, 1, {}},
        {media.head, 1, {}},
        {unknown, 1, {}},
        {member.head, 1, {}},
    };
    for (const auto& c : cases) {
        asked.clear();
        // Control records return what peerAvControl answered, here 7; the others return 1 whether
        // they were used or dropped.
        EXPECT_EQ(meetings.OnEvent(c.record), c.result) << c.record.cmd;
        EXPECT_EQ(asked, c.asked) << c.record.cmd;
    }
}

TEST_F(MeetingControllerTest, ARefusalAnswersOnlyTheUsersOwnApplicationOnce)
{
    auto refused = Named<MeetingApplyRecord>("apply", kHeldRoom);
    auto other = Named<MeetingApplyRecord>("apply", kHeldRoom + 1);
    // Notes that the user asked to join room 801. The first matching refusal uses the note up.
    meetings.NoteApplication(kHeldRoom);

    // Three refusals: one for the room applied for, one for room 802, and the first again. Only
    // the first may show a notice, so one popup is expected in all.
    for (const auto* answer : {&refused, &other, &refused})
        EXPECT_EQ(meetings.OnEvent(answer->head), 1);
    EXPECT_TRUE(popup.calls.empty()) << "the answers run after the connection's handler";
    // Runs the queued work now; without it the popup would still be empty at the checks below.
    QCoreApplication::sendPostedEvents();

    const std::vector<std::string> calls{"hide", "show activated"};
    EXPECT_EQ(popup.calls, calls);
    ASSERT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(popup.shown[0].kind, POPUP_KIND_NETWORK);
    EXPECT_TRUE(popup.shown[0].text.contains(QStringLiteral("主持人拒绝了您加入")))
        << popup.shown[0].text.toStdString();
}

TEST_F(MeetingControllerTest, AFailedServerConnectionIsToldOnceTheHandlerReturned)
{
    // A result of 1 is success and says nothing; 0 queues the message. Queueing it lets the
    // connection's handler return first.
    EXPECT_EQ(meetings.OnMcuConnectResult(1), 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(meetings.OnMcuConnectResult(0), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("MCU网络连接失败"))) << messages[0].toStdString();
}

TEST_F(MeetingControllerTest, AnInvitationNamesTheInviterFromTheListsAndADeclineEntersNothing)
{
    auto known = std::make_unique<UserRecord>();
    known->uid = 20005;
    // The record holds the nick in GBK, so the text is converted on the way in, and the dialog has
    // to show it converted back.
    GbkSafeCopy(known->nick, sizeof known->nick, QStringToGbk(QStringLiteral("老王")).c_str());
    users.m_listOtherUsers.push_back(std::move(known));

    const struct {
        std::uint32_t inviter;
        QString shown;
    } cases[] = {
        {20005, QStringLiteral("老王")},
        {20006, QStringLiteral("20006")},
    };
    for (const auto& c : cases) {
        auto invitation = Named<MeetingInviteRecord>("invite", kHeldRoom);
        invitation.compere = c.inviter;
        std::strcpy(invitation.title, "t1");
        QString name;
        QString text;
        shelltest::ModalWatcher modal;
        // Has to be set up before the posted events run: the question is modal and would block
        // there until something closes it. The texts are copied out before reject, while the
        // dialog still exists.
        modal.WhenModal<CDiscussInviteDlg>([&](CDiscussInviteDlg& dialog) {
            name = dialog.findChild<QLabel*>(QStringLiteral("inviterName"))->text();
            text = dialog.TextLabel()->text();
            dialog.reject();
        });
        EXPECT_EQ(meetings.OnEvent(invitation.head), 1);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(name, c.shown);
        EXPECT_TRUE(text.endsWith(QStringLiteral("t1"))) << text.toStdString();
    }
    // Accepting would lead to a join and so to a link; an empty log shows that the decline went no
    // further.
    EXPECT_TRUE(peers.log.empty()) << "declined: no join";
    // The test never shows the window itself, so being visible is the controller's doing.
    EXPECT_TRUE(window.isVisible()) << "the main window comes up with the question";
}

TEST_F(MeetingControllerTest, ARoomThatTakesTheWholeScreenLowersTheMainWindowUntilItGoes)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect work = screen->availableGeometry();
    // A fifth of the width leaves four fifths of the screen for the room, so the main window need
    // not be lowered.
    const QRect strip(work.topLeft(), QSize(work.width() / 5, work.height()));
    // Leaves a strip 400 high below it: too low for the room's lists with a title bar.
    const QRect overTheTop(work.topLeft(), QSize(work.width(), work.height() - 400));
    // The last column lists the changes to the topmost state: false when the room is placed and
    // true when it goes, or nothing where the main window leaves enough space, is hidden, is not
    // topmost, or is set to stay on top.
    const struct {
        const char* name;
        bool shown;
        QRect place;
        int alwaysOnTop;
        bool topMost;
        std::vector<bool> set;
    } cases[] = {
        {"covered", true, work, 0, true, {false, true}},
        {"on top always", true, work, 1, true, {}},
        {"not on top", true, work, 0, false, {}},
        {"room beside", true, strip, 0, true, {}},
        {"a low strip below", true, overTheTop, 0, true, {false, true}},
        {"hidden", false, work, 0, true, {}},
    };
    for (const auto& c : cases) {
        window.setGeometry(c.place);
        window.setVisible(c.shown);
        g_Settings.bAlwaysOnTop = c.alwaysOnTop;
        topMost = c.topMost;
        topMostSet.clear();
        routesPublished = 0;
        QWidget room;
        // Entered by hand, as no room is really joined here; ForgetRoom then has an entry to take
        // out.
        KeyedListAdd(&meetings.Rooms(), kHeldRoom, &room, kKeyedKindOther);
        meetings.PlaceRoomWindow(room);
        EXPECT_TRUE(room.isVisible()) << c.name;
        // The room lives on the stack of this round, so it must leave the list before the round
        // ends, or the list would keep a pointer to a destroyed widget.
        meetings.ForgetRoom(kHeldRoom, &room);
        EXPECT_EQ(topMostSet, c.set) << c.name;
        // Placing and forgetting together publish once, whether or not the main window was
        // lowered.
        EXPECT_EQ(routesPublished, 1) << c.name;
        EXPECT_EQ(meetings.EnteredRoomCount(), 0) << c.name;
    }
}
