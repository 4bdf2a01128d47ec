// Which details answers reach the members shown in an open conference window.

#include "MeetingTestSupport.h"

#include <QComboBox>

using namespace meettest;

namespace {

class MeetingMemberDetailsTest : public MeetingWindowTest {
protected:
    // The member's name in the room's recipient box, empty when it is not there.
    static QString ShownName(CVideoMeetDlg& room, std::uint32_t uid)
    {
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

TEST_F(MeetingMemberDetailsTest, OnlyARefreshAnswerRenamesAMember)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterAndLogIn(kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !ShownName(*room, 10006).isEmpty() && !ShownName(*room, 10005).isEmpty(); }));
    const QString before = ShownName(*room, 10006);

    // Details asked for other reasons, then a refresh of the other member: the answers come in order.
    for (const char* tid : {"inf_new", "inf_init"})
        Answer(tid, "10006", "Renamed");
    Answer("inf_fre", "10005", "Refreshed");
    ASSERT_TRUE(WaitFor([&] { return ShownName(*room, 10005) == QStringLiteral("Refreshed"); }));
    EXPECT_EQ(ShownName(*room, 10006), before);

    Answer("inf_fre", "10006", "Renamed");
    EXPECT_TRUE(WaitFor([&] { return ShownName(*room, 10006) == QStringLiteral("Renamed"); }));
}
