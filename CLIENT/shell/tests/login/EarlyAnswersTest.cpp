// A server that answers before it was asked: nothing it says before the login signs the user in, fills
// the lists or the queue, or gets the password out of the client in plain text.

#include "LoginDlg.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "StoredRecords.h"
#include "WaitingQueue.h"

using namespace shelltest;

namespace {

struct EarlyCase {
    const char* name;
    // Sent in plain text the moment the client connects, before it sends anything.
    const char* line;
    // The client's own requests that the server leaves unanswered, so that only the early line could
    // carry the login further.
    std::vector<const char*> ignored;
};

void PrintTo(const EarlyCase& c, std::ostream* out)
{
    *out << c.name;
}

const EarlyCase kEarly[] = {
    {"Acknowledgement", "ACK -tid 'log_012' -timenow '20261214070001' -timelast '20261213070000' -exip '1.2.3.4'",
     {"LOG"}},
    {"TransportAnswer", "PRO -tid 'pro00000000' -request 'go' -cmd 'trspt' -src '10001' -enc 'plain' -random 'r'",
     {"PRO"}},
    {"ContactList", "LST -tid 'tid_contact' -total '1' -number '1' -uid '20009' -nick 'mallory'", {}},
    {"ChatText", "MSG -tid 'msg_1' -type 'txt' -src '20009' -dst '10001' -timenow '20261214070001' -content 'hi'", {}},
};

class EarlyAnswersTest : public MainWindowTest, public ::testing::WithParamInterface<EarlyCase> {};

} // namespace

TEST_P(EarlyAnswersTest, LeaveTheClientWhereItsOwnRequestsLeaveIt)
{
    const EarlyCase& c = GetParam();
    // The early line, then a refusal of the version check that moves the client on to its own "PRO".
    QStringList args{"--on-connect", QString::fromLatin1(c.line), "--on-connect", "NAK -tid 'udt_012' -e '1'",
                     "--ignore", "UDT"};
    for (const char* command : c.ignored)
        args << "--ignore" << QString::fromLatin1(command);
    vortest::Fixture server("main_server.py", args);
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    CMainDlg& main = MakeWindow();
    LoginThroughPanel(main, server.port());
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 plain \"PRO").isEmpty());

    if (c.ignored.empty()) {
        // The login itself goes through; what came before it left no trace.
        ASSERT_TRUE(WaitFor([&] { return main.m_bLoginDone == 1; }));
        main.SetTimer(TIMER_RELEASE_HELD, 1011);
        timers.Advance(1011);
        EXPECT_EQ(main.FindUser(20009), nullptr);
        EXPECT_TRUE(main.Waiting().Items().empty());
        EXPECT_TRUE(vortest::StoredRecordTexts(10001, 20009).empty());
    } else {
        // Only the early line could carry the login on, and it does not.
        EXPECT_FALSE(WaitFor([&] { return main.m_bLoginDone == 1; }, 500));
        EXPECT_EQ(g_bContactsLoaded, 0);
    }
    for (const QByteArray& line : serverLog.Lines())
        EXPECT_FALSE(line.startsWith("RECV 1 plain \"LOG")) << "the password left in plain text: " << line.constData();
}

INSTANTIATE_TEST_SUITE_P(Answers, EarlyAnswersTest, ::testing::ValuesIn(kEarly),
                         [](const auto& info) { return std::string(info.param.name); });
