/*
 * Sends a table of meeting requests to a local TCP server and compares the bytes that arrive with
 * expected text. A table row pairs a call with its line and the rule that picks its connection;
 * RunCases makes the calls in one phase of the conference connection and appends what must arrive
 * to one expected stream per connection. The streams are compared whole at the end, so a lost,
 * repeated, misplaced or misrouted line shows up. The main connection must be accepted before the
 * conference one, because the server tells them apart by order of arrival. The last test checks
 * which tids count as meeting tids and needs no server.
 */
#include "LoginRequests.h"
#include "MeetingRequests.h"
#include "ServerConnection.h"
#include "ServerLoopback.h"
#include "ServerOwner.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using loopback::EnsureApplication;
using loopback::WaitFor;

// The expected texts spell this uid out as '10001', and as 00010001 in the tid of Apply, so a
// change here has to be made there too.
constexpr std::uint32_t kOwnUid = 10001;

// Which connection a request may take.
enum class Route {
    Main,      // always the main connection
    ByMtid,    // the conference connection when a conference was started and the request names one
    ByStarted, // the conference connection whenever a conference was started
};

// Cases fills this struct by position, so the order of the fields matters.
struct RequestCase {
    const char* name;
    Route route;
    // Must equal the mtid that send passes: RunCases predicts the connection from this copy and
    // cannot look inside the call.
    std::uint32_t mtid;
    // Gives 1 when the request was sent and 0 when it was refused.
    std::function<int()> send;
    std::string text;          // as it leaves on the main connection
    std::string conferenceText; // as it leaves on the conference connection, when it differs
};

// The Join line carries this address as -inip. It is asked for at run time because it differs from
// machine to machine.
std::string LocalAddressText()
{
    char text[16] = {};
    GetLocalAddress(nullptr, text, sizeof text);
    return text;
}

std::vector<RequestCase> Cases()
{
    const std::string ip = LocalAddressText();
    // The quotes in this value must arrive doubled, as ''1'', while its line feed goes out
    // unchanged inside the field.
    const std::string data = "WBD -x '1'\n";
    // The largest slice a receiver can read back: a field value of 639 bytes.
    const std::string bigData = "WBD -blob '" + std::string(626, 'd') + "'\n";
    // Most tids join a prefix with numbers padded to eight digits: Kick with mtid 5 and uid 20002
    // gives _kc00000005_00020002. Bulletin pads 42 to ten places with blanks, BulletinGet with
    // zeros. The 639 bytes of bigData are 11 of head, 626 of d and 2 of tail; doubling its two
    // quotes puts 641 bytes on the wire and the request is still accepted. The lambdas copy data
    // and bigData because they run after this function has returned.
    return {
        {"QueryAll", Route::Main, 0, [] { return SendMeetingQueryAll(); },
         "VMT -tid '_qy_all' -cmd 'qry' -cond 'all'\n", ""},
        {"Access", Route::ByMtid, 5, [] { return SendMeetingAccess(5, "p'w"); },
         "VMT -tid '_ac00000005' -cmd 'access' -mtid '5' -passwd 'p''w'\n",
         "VMT -tid '_ac00000005' -cmd 'access' -mtid '5' -passwd 'p''w' -uid '10001'\n"},
        {"Join", Route::ByMtid, 5, [] { return SendMeetingJoin(5, 4000); },
         "VMT -tid '_jn00000005' -cmd 'join' -mtid '5' -inip '" + ip + "' -disport '4000'\n",
         "VMT -tid '_jn00000005' -cmd 'join' -mtid '5' -inip '" + ip + "' -disport '4000' -uid '10001'\n"},
        {"Apply", Route::ByMtid, 5, [] { return SendMeetingApply(5); },
         "VMT -tid '_aj00000005_00010001' -cmd 'apply' -src '10001' -mtid '5' -request 'go'\n", ""},
        {"ApplyAnswer", Route::Main, 5, [] { return SendMeetingApplyAnswer(5, 20002, "1.2.3.4", 9000, 9001, "ok"); },
         "VMT -tid '_jb00000005_00020002' -cmd 'apply' -dst '20002' -mtid '5' -result 'ok' -mcuip '1.2.3.4' "
         "-mcuport '9000' -vport '9001'\n",
         ""},
        {"Invite", Route::Main, 5,
         [] { return SendMeetingInvite(5, 20002, "1.2.3.4", 9000, 9001, "Weekly", "Room 2"); },
         "VMT -tid '_iv00000005_00020002' -cmd 'invite' -compere '10001' -uid '20002' -mtid '5' -title 'Weekly' "
         "-note 'Room 2' -request 'go' -mcuip '1.2.3.4' -mcuport '9000' -vport '9001'\n",
         ""},
        {"Quit", Route::ByMtid, 5, [] { return SendMeetingQuit(5); }, "VMT -tid '_qt00000005' -cmd 'quit' -mtid '5'\n",
         ""},
        {"QuitNoConference", Route::ByMtid, 0, [] { return SendMeetingQuit(0); },
         "VMT -tid '_qt00000000' -cmd 'quit' -mtid '0'\n", ""},
        {"Kick", Route::ByMtid, 5, [] { return SendMeetingKick(5, 20002); },
         "VMT -tid '_kc00000005_00020002' -cmd 'dele' -uid '20002' -mtid '5'\n", ""},
        {"AskSpeak", Route::ByMtid, 5, [] { return SendMeetingAskSpeak(5, 20002, "speak"); },
         "VMT -tid '_as00000005_00020002' -cmd 'control' -subcmd 'speak' -src '10001' -mtid '5' -dst '20002' "
         "-request 'go'\n",
         ""},
        {"GrantSpeakNo", Route::ByMtid, 5, [] { return SendMeetingGrantSpeak(5, 20002, "speak", 1, 0); },
         "VMT -tid '_gs00000005_00020002' -cmd 'control' -subcmd 'speak' -src '10001' -mtid '5' -dst '20002' "
         "-result 'no'\n",
         ""},
        {"GrantSpeakUnanswered", Route::ByMtid, 5, [] { return SendMeetingGrantSpeak(5, 20002, "speak", 0, 1); },
         "VMT -tid '_gs00000005_00020002' -cmd 'control' -subcmd 'speak' -src '10001' -mtid '5' -dst '20002'\n",
         ""},
        {"ControlRequest", Route::ByMtid, 5, [] { return SendMeetingControl(5, 20002, "video", "cam1", 1, 0); },
         "VMT -tid '_cm00000005_00020002' -cmd 'control' -subcmd 'video' -src '10001' -mtid '5' -dst '20002' "
         "-object 'cam1' -request 'go'\n",
         ""},
        {"ControlAnswer", Route::ByMtid, 5, [] { return SendMeetingControl(5, 20002, "video", "cam1", 0, 1); },
         "VMT -tid '_cm00000005_00020002' -cmd 'control' -subcmd 'video' -src '10001' -mtid '5' -dst '20002' "
         "-object 'cam1' -result 'yes'\n",
         ""},
        {"Text", Route::ByMtid, 5, [] { return SendMeetingText(5, 20002, 30003, 1, "html", "hi all"); },
         "VMT -tid '_mg00000005_00020002' -cmd 'swh' -subcmd 'msg' -src '10001' -mtid '5' -dst '20002' "
         "-targetid '30003' -ispri 'true' -type 'html' -timenow 'NOW' -content 'hi all'\n",
         ""},
        {"Bulletin", Route::ByMtid, 42, [] { return SendMeetingBulletin(42, "agenda", "txt"); },
         "VMT -tid '_bb_        42' -cmd 'bulletin' -subcmd 'brd' -mtid '42' -type 'txt' -content 'agenda'\n", ""},
        {"BulletinGet", Route::ByMtid, 42, [] { return SendMeetingBulletinGet(42); },
         "VMT -tid '_bg_0000000042' -cmd 'bulletin' -subcmd 'get' -mtid '42'\n", ""},
        {"BroadcastSwitchTo", Route::ByStarted, 5, [] { return SendMeetingBroadcastSwitch(5, "brdscrn", 20002, 1); },
         "VMT -tid '_bd_0000000005' -cmd 'swh' -subcmd 'brdscrn' -src '10001' -dst '20002' -mtid '5' "
         "-result 'true'\n",
         ""},
        {"BroadcastSwitchAll", Route::ByStarted, 0, [] { return SendMeetingBroadcastSwitch(0, "brdall", 0, 0); },
         "VMT -tid '_bd_0000000000' -cmd 'swh' -subcmd 'brdall' -src '10001' -mtid '0' -result 'false'\n", ""},
        {"ConferenceSpeak", Route::ByMtid, 5, [] { return SendMeetingConference(5, 20002, MEETING_ROLE_SPEAK, "o1"); },
         "VMT -tid '_CR00000005_00020002' -cmd 'control' -subcmd 'CRspeak' -src '10001' -mtid '5' -dst '20002' "
         "-object 'o1'\n",
         ""},
        {"ConferenceAll", Route::ByMtid, 5, [] { return SendMeetingConference(5, 20002, MEETING_ROLE_ALL, "o2"); },
         "VMT -tid '_CR00000005_00020002' -cmd 'control' -subcmd 'CRpALL' -src '10001' -mtid '5' -dst '20002' "
         "-object 'o2'\n",
         ""},
        {"Data", Route::ByMtid, 5, [data] { return SendMeetingData(5, 20002, 0, data.c_str(), 100, 0); },
         "VMT -tid '_ad_' -cmd 'swh' -subcmd 'wbd' -src '10001' -mtid '5' -dst '20002' -ispri 'false' -offlen '0' "
         "-totallen '100' -subcmd 'WBD -x ''1''\n'\n",
         ""},
        {"DataOfAWholeFieldValue", Route::ByMtid, 5,
         [bigData] { return SendMeetingData(5, 20002, 1, bigData.c_str(), 4000, 2000); },
         "VMT -tid '_ad_' -cmd 'swh' -subcmd 'wbd' -src '10001' -mtid '5' -dst '20002' -ispri 'true' -offlen '2000' "
         "-totallen '4000' -subcmd 'WBD -blob ''" +
             std::string(626, 'd') + "''\n'\n",
         ""},
    };
}

// A local server that accepts the main connection and then the conference connection and keeps what
// each of them wrote.
class TwoConnections {
public:
    TwoConnections()
    {
        EnsureApplication();
        // Port 0 lets the system choose a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Taken before the push, so the first socket gets 0 (main) and the second 1
                // (conference).
                const std::size_t index = m_accepted.size();
                m_accepted.push_back(socket);
                m_streams.emplace_back();
                // The handler keeps the index and not a reference to the string, since m_streams
                // may move its strings when it grows.
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, index] {
                    // TCP may deliver a line in pieces or several lines at once, so bytes are
                    // appended without looking for line ends.
                    m_streams[index] += socket->readAll().toStdString();
                });
            }
        });
    }

    // Qt gives 0 here when the server is not listening, which the first test checks before it
    // connects.
    quint16 port() const { return m_server.serverPort(); }
    std::size_t Accepted() const { return m_accepted.size(); }
    // Waits until the stream of the connection accepted as index ends with tail.
    bool WaitEnding(std::size_t index, const std::string& tail)
    {
        return WaitFor([&] {
            // A connection that has not been accepted yet reads as an empty stream, so the wait
            // goes on instead of indexing past the end.
            const std::string& s = m_streams.size() > index ? m_streams[index] : m_empty;
            return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
        });
    }
    // The stream with the 14-digit send time of conference texts written as NOW.
    std::string Stream(std::size_t index) const
    {
        // The send time changes from run to run, so "-timenow '20260101120000'" becomes "-timenow
        // 'NOW'", as the Text row expects.
        static const std::string key = "-timenow '";
        std::string s = m_streams.at(index);
        for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + 1)) {
            const std::size_t digits = at + key.size();
            // Replaces only a value of exactly 14 digits with its closing quote. Anything else
            // stays as received and makes the comparison fail. The size test comes first because
            // it guards the index after it.
            if (s.size() > digits + 14 && s[digits + 14] == '\'' &&
                s.find_first_not_of("0123456789", digits) == digits + 14)
                s.replace(digits, 14, "NOW");
        }
        return s;
    }

private:
    QTcpServer m_server;
    // Qt makes accepted sockets children of the server, so m_server deletes them and these
    // pointers own nothing.
    std::vector<QTcpSocket*> m_accepted;
    std::vector<std::string> m_streams;
    std::string m_empty;
};

class MeetingRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The connections and the login uid live outside the fixture, so both are reset before and
        // after a test to keep one test from affecting the next.
        ResetServerConnections();
        SetProtocolLoginUid(kOwnUid);
    }
    void TearDown() override
    {
        ResetServerConnections();
        SetProtocolLoginUid(0);
    }

    enum class Phase { NoConference, ConferenceUp, ConferenceClosed };

    // Runs every case and adds what it must write to the expected stream of its connection.
    void RunCases(Phase phase, std::string& mainStream, std::string& conferenceStream)
    {
        for (const RequestCase& c : Cases()) {
            // Quit with mtid 5 goes to main at first and to the conference connection once one was
            // started. QuitNoConference with mtid 0 stays on main, while BroadcastSwitchAll, also
            // with mtid 0, moves because its route is ByStarted.
            const bool toConference = phase != Phase::NoConference &&
                                      (c.route == Route::ByStarted || (c.route == Route::ByMtid && c.mtid != 0));
            // A request meant for a closed conference connection must fail and not fall back to
            // main. Nothing is added to either stream for it, so a stray line on main would break
            // the final comparison.
            const bool sendable = !toConference || phase == Phase::ConferenceUp;
            EXPECT_EQ(sendable ? 1 : 0, c.send()) << c.name;
            if (!sendable)
                continue;
            if (toConference)
                conferenceStream += c.conferenceText.empty() ? c.text : c.conferenceText;
            else
                mainStream += c.text;
        }
    }
};

TEST_F(MeetingRequestsTest, EveryRequestTakesItsConnectionWithItsBytes)
{
    TwoConnections server;
    ASSERT_NE(0, server.port());
    ConnectServer("127.0.0.1", server.port(), 0, nullptr);
    // Waiting here makes the main connection index 0 before the conference connection is begun.
    ASSERT_TRUE(WaitFor([&] { return server.Accepted() == 1; }));

    std::string mainStream;
    std::string conferenceStream;
    RunCases(Phase::NoConference, mainStream, conferenceStream);

    ASSERT_EQ(0, ConnectMcuServer("127.0.0.1", server.port()));
    // The server may accept before the client has noticed that it is connected, and requests fail
    // while it is still connecting, so both sides are awaited.
    ASSERT_TRUE(WaitFor([&] { return server.Accepted() == 2 && McuServerConnected() == 1; }));
    RunCases(Phase::ConferenceUp, mainStream, conferenceStream);
    // Sent last on the conference connection. Since TCP keeps order, its arrival proves that the
    // lines before it have arrived as well.
    const std::string echo = "VMT -tid 'echo' -cmd 'echo'\n";
    ASSERT_EQ(1, SendMeetingEcho());
    conferenceStream += echo;

    // Closing the conference connection does not clear the started flag: requests for a conference
    // are not sent until the next conference connect.
    CloseMcuServer();
    RunCases(Phase::ConferenceClosed, mainStream, conferenceStream);
    // The same kind of end mark for the main connection; no row of the table writes this line.
    ASSERT_EQ(1, SendEcho());
    mainStream += "EHO\n";

    ASSERT_TRUE(server.WaitEnding(0, "EHO\n"));
    ASSERT_TRUE(server.WaitEnding(1, echo));
    EXPECT_EQ(mainStream, server.Stream(0));
    EXPECT_EQ(conferenceStream, server.Stream(1));
}

TEST_F(MeetingRequestsTest, NothingIsSentWithoutMainConnectionOrForAnUnknownRole)
{
    // SetUp has dropped the connections and none is made yet, so each row must report 0, whatever
    // its route.
    for (const RequestCase& c : Cases())
        EXPECT_EQ(0, c.send()) << c.name;

    TwoConnections server;
    ConnectServer("127.0.0.1", server.port(), 0, nullptr);
    ASSERT_TRUE(WaitFor([&] { return server.Accepted() == 1; }));
    // 5 is no known role, and the next two calls pass null for a text; each must be refused
    // although the main connection is up.
    EXPECT_EQ(0, SendMeetingConference(5, 20002, 5, "o"));
    EXPECT_EQ(0, SendMeetingConference(5, 20002, MEETING_ROLE_SEND, nullptr));
    EXPECT_EQ(0, SendMeetingAccess(5, nullptr));
    EXPECT_EQ(0, SendMeetingData(5, 20002, 0, std::string(7300, 'x').c_str(), 7300, 0));
    // One byte more than a reader takes: refused rather than sent to make the receiver drop its stream.
    EXPECT_EQ(0, SendMeetingData(5, 20002, 0, std::string(640, 'x').c_str(), 640, 0));
    // 639 bytes is the largest value accepted, here without quotes to double.
    EXPECT_EQ(1, SendMeetingData(0, 20002, 0, std::string(639, 'x').c_str(), 639, 0));
    // The conference connection is still connecting: conference requests wait for nothing and fail.
    ASSERT_EQ(0, ConnectMcuServer("127.0.0.1", server.port()));
    EXPECT_EQ(0, SendMeetingQuit(5));
    EXPECT_EQ(0, SendMeetingEcho());
    // With mtid 0 the request goes by the main connection, so a conference connection still being
    // made does not hold it up.
    EXPECT_EQ(1, SendMeetingConference(0, 20002, MEETING_ROLE_RECEIVE, "o"));
}

// Prefixes decide the answer, and case counts: _CR1 is taken and _cr1 is not.
TEST(MeetingTid, ConferenceWindowsTakeTheAnswersOfTheirRequests)
{
    for (const char* tid : {"_qy_all", "_ac00000005", "_jn00000005", "_aj1", "_jb1", "_iv1", "_qt1", "_kc1", "_sa",
                            "_ca", "_cv", "_cm1", "_mg1", "_bb_        42", "_bg_0000000042", "_CR1", "_CF", "_sv",
                            "_vd", "_ad_"})
        EXPECT_EQ(1, IsMeetingTid(tid)) << tid;
    // The prefixes _as, _gs and _bd are written by requests in the table above, yet they are not
    // taken. "_q" and the empty tid are shorter than a prefix and must be turned down without
    // trouble.
    for (const char* tid : {"_as00000005_00020002", "_gs1", "_bd_0000000005", "log_012", "_q", "", "_cr1", "qy_all"})
        EXPECT_EQ(0, IsMeetingTid(tid)) << tid;
    EXPECT_EQ(0, IsMeetingTid(nullptr));
}

} // namespace
