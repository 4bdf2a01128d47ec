// What a received text and an acknowledged one do to the recent contacts and the sender's record.

#include "LoginTestSupport.h"
#include "MainWindowTestSupport.h"
#include "RecentContactsPanel.h"

using namespace shelltest;

namespace {

class MessageRoutesTest : public MainWindowTest {
protected:
    void SignIn(vortest::Fixture& server)
    {
        ASSERT_TRUE(server.started());
        MakeWindow();
        LoginThroughPanel(dlg(), server.port());
        ASSERT_TRUE(WaitFor([] { return g_bContactsLoaded == 1; }));
        // Texts wait until the lists are in.
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        g_Settings.bAutoPopupMessage = 0;
    }
    std::vector<std::uint32_t> Recent() const
    {
        std::vector<std::uint32_t> uids;
        for (const RecentEntry& entry : m_dlg->RecentContactsPanel()->Entries())
            uids.push_back(entry.uid);
        return uids;
    }
};

} // namespace

TEST_F(MessageRoutesTest, ATextFromANewSenderMakesItsRecordReachableAndHeadsTheRecentContacts)
{
    vortest::Fixture server("main_server.py");
    ServerLog serverLog(server);
    ASSERT_NO_FATAL_FAILURE(SignIn(server));
    serverLog.Control("SEND MSG -tid 'msg_00010001_00001' -type 'txt' -src '20002' -dst '10001' "
                      "-timenow '20261214070000' -content 'hi'");
    ASSERT_TRUE(WaitFor([&] { return !dlg().m_waitingItems.empty(); }));
    const UserRecord* sender = dlg().FindUser(20002);
    ASSERT_NE(sender, nullptr);
    EXPECT_STREQ(sender->status, "online") << "it just wrote, so it is taken as reachable";
    EXPECT_EQ(Recent(), std::vector<std::uint32_t>{20002});
}

TEST_F(MessageRoutesTest, AnAcknowledgedTextMovesItsAddresseeToTheHeadOfTheRecentContacts)
{
    vortest::Fixture server("main_server.py");
    ServerLog serverLog(server);
    ASSERT_NO_FATAL_FAILURE(SignIn(server));
    serverLog.Control("SEND MSG -tid 'msg_00010001_00001' -type 'txt' -src '20002' -dst '10001' "
                      "-timenow '20261214070000' -content 'hi'");
    ASSERT_TRUE(WaitFor([&] { return Recent() == std::vector<std::uint32_t>{20002}; }));

    // The server's acknowledgements, in order: 1000 itself is not a user to move.
    serverLog.Control("SEND ACK -tid 'msg_00001000_00001'");
    serverLog.Control("SEND ACK -tid 'msg_00020001_00007'");
    ASSERT_TRUE(WaitFor([&] { return !Recent().empty() && Recent().front() == 20001u; }));
    EXPECT_EQ(Recent(), (std::vector<std::uint32_t>{20001, 20002}));
}
