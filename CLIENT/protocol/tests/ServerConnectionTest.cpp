/*
 * Runs the client's connection code against a scripted server process and checks what the owner
 * window is told and what the server reads. A connection moves through fixed stages: connected,
 * protocol proposal and answer, login, ready; the tests show what may be sent, read or held at
 * each. The owner drives this by reactions that send the next request from inside a report.
 * ServerLog gives the server's view, where "RECV 1" is the main connection and "RECV 2" the
 * conference connection, and its control lines make the server send or drop. Some tests skip the
 * network and feed texts straight to the socket object. Connections are global, so the fixture
 * resets them around each test.
 */
#include "CommandMessage.h"
#include "LoginReplies.h"
#include "LoginRequests.h"
#include "MeetingRequests.h"
#include "RefusingPort.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerEvents.h"
#include "ServerOwner.h"
#include "ServerSocket.h"
#include "ServerEventCopies.h"
#include "ServerTrace.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using loopback::ServerLog;
using Owner = ServerEventCopies;

// The server trace as the log sees it, with the logging rules turning its category on or leaving it off.
class TraceCapture {
public:
    // The handler goes in before the trace is switched on, so that no trace line is missed. Lines
    // are cleared before that, while nothing can add to them, which is why no lock is taken here.
    explicit TraceCapture(bool rulesOn)
    {
        Lines().clear();
        if (rulesOn)
            QLoggingCategory::setFilterRules(QStringLiteral("vorlan.trace.server.debug=true"));
        m_before = qInstallMessageHandler(Keep);
        SetServerTraceOn(true);
    }
    // Switches the trace off before the handler is taken away. The rules are emptied, not put back
    // to what they were, so any set before the capture are lost.
    ~TraceCapture()
    {
        SetServerTraceOn(false);
        qInstallMessageHandler(m_before);
        QLoggingCategory::setFilterRules(QString());
    }
    // A copy would put the handler back a second time when destroyed.
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Returns a copy made under the lock, because Qt may call the message handler from any thread
    // while a test walks through the lines.
    static std::vector<std::string> Taken()
    {
        std::lock_guard<std::mutex> guard(Lock());
        return Lines();
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    // Static because a Qt message handler is a plain function and has no object to store into. The
    // lines therefore outlast a capture, and the constructor has to clear them.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Keep(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        // A message may come without a category, hence the check for null. Messages of other
        // categories are dropped while the capture lasts and are not passed on to the earlier
        // handler.
        if (std::strcmp(context.category ? context.category : "", "vorlan.trace.server") != 0)
            return;
        std::lock_guard<std::mutex> guard(Lock());
        Lines().push_back(text.toStdString());
    }

    QtMessageHandler m_before;
};

class ServerConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetServerConnections();
        SetServerOwnerWindow(owner.hwnd());
        // Redirects are followed only to known hosts, and the test servers listen here.
        AddKnownServerHost("127.0.0.1");
    }
    void TearDown() override
    {
        // The connections go first, while the owner can still take their reports. Its window is
        // then unset before the owner object itself is destroyed.
        ResetServerConnections();
        SetServerOwnerWindow(0);
        ClearKnownServerHosts();
    }

    // Connects and logs in with the proposal of mode; the owner answers 32 with PRO and 55 with LOG.
    void Login(vortest::Fixture& server, int mode, const char* password = "secret")
    {
        // The reactions are set before connecting and run later, when the reports arrive, so this
        // returns before the login is done and the caller must wait for its outcome. They stay in
        // place, which lets a login start over by itself after a redirect. The mode is copied, but
        // password is kept as a pointer, so it must outlive the login; the callers pass literals.
        owner.reactions[SRVMSG_CONNECTED] = [mode] {
            SendProtocolRequest(mode, "alice", 1, 0, 0, "127.0.0.1");
        };
        owner.reactions[SRVMSG_PROTOCOL] = [password] { SendLogRequest(10001, password, "online", "Vorlan"); };
        ConnectServer("127.0.0.1", server.port(), owner.hwnd(), nullptr);
    }

    // Connects without logging in; both ends must have seen the connection.
    ::testing::AssertionResult Connect(vortest::Fixture& server, ServerLog& log)
    {
        // Waiting for the client's report alone is not enough: a control line such as DROP could
        // reach the server before it has accepted the connection.
        ConnectServer("127.0.0.1", server.port(), owner.hwnd(), nullptr);
        if (!owner.WaitCode(SRVMSG_CONNECTED))
            return ::testing::AssertionFailure() << "the owner got no connected report";
        if (log.WaitLine("CONNECT").isEmpty())
            return ::testing::AssertionFailure() << "the server saw no connection";
        return ::testing::AssertionSuccess();
    }

    Owner owner;
};

TEST_F(ServerConnectionTest, ConnectAndCloseCodes)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog log(server);
    ASSERT_TRUE(Connect(server, log));

    // Before ready the close is early.
    log.Control("DROP");
    ASSERT_TRUE(owner.WaitCode(SRVMSG_CLOSED_EARLY));
    EXPECT_FALSE(owner.Has(SRVMSG_CLOSED));
    // The closed socket object is still there and turns the write down with -1, while the request
    // function reports the same failure as 0.
    EXPECT_EQ(-1, GetMainServerSocket()->Send("EHO\n", 4));
    EXPECT_EQ(0, SendEcho());

    // After ready it is a close of a live connection.
    owner.Clear();
    ASSERT_TRUE(Connect(server, log));
    EXPECT_EQ(1, SetServerReady(1));
    log.Control("DROP");
    ASSERT_TRUE(owner.WaitCode(SRVMSG_CLOSED));
    EXPECT_FALSE(owner.Has(SRVMSG_CLOSED_EARLY));
}

TEST_F(ServerConnectionTest, ClosedPortReportsConnectFailed)
{
    // A port that turns connections away, so the failure is reported without waiting for a
    // timeout.
    const quint16 port = vortest::RefusingPort();
    ConnectServer("127.0.0.1", port, owner.hwnd(), nullptr);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_CONNECT_FAILED));
    EXPECT_FALSE(owner.Has(SRVMSG_CONNECTED));
}

TEST_F(ServerConnectionTest, ServerClosingRightAwayGivesEarlyClose)
{
    vortest::Fixture server("main_server.py", {"--drop-on-connect"});
    ASSERT_TRUE(server.started());
    ConnectServer("127.0.0.1", server.port(), owner.hwnd(), nullptr);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_CLOSED_EARLY));
}

TEST_F(ServerConnectionTest, OwnerMayCloseTheConnectionInsideAReport)
{
    const quint16 port = vortest::RefusingPort();
    // Closes the connection from within the very report it is delivering, so the reporting code
    // must not rely on the socket once the owner has returned.
    owner.reactions[SRVMSG_CONNECT_FAILED] = [] { CloseServerSocket(); };
    ConnectServer("127.0.0.1", port, owner.hwnd(), nullptr);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_CONNECT_FAILED));
    EXPECT_EQ(nullptr, GetMainServerSocket());
}

struct ModeCase {
    int mode;
    const char* word;
};

// Found by gtest through the type's namespace; it prints the mode's word in place of raw bytes
// when a test fails.
void PrintTo(const ModeCase& mode, std::ostream* out)
{
    *out << mode.word;
}

// Run by both the login and the conference suites. The words are also what the proposal carries in
// its -enc field.
const ModeCase kModes[] = {{CIPHER_MODE_PLAIN, "plain"}, {CIPHER_MODE_OFFSET, "offset"}, {CIPHER_MODE_TEA, "tea"}};

// Becomes part of the test's name, so the words must hold only characters that gtest accepts
// there.
std::string ModeName(const ::testing::TestParamInfo<ModeCase>& info)
{
    return info.param.word;
}

class LoginModeTest : public ServerConnectionTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(LoginModeTest, LoginEchoAndMaskedTrace)
{
    // A trace left on by an earlier test would make the next check meaningless.
    ASSERT_FALSE(ServerTraceEnabled());
    TraceCapture capture(true);
    ASSERT_TRUE(ServerTraceEnabled());

    // The quote in the password must be doubled on the wire, and the mask in the trace must cover
    // the doubled form as well.
    vortest::Fixture server("main_server.py", {"--password", "pa'ss"});
    ASSERT_TRUE(server.started());
    ServerLog log(server);
    Login(server, GetParam().mode, "pa'ss");

    const QByteArray pro = log.WaitLine("RECV");
    // The proposal leaves before any cipher is running. From the login on, the server marks lines
    // as enciphered, and it does so for the 'plain' mode too.
    EXPECT_TRUE(pro.startsWith("RECV 1 plain ")) << pro.constData();
    EXPECT_NE(std::string::npos, ServerLog::Message(pro).find(std::string("-enc '") + GetParam().word + "'"));
    const QByteArray login = log.WaitLine("RECV");
    EXPECT_TRUE(login.startsWith("RECV 1 enciphered ")) << login.constData();
    const std::string loginText = ServerLog::Message(login);
    EXPECT_EQ(0u, loginText.find("LOG -tid 'log_012' -uid '10001' -version 'more-v0.1' -passwd 'pa''ss'"))
        << loginText;

    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_ACK));
    // The reports are compared by position, since having both would not show that the protocol
    // answer came first.
    const auto protocolAt = std::find(owner.codes.begin(), owner.codes.end(), SRVMSG_PROTOCOL);
    const auto ackAt = std::find(owner.codes.begin(), owner.codes.end(), SRVMSG_LOGIN_ACK);
    EXPECT_LT(protocolAt, ackAt);
    EXPECT_EQ(GetParam().mode, owner.Last<ProtocolAnswerRecord>(SRVMSG_PROTOCOL).mode);
    const auto& ack = owner.Last<LoginAckRecord>(SRVMSG_LOGIN_ACK);
    EXPECT_STREQ("log_012", ack.tid);
    EXPECT_EQ(1, ack.hasTimes);
    EXPECT_STREQ("r4nd0m", ack.random);

    ASSERT_EQ(1, SendEcho());
    EXPECT_TRUE(log.WaitLine("RECV").startsWith("RECV 1 enciphered \"EHO"));
    ASSERT_TRUE(owner.WaitCode(SRVMSG_ECHO));

    bool sawLogin = false;
    bool sawConnect = false;
    // No trace line may contain the password as written on the wire. Searching with rfind from
    // position 0 tests whether a line starts with the text, so a match further in does not count.
    for (const std::string& line : TraceCapture::Taken()) {
        EXPECT_EQ(std::string::npos, line.find("pa''ss")) << line;
        sawLogin = sawLogin
            || (line.rfind("[2] login_uid=[0],LOG ", 0) == 0 && line.find("-passwd '******'") != std::string::npos);
        sawConnect = sawConnect || line.rfind("[3] login_uid=[0],连接服务器IP=[127.0.0.1],port=[", 0) == 0;
    }
    EXPECT_TRUE(sawLogin) << "sent lines carry data code 2";
    EXPECT_TRUE(sawConnect) << "the connect line, data code 3, read as text";
}

// The server knows the right password only: in the keyed mode it cannot read the login at all, and the
// client cannot read what it keys with the right password either.
TEST_P(LoginModeTest, AWrongPasswordIsRefusedAsSuch)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    Login(server, GetParam().mode, "wrong");
    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_NAK));
    const auto& refusal = owner.Last<LoginNakRecord>(SRVMSG_LOGIN_NAK);
    EXPECT_STREQ("log_012", refusal.tid);
    // A wrong password gives 24 here; the server started with --nak refuses with 1. The owner gets
    // the number as the server sent it.
    EXPECT_EQ(24, refusal.error);
    EXPECT_FALSE(owner.Has(SRVMSG_LOGIN_ACK));
}

INSTANTIATE_TEST_SUITE_P(Modes, LoginModeTest, ::testing::ValuesIn(kModes), ModeName);

// SENDRAW takes its bytes as hexadecimal, which lets newlines pass through a control line that
// itself ends at a newline.
QByteArray Hex(const char* text)
{
    return QByteArray(text).toHex();
}

// Plain text after the keyed login is read only as the refusal of that login, and only before anything
// answered it: it can never sign the client in.
TEST_F(ServerConnectionTest, PlainTextAfterTheLoginIsReadOnlyAsItsRefusal)
{
    struct Case {
        std::vector<QByteArray> server; // control lines before the server closes
        UINT expected;                  // raised, or 0
        UINT absent;                    // never raised
    };
    // Whole blocks: what follows stays aligned to the key's blocks.
    const char* plainAck = "ACK -tid 'log_012'\n\n\n\n\n\n";
    // With TEA's blocks of 8 bytes, the refusal is 26 characters plus 6 newlines, 32 bytes or 4
    // blocks. The acknowledgement above is 18 plus 6, 24 bytes or 3 blocks. Changing either text
    // means counting the newlines again.
    const char* plainNak = "NAK -tid 'log_012' -e '24'\n\n\n\n\n\n";
    // A plain refusal is taken as the answer to the login; a plain acknowledgement is not. In the
    // third case a readable EHO comes first, after which the same plain refusal is no longer
    // accepted.
    const Case cases[] = {
        {{"SENDRAW " + Hex(plainNak)}, SRVMSG_LOGIN_NAK, SRVMSG_LOGIN_ACK},
        {{"SENDRAW " + Hex(plainAck)}, 0, SRVMSG_LOGIN_ACK},
        {{"SEND EHO", "SENDRAW " + Hex(plainNak)}, SRVMSG_ECHO, SRVMSG_LOGIN_NAK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.back().constData());
        owner.Clear();
        // The server leaves the login unanswered, so the control lines alone decide what the
        // client reads next.
        vortest::Fixture server("main_server.py", {"--ignore", "LOG"});
        ASSERT_TRUE(server.started());
        ServerLog log(server);
        Login(server, CIPHER_MODE_TEA);
        // The login must have reached the server first, because the rule under test begins when it
        // is sent.
        ASSERT_FALSE(log.WaitLine("RECV 1 enciphered \"LOG").isEmpty());
        for (const QByteArray& line : c.server) {
            log.Control(line);
            // Each line is confirmed before the next, which keeps the order of the table and puts
            // the drop after the last bytes.
            ASSERT_FALSE(log.WaitLine("DONE").isEmpty());
        }
        log.Control("DROP");
        // The close is reported after the bytes that came before it.
        ASSERT_TRUE(owner.WaitCode(SRVMSG_CLOSED_EARLY));
        if (c.expected)
            EXPECT_TRUE(owner.Has(c.expected));
        EXPECT_FALSE(owner.Has(c.absent));
        // The owner and the connection outlive the loop body, so the next case would otherwise
        // start with this one's socket.
        ResetServerConnections();
    }
}

TEST_F(ServerConnectionTest, WithTheTraceOnButNoViewerAndNoRuleNoLineIsMade)
{
    TraceCapture capture(false);
    // Switching the trace on is not enough: without a rule for its category it counts as disabled.
    EXPECT_FALSE(ServerTraceEnabled());

    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    Login(server, CIPHER_MODE_TEA);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_ACK));
    const std::vector<std::string> trace = TraceCapture::Taken();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(trace.empty()) << trace.front();
}

TEST_F(ServerConnectionTest, WrongPasswordGivesNak)
{
    // This server refuses although the password sent is the right one, so the test covers the
    // report of a refusal and not the check of a password.
    vortest::Fixture server("main_server.py", {"--nak"});
    ASSERT_TRUE(server.started());
    Login(server, CIPHER_MODE_TEA);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_NAK));
    const auto& nak = owner.Last<LoginNakRecord>(SRVMSG_LOGIN_NAK);
    EXPECT_STREQ("log_012", nak.tid);
    EXPECT_EQ(1, nak.error);
}

TEST_F(ServerConnectionTest, TwoMessagesInOneWriteAreDispatchedInOrder)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog log(server);
    Login(server, CIPHER_MODE_TEA);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_ACK));
    // The doubled backslash sends the two characters \n within one control line, and the server
    // turns them into real newlines. The three messages so arrive together.
    log.Control("SEND MRD -a '1'\\nTAG -b '2'\\nXYZ -c '3'");
    // This is the last of the three, so the first two must have been reported by the time it
    // arrives.
    ASSERT_TRUE(owner.WaitCode(SRVMSG_UNKNOWN_COMMAND));
    const std::vector<std::string> texts = owner.Texts({SRVMSG_MRD, SRVMSG_TAG_LIST, SRVMSG_UNKNOWN_COMMAND});
    ASSERT_EQ(3u, texts.size());
    EXPECT_EQ(0u, texts[0].find("MRD -a '1'"));
    EXPECT_EQ(0u, texts[1].find("TAG -b '2'"));
    EXPECT_EQ(0u, texts[2].find("XYZ -c '3'"));
}

// Global because the table takes plain functions, which cannot carry a test's state; each test
// that uses it clears it first.
std::vector<std::string> g_handled;

int RecordHandled(const char* msg)
{
    // Keeps the first three characters, which are the command; msg must be at least that long.
    g_handled.emplace_back(msg, 3);
    return 1;
}

// Puts a handler in the dispatch table for one test and the table's own back afterwards.
class HandlerSwap {
public:
    // The old handler is read in the initialiser list, before the body replaces it. The command
    // must exist in the table, as the result of the search is used without a check, and the
    // pointer is kept, so it has to outlive this object.
    HandlerSwap(const char* command, ServerCommandHandler handler)
        : m_command(command), m_previous(FindServerCommand(command)->handler)
    {
        SetServerCommandHandler(command, handler);
    }
    ~HandlerSwap() { SetServerCommandHandler(m_command, m_previous); }
    HandlerSwap(const HandlerSwap&) = delete;
    HandlerSwap& operator=(const HandlerSwap&) = delete;

private:
    const char* m_command;
    ServerCommandHandler m_previous;
};

TEST_F(ServerConnectionTest, HeldMessagesReplayPresenceFirst)
{
    g_handled.clear();
    const HandlerSwap msg("MSG", RecordHandled);
    const HandlerSwap chg("CHG", RecordHandled);
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog log(server);
    Login(server, CIPHER_MODE_TEA);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_ACK));
    // The presence message sits between two texts so that a replay in order of arrival would be
    // noticed. EHO is reported even before ready, so its report tells that the three before it
    // have been read.
    log.Control("SEND MSG -src '7'\\nCHG -uid '7'\\nMSG -src '8'\\nEHO");
    ASSERT_TRUE(owner.WaitCode(SRVMSG_ECHO));
    EXPECT_TRUE(g_handled.empty());

    // Ready comes first, then presence, then the texts: MSG, CHG, MSG arrives, and CHG, MSG, MSG
    // is handled. The flushes return -1 here, and also when nothing was held; -2 means that there
    // is no connection.
    EXPECT_EQ(1, SetServerReady(1));
    EXPECT_EQ(-1, FlushHeldPresence());
    EXPECT_EQ(-1, FlushHeldMessages());
    EXPECT_EQ((std::vector<std::string>{"CHG", "MSG", "MSG"}), g_handled);

    // Once ready nothing is held.
    log.Control("SEND MSG -src '9'\\nEHO");
    owner.Clear();
    ASSERT_TRUE(owner.WaitCode(SRVMSG_ECHO));
    // Three from the replay and one handled on arrival; no flush was needed for the fourth.
    EXPECT_EQ(4u, g_handled.size());
}

std::vector<std::string> g_sources;

int RecordSource(const char* msg)
{
    // Has room for 15 characters and the terminator, which is ample for the running numbers used
    // as sources.
    char source[16] = {};
    CommandMessageGetField(msg, "src", source, sizeof source);
    g_sources.emplace_back(source);
    return 1;
}

TEST_F(ServerConnectionTest, HeldMessagesBeyondTheFullBufferAreAllReplayedInOrder)
{
    g_sources.clear();
    const HandlerSwap msg("MSG", RecordSource);
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog log(server);
    Login(server, CIPHER_MODE_TEA);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_ACK));
    // More than the block and its thousand further messages can hold.
    constexpr int kHeld = 2500;
    // Each message takes 41 to 44 bytes with its newline, from number 1 to number 2500, so the
    // burst comes to about 109,000 bytes. The number in -src lets the replay be checked for gaps,
    // repeats and order.
    QByteArray burst = "SEND ";
    for (int i = 1; i <= kHeld; ++i)
        burst += (i > 1 ? "\\n" : "") + QByteArray("MSG -src '") + QByteArray::number(i) + "' -pad '" +
                 QByteArray(20, 'p') + "'";
    log.Control(burst + "\\nEHO");
    ASSERT_TRUE(owner.WaitCode(SRVMSG_ECHO));
    EXPECT_TRUE(g_sources.empty());

    EXPECT_EQ(1, SetServerReady(1));
    EXPECT_EQ(-1, FlushHeldMessages());
    // Stops the test on a wrong count, because the loop below indexes up to kHeld.
    ASSERT_EQ(static_cast<std::size_t>(kHeld), g_sources.size());
    for (int i = 0; i < kHeld; ++i)
        ASSERT_EQ(std::to_string(i + 1), g_sources[static_cast<std::size_t>(i)]);
}

TEST_F(ServerConnectionTest, RedirectIsFollowedOnlyToKnownHosts)
{
    vortest::Fixture target("main_server.py");
    ASSERT_TRUE(target.started());
    ServerLog targetLog(target);
    vortest::Fixture first("main_server.py", {"--redirect", QString("127.0.0.1:%1").arg(target.port())});
    ASSERT_TRUE(first.started());

    owner.reactions[SRVMSG_CONNECTED] = [] { SendProtocolRequest(CIPHER_MODE_TEA, "alice", 1, 0, 0, "127.0.0.1"); };
    // The second server's protocol answer raises the same report, so this flag keeps the redirect
    // from being followed again.
    bool moved = false;
    // Only the protocol answer whose cmd is "log" names another server; address and port are taken
    // from that record.
    owner.reactions[SRVMSG_PROTOCOL] = [this, &moved] {
        if (!moved && std::string(owner.Last<ProtocolAnswerRecord>(SRVMSG_PROTOCOL).cmd) == "log") {
            moved = true;
            FollowServerRedirect(owner.Last<ProtocolAnswerRecord>(SRVMSG_PROTOCOL).serverip,
                                 owner.Last<ProtocolAnswerRecord>(SRVMSG_PROTOCOL).port, owner.hwnd());
        }
    };
    ConnectServer("127.0.0.1", first.port(), owner.hwnd(), nullptr);
    ASSERT_FALSE(targetLog.WaitLine("CONNECT").isEmpty());
    EXPECT_EQ(target.port(), GetServerPort());

    // An unknown host and a port of 0 are both turned down with 0, and the address in use must
    // stay as it was.
    EXPECT_EQ(0, FollowServerRedirect("127.0.0.2", target.port(), owner.hwnd()));
    EXPECT_EQ(0, FollowServerRedirect("127.0.0.1", 0, owner.hwnd()));
    EXPECT_STREQ("127.0.0.1", GetServerAddressText());
}

TEST_F(ServerConnectionTest, LoginAnswerNamingAnotherServerIsFollowed)
{
    vortest::Fixture target("main_server.py");
    ASSERT_TRUE(target.started());
    ServerLog targetLog(target);
    vortest::Fixture first("main_server.py", {"--log-redirect", QString("127.0.0.1:%1").arg(target.port())});
    ASSERT_TRUE(first.started());

    ServerRedirectRecord redirect;
    Login(first, CIPHER_MODE_TEA);
    // Set after Login has begun but before its reports are waited for. The record is copied
    // because the checks need it after the login has gone on at the other server.
    owner.reactions[SRVMSG_LOGIN_REDIRECT] = [this, &redirect] {
        redirect = owner.Last<ServerRedirectRecord>(SRVMSG_LOGIN_REDIRECT);
        FollowServerRedirect(redirect.address, redirect.port, owner.hwnd());
    };
    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_REDIRECT));
    EXPECT_STREQ("127.0.0.1", redirect.address);
    EXPECT_EQ(target.port(), redirect.port);
    ASSERT_FALSE(targetLog.WaitLine("CONNECT").isEmpty());
    EXPECT_EQ(target.port(), GetServerPort());
    // The login starts over at the new server and completes there.
    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_ACK));
    EXPECT_TRUE(targetLog.WaitLine("RECV 1 enciphered \"LOG").size() > 0);
}

TEST_F(ServerConnectionTest, GarbageResetsTheReceiveBufferAndTheLinkGoesOn)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog log(server);
    ASSERT_TRUE(Connect(server, log));
    log.Control("SENDRAW 2d2d2d206e6f7420612d6d657373616765270a");
    ASSERT_FALSE(log.WaitLine("DONE SENDRAW").isEmpty());
    // The garbage and an answer may share one read; a later answer arrives alone.
    bool echoed = false;
    // An echo may be lost together with the garbage, so it is asked for again: up to 20 times 500
    // ms, ten seconds at most.
    for (int i = 0; i < 20 && !echoed; ++i) {
        ASSERT_EQ(1, SendEcho());
        echoed = owner.WaitCode(SRVMSG_ECHO, 500);
    }
    EXPECT_TRUE(echoed);
    EXPECT_FALSE(owner.Has(SRVMSG_CLOSED_EARLY));
}

TEST_F(ServerConnectionTest, ServerClosingMidMessageGivesCloseCode)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog log(server);
    ASSERT_TRUE(Connect(server, log));
    // These bytes stop in the middle of a message. When the connection closes, the unfinished part
    // must be dropped and not dispatched.
    log.Control("SENDRAW 45484f202d61202768616c");
    ASSERT_FALSE(log.WaitLine("DONE SENDRAW").isEmpty());
    log.Control("DROP");
    ASSERT_TRUE(owner.WaitCode(SRVMSG_CLOSED_EARLY));
    EXPECT_FALSE(owner.Has(SRVMSG_ECHO));
}

// Replies read straight from message texts, without a socket.
struct ReplyCase {
    // Ends with a newline as on the wire; the text is handed to the socket as one message.
    const char* msg;
    int code; // -1: no event
};

class ReplyTest : public ServerConnectionTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, RaisesTheExpectedEvent)
{
    // Makes the socket object without connecting it, so port 1 is not contacted and OnMessage can
    // be called directly.
    CreateServerSocket("127.0.0.1", 1);
    CServerSocket* socket = GetMainServerSocket();
    // As on a connection that asked for the cipher and logged in.
    socket->MarkProtocolSent();
    socket->MarkLoginSent();
    socket->SetReady(1);
    const std::string msg = GetParam().msg;
    socket->OnMessage(msg.c_str(), static_cast<int>(msg.size()));
    // The whole list is compared, so an extra report fails the case as much as a missing one.
    if (GetParam().code < 0)
        EXPECT_TRUE(owner.codes.empty());
    else
        EXPECT_EQ(std::vector<UINT>{static_cast<UINT>(GetParam().code)}, owner.codes);
}

// The pairs show which fields count. An ACK needs its tid and takes the two times together or not
// at all; with -timenow alone it raises nothing. A NAK needs -e, and a LOG needs -port beside
// -serverip. A PRO needs the cipher word in lower case and a random. DEL and MOD raise no event,
// while an unlisted command raises SRVMSG_UNKNOWN_COMMAND.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTest,
    ::testing::Values(ReplyCase{"ACK -tid 'x' -timenow '1'\n", -1}, ReplyCase{"ACK -tid 'x'\n", SRVMSG_LOGIN_ACK},
                      ReplyCase{"ACK -timenow '1' -timelast '2'\n", -1},
                      ReplyCase{"NAK -tid 'x'\n", -1}, ReplyCase{"NAK -tid 'x' -e '22'\n", SRVMSG_LOGIN_NAK},
                      ReplyCase{"LOG -tid 'x' -serverip '127.0.0.1'\n", -1},
                      ReplyCase{"LOG -tid 'x' -serverip '127.0.0.1' -port '9'\n", SRVMSG_LOGIN_REDIRECT},
                      ReplyCase{"PRO -tid 'x' -request 'go' -cmd 'trspt' -src '0' -enc 'TEA' -random 'r'\n", -1},
                      ReplyCase{"PRO -tid 'x' -request 'go' -cmd 'trspt' -src '0' -enc 'tea'\n", -1},
                      ReplyCase{"PRO -tid 'x' -request 'go' -cmd 'odd' -src '0' -serverip 'a' -port '1'\n", -1},
                      ReplyCase{"PRO -tid 'x' -request 'go' -cmd 'trspt' -src '0' -enc 'tea' -random 'r'\n",
                                SRVMSG_PROTOCOL},
                      ReplyCase{"DEL -uid '1'\n", -1}, ReplyCase{"MOD -uid '1'\n", -1},
                      ReplyCase{"TAG -x '1'\n", SRVMSG_TAG_LIST}, ReplyCase{"MRD -x '1'\n", SRVMSG_MRD},
                      ReplyCase{"ZZZ -x '1'\n", SRVMSG_UNKNOWN_COMMAND}, ReplyCase{"EHO\n", SRVMSG_ECHO}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(ServerConnectionTest, ProposalKeepsTheProposedModeAndTakesTheRandom)
{
    CreateServerSocket("127.0.0.1", 1);
    CServerSocket* socket = GetMainServerSocket();
    // The client proposes tea and the answer below says plain. The record passes on what the
    // server wrote, but the socket stays with its own proposal.
    socket->SetCipherMode(CIPHER_MODE_TEA);
    socket->MarkProtocolSent();
    const std::string msg = "PRO -tid 'x' -request 'go' -cmd 'trspt' -src '0' -enc 'plain' -random 'abc'\n";
    socket->OnMessage(msg.c_str(), static_cast<int>(msg.size()));
    EXPECT_EQ(CIPHER_MODE_PLAIN, owner.Last<ProtocolAnswerRecord>(SRVMSG_PROTOCOL).mode);
    EXPECT_EQ(CIPHER_MODE_TEA, socket->CipherMode());
    // The answer alone does not start the cipher; that takes StartCipher with the password.
    EXPECT_FALSE(socket->CipherOn());
    EXPECT_EQ(1, socket->StartCipher("pw"));
    EXPECT_TRUE(socket->CipherOn());
}

// A relogin's connection: a request that another part of the program sends while the protocol answer is
// on its way must not reach the server before the login, which the server reads keyed by the password.
// Refused then, it goes out keyed after the login.
TEST_F(ServerConnectionTest, BetweenTheProtocolRequestAndTheLoginOnlyTheLoginIsWritten)
{
    const std::string request = "INF -tid 'inf_init' -uid '20004'\n";
    const auto send = [&request] { return SendToServer(request.c_str(), static_cast<int>(request.size())); };
    vortest::Fixture server("main_server.py", {"--password", "secret"});
    ASSERT_TRUE(server.started());
    ServerLog log(server);
    // Neither of the results a send can give, so a reaction that did not run is noticed.
    int beforeTheAnswer = -1;
    int afterTheLogin = -1;
    // Sends from inside the same report, right behind the proposal, when no answer can have been
    // read yet. The result must be 0.
    owner.reactions[SRVMSG_CONNECTED] = [&] {
        SendProtocolRequest(CIPHER_MODE_TEA, "alice", 1, 0, 0, "127.0.0.1");
        beforeTheAnswer = send();
    };
    owner.reactions[SRVMSG_PROTOCOL] = [&] {
        SendLogRequest(10001, "secret", "online", "Vorlan");
        afterTheLogin = send();
    };
    ConnectServer("127.0.0.1", server.port(), owner.hwnd(), nullptr);

    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_ACK)) << "the server read the login";
    EXPECT_EQ(0, beforeTheAnswer);
    EXPECT_EQ(1, afterTheLogin);
    // Waits for the last expected line before the whole list is taken, so that the count below
    // does not race with the server.
    ASSERT_FALSE(log.WaitLine("RECV 1 enciphered \"INF").isEmpty());
    const std::vector<std::string> received = log.Received();
    // Exactly three lines: the refused request was not queued to be sent later either. Only the
    // copy sent after the login arrives.
    ASSERT_EQ(3u, received.size());
    EXPECT_EQ(0u, received[0].find("PRO "));
    EXPECT_EQ(0u, received[1].find("LOG "));
    // The server's list holds messages without their closing newline.
    EXPECT_EQ(request.substr(0, request.size() - 1), received[2]);
    EXPECT_TRUE(log.WaitLine("UNREADABLE", 0).isEmpty());
}

TEST_F(ServerConnectionTest, LoginWithoutCipherChannelSendsNothing)
{
    CreateServerSocket("127.0.0.1", 1);
    // No cipher was proposed: the password would leave in plain text.
    EXPECT_EQ(0, SendLogRequest(10001, "pw", "online", "Vorlan"));
    // 7 is not one of the three modes. Setting it must not open the way for a login, and the
    // socket must not count one as sent.
    GetMainServerSocket()->SetCipherMode(7);
    EXPECT_EQ(0, SendLogRequest(10001, "pw", "online", "Vorlan"));
    EXPECT_FALSE(GetMainServerSocket()->LoginSent());
}

TEST_F(ServerConnectionTest, BeforeTheLoginOnlyTheAnswersOfTheSetUpAreRead)
{
    CreateServerSocket("127.0.0.1", 1);
    CServerSocket* socket = GetMainServerSocket();
    struct Case {
        const char* msg;
        int code; // -1: neither raised nor held
    };
    // The first four carry data that belongs after a login and must vanish without a trace. The
    // PRO is dropped because no proposal was marked as sent. Acknowledgement, refusal, update
    // notice and echo still get through, as they can occur during the set-up.
    const Case early[] = {
        {"LST -tid 'tid_contact' -total '1' -number '1' -uid '20001' -nick 'x'\n", -1},
        {"MSG -tid 't' -type 'txt' -src '20001' -dst '10001' -timenow 'n' -content 'hi'\n", -1},
        {"CHG -uid '20001' -status 'online' -uip '1.2.3.4'\n", -1},
        {"INF -tid 'inf_init' -uid '20001' -nick 'x'\n", -1},
        // Answered without a request in flight: nothing to take it for.
        {"PRO -tid 'x' -request 'go' -cmd 'trspt' -src '10001' -enc 'tea' -random 'r'\n", -1},
        // The owner knows which of its requests an acknowledgement or refusal may answer.
        {"ACK -tid 'log_012' -timenow '1' -timelast '2'\n", SRVMSG_LOGIN_ACK},
        {"NAK -tid 'udt_012' -e '1'\n", SRVMSG_LOGIN_NAK},
        {"UDT -tid 'udt_012' -version 'v' -url 'u' -note 'n'\n", SRVMSG_UPDATE_NOTICE},
        {"EHO\n", SRVMSG_ECHO},
    };
    for (const Case& c : early) {
        owner.Clear();
        socket->OnMessage(c.msg, static_cast<int>(std::strlen(c.msg)));
        if (c.code < 0)
            EXPECT_TRUE(owner.codes.empty()) << c.msg;
        else
            EXPECT_EQ(std::vector<UINT>{static_cast<UINT>(c.code)}, owner.codes) << c.msg;
    }
    // Nothing was held for later either.
    owner.Clear();
    // Becoming ready and flushing would bring out whatever had been kept aside; an empty list
    // shows that the early messages were dropped, not held.
    EXPECT_EQ(1, SetServerReady(1));
    EXPECT_EQ(-1, FlushHeldPresence());
    EXPECT_EQ(-1, FlushHeldMessages());
    EXPECT_TRUE(owner.codes.empty());

    // The very text ignored above now raises its event, so the stage made the difference and not
    // the message.
    socket->MarkLoginSent();
    socket->OnMessage(early[0].msg, static_cast<int>(std::strlen(early[0].msg)));
    EXPECT_EQ(std::vector<UINT>{SRVMSG_CONTACT_LIST}, owner.codes);
}

TEST_F(ServerConnectionTest, NoConnectionMeansNothingSent)
{
    EXPECT_EQ(0, SendProtocolRequest(CIPHER_MODE_TEA, "a", 1, 0, 0, "127.0.0.1"));
    EXPECT_EQ(0, SendLogRequest(1, "pw", "online", "Vorlan"));
    EXPECT_EQ(0, SendEcho());
    EXPECT_EQ(0, SendToServer("EHO\n", 4));
    // -2 tells a missing connection from an empty buffer, for which the result is -1.
    EXPECT_EQ(-2, FlushHeldMessages());
    EXPECT_EQ(0, SetServerReady(1));
    EXPECT_EQ(0, SendMeetingEcho());
    EXPECT_EQ(0, SendMeetingProtocol(1, CIPHER_MODE_TEA));
}

TEST_F(ServerConnectionTest, ConferenceConnectionConnectsOnceAndReportsItsAddress)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog log(server);
    ConnectServer("127.0.0.1", server.port(), owner.hwnd(), nullptr);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_CONNECTED));
    char address[84] = {};
    int port = 0;
    // Returns 0 when it starts connecting and 1 when a conference connection already exists, as
    // the second call shows. In between, no address is given out, because the connect has not been
    // reported yet.
    EXPECT_EQ(0, ConnectMcuServer("127.0.0.1", server.port()));
    EXPECT_EQ(0, GetMcuServerAddress(address, sizeof address, &port));
    EXPECT_EQ(1, ConnectMcuServer("127.0.0.1", server.port()));
    ASSERT_TRUE(owner.WaitCode(SRVMSG_MCU_CONNECTED));
    EXPECT_EQ(1, GetMcuServerAddress(address, sizeof address, &port));
    EXPECT_STREQ("127.0.0.1", address);
    EXPECT_EQ(server.port(), port);
    // The client sees its connect before the fixture has accepted it; drop it only once it is there.
    ASSERT_FALSE(log.WaitLine("CONNECT 2").isEmpty());
    // The prefix aims the control line at the second connection, which leaves the main one open.
    log.Control("@2 DROP");
    ASSERT_TRUE(owner.WaitCode(SRVMSG_MCU_CLOSED));
    CloseMcuServer();
    EXPECT_EQ(0, GetMcuServerAddress(address, sizeof address, &port));
}

class ConferenceModeTest : public ServerConnectionTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ConferenceModeTest, ConferenceCipherAndNoticesBesideTheMainConnection)
{
    vortest::Fixture server("main_server.py", {"--after-conference-pro",
                                               "VMT -cmd 'bulletin' -mtid '5' -subcmd 'brd' -type 'txt' -content 'hi'"});
    ASSERT_TRUE(server.started());
    ServerLog log(server);
    // The main connection uses tea whatever the parameter says; the mode under test belongs to the
    // conference connection.
    Login(server, CIPHER_MODE_TEA);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_ACK));

    const ModeCase mode = GetParam();
    owner.reactions[SRVMSG_MCU_CONNECTED] = [mode] { SendMeetingProtocol(10001, mode.mode); };
    ASSERT_EQ(0, ConnectMcuServer("127.0.0.1", server.port()));
    ASSERT_TRUE(owner.WaitCode(SRVMSG_MCU_PROTOCOL));
    const QByteArray proposal = log.WaitLine("RECV 2");
    EXPECT_TRUE(proposal.startsWith("RECV 2 plain ")) << proposal.constData();
    // The id pads the uid to eight digits, 00010001, while the -uid field carries it plain.
    EXPECT_EQ(std::string("VMT -tid '_vmt_pro00010001' -cmd 'pro' -subcmd 'trspt' -uid '10001' -enc '") + mode.word +
                  "' -request 'go'",
              ServerLog::Message(proposal));
    EXPECT_TRUE(GetMcuServerSocket()->CipherOn());

    // The notice came enciphered right behind the plain answer, in the same write.
    ASSERT_TRUE(owner.WaitCode(SRVMSG_MEETING));
    EXPECT_STREQ("hi", owner.Last<MeetingBulletinRecord>(SRVMSG_MEETING).content);

    // Requests that name the conference leave enciphered on its connection.
    ASSERT_EQ(1, SendMeetingQuit(5));
    const QByteArray quit = log.WaitLine("RECV 2");
    EXPECT_TRUE(quit.startsWith("RECV 2 enciphered ")) << quit.constData();
    EXPECT_EQ("VMT -tid '_qt00000005' -cmd 'quit' -mtid '5'", ServerLog::Message(quit));
    // The nested message is 11 bytes with its newline, and -totallen gives that number although
    // doubling its two quotes puts 13 on the wire.
    ASSERT_EQ(1, SendMeetingData(5, 20002, 0, "WBD -x '1'\n", 11, 0));
    EXPECT_EQ("VMT -tid '_ad_' -cmd 'swh' -subcmd 'wbd' -src '10001' -mtid '5' -dst '20002' -ispri 'false' "
              "-offlen '0' -totallen '11' -subcmd 'WBD -x ''1''\n'",
              ServerLog::Message(log.WaitLine("RECV 2 enciphered")));
    ASSERT_EQ(1, SendMeetingEcho());
    EXPECT_EQ("VMT -tid 'echo' -cmd 'echo'", ServerLog::Message(log.WaitLine("RECV 2 enciphered")));

    // Notices the server sends later are deciphered and reach the owner.
    owner.Clear();
    log.Control("@2 SEND VMT -cmd 'dele' -mtid '5' -uid '10001'");
    ASSERT_TRUE(owner.WaitCode(SRVMSG_MEETING));
    EXPECT_STREQ("dele", owner.Last<MeetingLeaveRecord>(SRVMSG_MEETING).head.cmd);

    // The main connection went on beside it.
    ASSERT_EQ(1, SendEcho());
    // Both connections share one server, so the number 1 matters: the main echo must leave on its
    // own connection with its own cipher.
    EXPECT_TRUE(log.WaitLine("RECV 1").startsWith("RECV 1 enciphered \"EHO"));
    ASSERT_TRUE(owner.WaitCode(SRVMSG_ECHO));
    EXPECT_FALSE(owner.Has(SRVMSG_CLOSED_EARLY));
    EXPECT_FALSE(owner.Has(SRVMSG_MCU_CLOSED));
}

INSTANTIATE_TEST_SUITE_P(Modes, ConferenceModeTest, ::testing::ValuesIn(kModes), ModeName);

} // namespace
