// Server answers that reach an open conference window, or open one.

#include "MeetingController.h"
#include "MeetingTestSupport.h"

#include "UserSettings.h"

#include <QComboBox>

using namespace meettest;

namespace {

// Each test signs in, makes the server send raw protocol lines through Control, and reads the
// effect off the room window, the conference link or the user store. The answers travel over a
// connection, so effects are waited for.
class MeetingAnswersTest : public MeetingWindowTest {
protected:
    // The member's name in the room's recipient box, empty when it is not there.
    static QString ShownName(CVideoMeetDlg& room, std::uint32_t uid)
    {
        // The search goes by the uid stored with the entry, not by its text, so a member is still
        // found after a rename.
        QComboBox* box = room.RecipientBox();
        const int at = box->findData(uid);
        return at < 0 ? QString() : box->itemText(at);
    }
    void Answer(const char* tid, const char* uid, const char* nick)
    {
        Control(QByteArray("@u10001 SEND INF -tid '") + tid + "' -uid '" + uid + "' -nick '" + nick + "'", "SEND");
    }
};

} // namespace

TEST_F(MeetingAnswersTest, OnlyARefreshAnswerRenamesAMember)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterAndLogIn(kRoom);
    ASSERT_NE(room, nullptr);
    // Both names must be listed first; otherwise an empty text would be remembered as the old
    // name.
    ASSERT_TRUE(WaitFor([&] { return !ShownName(*room, 10006).isEmpty() && !ShownName(*room, 10005).isEmpty(); }));
    const QString before = ShownName(*room, 10006);

    // Details asked for other reasons, then a refresh of the other member: the answers come in order.
    for (const char* tid : {"inf_new", "inf_init"})
        Answer(tid, "10006", "Renamed");
    Answer("inf_fre", "10005", "Refreshed");
    // Serves as the marker: once 10005 shows its new name, the two earlier answers for 10006 have
    // been handled, so the unchanged name below is not just a check made too early.
    ASSERT_TRUE(WaitFor([&] { return ShownName(*room, 10005) == QStringLiteral("Refreshed"); }));
    EXPECT_EQ(ShownName(*room, 10006), before);

    Answer("inf_fre", "10006", "Renamed");
    EXPECT_TRUE(WaitFor([&] { return ShownName(*room, 10006) == QStringLiteral("Renamed"); }));
}

TEST_F(MeetingAnswersTest, AJoinAcknowledgementWithoutTheLobbyOpensTheRoomWithVideoPortZero)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_EQ(dlg().Meetings().List(), nullptr);
    Control("@u10001 SEND ACK -tid '_jn00000801'", "SEND");
    ASSERT_TRUE(WaitFor([&] { return Room(kRoom) != nullptr; }));
    EXPECT_EQ(Room(kRoom)->mcuVport, 0u);
    EXPECT_EQ(Room(kRoom)->mcuPort, 0u);
}

TEST_F(MeetingAnswersTest, ALostConferenceLinkIsClosedAndItsAddressNoLongerGiven)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NE(EnterAndLogIn(kRoom), nullptr);
    char address[64] = {};
    int port = 0;
    ASSERT_EQ(GetMcuServerAddress(address, sizeof address, &port), 1);
    // The address belongs to the link that EnterAndLogIn opened, so its port is the fixture
    // server's.
    EXPECT_EQ(port, server->port());

    // The conference link is the latest client of the server.
    Control("DROP", "DROP");
    // The result turns from 1 to 0 only after the client has noticed the drop, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return GetMcuServerAddress(address, sizeof address, &port) == 0; }));
    EXPECT_EQ(McuServerConnected(), 0);
}

TEST_F(MeetingAnswersTest, ADisplayNameForAMemberInNoListReachesTheRoomAndAnEmptyOneIsNotKept)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterAndLogIn(kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !ShownName(*room, 10006).isEmpty() && !ShownName(*room, 10005).isEmpty(); }));
    // Makes sure 10006 is in no user list, so the new name cannot have come from there.
    ASSERT_EQ(dlg().FindUser(10006), nullptr);
    const QString host = ShownName(*room, 10005);

    // The display-name service's answers, in order.
    Control("@u10001 SEND MRD -subcmd 'putdisplayname uid=\"10005\" tid=\"1\" displayname=\"\"'", "SEND");
    Control("@u10001 SEND MRD -subcmd 'putdisplayname uid=\"10006\" tid=\"2\" displayname=\"Sixer\"'", "SEND");
    ASSERT_TRUE(WaitFor([&] { return ShownName(*room, 10006) == QStringLiteral("Sixer"); }));
    // The empty name for 10005 was sent before Sixer, so it has been handled by now and the old
    // name must still stand.
    EXPECT_EQ(ShownName(*room, 10005), host);
    char kept[64] = {};
    // Opened for the signed-in account, under which the names of others are kept, and paired with
    // CloseUserStore at the end.
    ASSERT_TRUE(OpenUserStore(10001));
    EXPECT_TRUE(GetSignName(10006, kept, sizeof kept));
    EXPECT_STREQ(kept, "Sixer");
    EXPECT_FALSE(GetSignName(10005, kept, sizeof kept)) << kept;
    CloseUserStore(10001);
}
