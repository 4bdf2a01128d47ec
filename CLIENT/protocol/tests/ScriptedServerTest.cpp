// The scripted main server as the tests' and the demo's server: what it does for several users at once,
// seen on plain-text connections of this test (no client code between), so each behaviour is the server's.

#include "FixtureLog.h"
#include "GbkText.h"
#include "ServerLoopback.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpSocket>

#include <memory>

namespace {

using vortest::WaitFor;

// One user's plain connection: it signs in and collects every line the server sends it.
class WireUser {
public:
    // Signs in without waiting for any answer: Qt queues bytes written while the socket is still
    // connecting and sends them in order. The caller learns the outcome through SignedIn.
    WireUser(quint16 port, const QByteArray& uid, const QByteArray& status = "online") : m_uid(uid)
    {
        loopback::EnsureApplication();
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // Proposing 'plain' first keeps everything after it readable, so the tests can compare
        // lines without a cipher.
        Send("PRO -tid 'pro' -src '" + uid + "' -enc 'plain' -request 'go'");
        Send("LOG -tid 'log_012' -uid '" + uid + "' -passwd 'secret' -status '" + status + "'");
    }

    // The newline ends a message on the wire, so line must not contain one itself.
    void Send(const QByteArray& line) { m_socket.write(line + '\n'); }

    // Whether the login was acknowledged.
    bool SignedIn() { return !WaitLine("ACK -tid 'log_012'").isEmpty(); }

    // The first line not yet matched that contains part; empty when none came in time.
    QByteArray WaitLine(const QByteArray& part, int timeoutMs = 10000)
    {
        // Stays empty if the wait runs out, which callers test with isEmpty.
        QByteArray found;
        WaitFor(
            [&] {
                // Read on every poll, since the line may arrive in pieces between two of them.
                Read();
                for (qsizetype i = 0; i < m_lines.size(); ++i) {
                    if (m_lines[i].contains(part)) {
                        // The line is taken out of the list, so a second wait for the same part
                        // needs a second line from the server. Lines that did not match stay, in
                        // order, for later waits and for Count.
                        found = m_lines.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    // Every line not yet matched that contains part, after the server had time to send them.
    int Count(const QByteArray& part)
    {
        // Takes in what the socket has already received and does not wait. A caller that expects 0
        // must therefore first wait for something else, such as the answer to an EHO, or the count
        // proves little.
        Read();
        int count = 0;
        for (const QByteArray& line : m_lines)
            count += line.contains(part) ? 1 : 0;
        return count;
    }

    bool Closed()
    {
        return WaitFor([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; });
    }
    void Close() { m_socket.disconnectFromHost(); }

private:
    // Cuts the received bytes into lines. After "ACK -tid 'a'\nEH" the ACK line is stored and "EH"
    // stays in m_text until the rest of it arrives.
    void Read()
    {
        m_text += m_socket.readAll();
        for (qsizetype end = m_text.indexOf('\n'); end >= 0; end = m_text.indexOf('\n')) {
            m_lines.push_back(m_text.left(end));
            m_text.remove(0, end + 1);
        }
    }

    QByteArray m_uid;
    QTcpSocket m_socket;
    // The tail of the stream that has no newline yet.
    QByteArray m_text;
    QList<QByteArray> m_lines;
};

// Three users: 10001 and 10003 list 10002; 10002 lists 10001. Names are written in UTF-8. 10004 is only in
// the search table, 10005 has lists of its own and nobody lists it. Group 900 holds 10001 and 10002.
const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "小李"}]},
  "10002": {"contacts": [{"uid": 10001, "nick": "老王"}]},
  "10003": {"contacts": [{"uid": 10002, "nick": "李工"}], "info": {"10003": {"nick": "张三", "city": "杭州"}}},
  "10005": {}
 },
 "search": [{"uid": 10004, "nick": "赵六", "city": "苏州"}],
 "clusters": [{"majorid": 900, "minorid": 1, "title": "面料", "owner": 10001, "members": [10001, 10002]}]
})";

QByteArray Gbk(const char* utf8);

class ScriptedServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.started()); }

    // Uses EXPECT because gtest's ASSERT macros need a function that returns void; on a failed
    // login the test goes on with the user. The pointer is needed because a QTcpSocket can be
    // neither copied nor moved.
    std::unique_ptr<WireUser> SignIn(const QByteArray& uid, const QByteArray& status = "online")
    {
        auto user = std::make_unique<WireUser>(server.port(), uid, status);
        EXPECT_TRUE(user->SignedIn()) << uid.constData();
        return user;
    }

    // Writes the two data files and returns the server's command line naming them. It is static
    // because it runs while the fixture's members are still being built. If a file cannot be
    // written the result is an empty list, which also drops the options in more.
    static QStringList Arguments(const vortest::TempHome& home, const QStringList& more = {})
    {
        QFile lists(home.file(QStringLiteral("lists.json")));
        if (!lists.open(QIODevice::WriteOnly) || lists.write(kLists) < 0)
            return {};
        // Closing flushes the file, so that the server process finds it complete. The rooms file
        // is closed by its destructor when this function returns.
        lists.close();
        QFile rooms(home.file(QStringLiteral("rooms.json")));
        if (!rooms.open(QIODevice::WriteOnly) || rooms.write(R"({"rooms": [{"mtid": 5, "title": "room"}]})") < 0)
            return {};
        return QStringList{QStringLiteral("--lists"), lists.fileName(), QStringLiteral("--rooms"), rooms.fileName(),
                           QStringLiteral("--lifetime"), QStringLiteral("60")} +
               more;
    }

    // Must stay declared before server: the server's arguments are made from it, and members are
    // destroyed in reverse order, so the server goes before its directory.
    vortest::TempHome home;
    vortest::Fixture server{QStringLiteral("main_server.py"),
                            Arguments(home, {QStringLiteral("--udp"), QStringLiteral("--gimg-port"),
                                             QStringLiteral("4321")})};
};

// GBK bytes of a UTF-8 text, as the wire carries it.
QByteArray Gbk(const char* utf8)
{
    return QByteArray::fromStdString(Utf8ToGbk(utf8));
}

} // namespace

TEST_F(ScriptedServerTest, ANewLoginReplacesTheOldConnectionAndTextsReachTheNewOne)
{
    // SignIn has taken the first login's acknowledgement off the list, so the refusal awaited
    // below is a new line.
    auto first = SignIn("10002");
    auto second = SignIn("10002");
    EXPECT_FALSE(first->WaitLine("NAK -tid 'log_012' -e '22'").isEmpty());
    EXPECT_TRUE(first->Closed());

    auto sender = SignIn("10001");
    sender->Send("MSG -tid 'm1' -src '10001' -dst '10002' -timenow '20261214120000' -type 'txt' -content 'hi'");
    EXPECT_FALSE(second->WaitLine("-content 'hi'").isEmpty());
}

TEST_F(ScriptedServerTest, PresenceGoesToEveryOnlineContactAndToTheNewcomer)
{
    // Both who list 10002 sign in before it, so that its login is news to them; the first step
    // depends on this.
    auto wang = SignIn("10001");
    auto zhang = SignIn("10003");
    auto li = SignIn("10002");
    // The newcomer hears of the contacts already signed in.
    EXPECT_FALSE(li->WaitLine("CHG -uid '10001' -status 'online'").isEmpty());

    struct Step {
        const char* change;   // what 10002 does
        const char* expected; // what those who list it see
    };
    // The empty first step sends nothing, as the login itself causes that line. Hiding looks like
    // a logout to others although the connection stays, and 'busy' makes the user visible again.
    // The final logout must be a second line, because the wait in the 'hide' step already took the
    // first.
    const Step steps[] = {
        {"", "CHG -uid '10002' -status 'online' -uip '127.0.0.1'"},
        {"CHG -tid 'chg_0231' -status 'away'", "CHG -uid '10002' -status 'away' -uip '127.0.0.1'"},
        {"CHG -tid 'chg_0231' -status 'hide'", "CHG -uid '10002' -status 'logout'"},
        {"CHG -tid 'chg_0231' -status 'busy'", "CHG -uid '10002' -status 'busy'"},
        {"close", "CHG -uid '10002' -status 'logout'"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        if (QByteArray(step.change) == "close")
            li->Close();
        else if (*step.change)
            li->Send(step.change);
        EXPECT_FALSE(wang->WaitLine(step.expected).isEmpty());
        EXPECT_FALSE(zhang->WaitLine(step.expected).isEmpty());
    }
    // 10003 is nobody's contact here: its login told nobody.
    EXPECT_EQ(wang->Count("CHG -uid '10003'"), 0);
}

TEST_F(ScriptedServerTest, AHiddenLoginTellsNobody)
{
    auto wang = SignIn("10001");
    auto li = SignIn("10002", "hide");
    // The echo is asked for after the login, so its answer gives a wrongly sent presence line time
    // to arrive before the count.
    li->Send("EHO");
    ASSERT_FALSE(li->WaitLine("EHO").isEmpty());
    EXPECT_EQ(wang->Count("CHG -uid '10002'"), 0);
}

TEST_F(ScriptedServerTest, AnOfflineTextIsDeliveredOnceAtTheNextLoginWithItsSendTime)
{
    const QByteArray text =
        "MSG -tid 'm1' -src '10001' -dst '10002' -timenow '20261214120000' -type 'txt' -content 'while away'";
    auto wang = SignIn("10001");
    wang->Send(text);
    // The acknowledgement shows that the server has the text before 10002 signs in; otherwise it
    // might be delivered live.
    ASSERT_FALSE(wang->WaitLine("ACK -tid 'm1'").isEmpty());

    auto li = SignIn("10002");
    EXPECT_EQ(li->WaitLine("MSG"), text);
    li->Close();
    // Waits until the server has noticed the close, so that the next login is a fresh one and not
    // a replacement of an open connection.
    ASSERT_FALSE(wang->WaitLine("CHG -uid '10002' -status 'logout'").isEmpty());

    auto again = SignIn("10002");
    again->Send("EHO");
    ASSERT_FALSE(again->WaitLine("EHO").isEmpty());
    EXPECT_EQ(again->Count("MSG"), 0);
}

// With the presence as "status": 13 online, 15 busy, 10 not signed in.
TEST_F(ScriptedServerTest, DetailsComeForEveryKnownUserWithTheChangedProfileTheirPresenceAndInGbk)
{
    auto li = SignIn("10002");
    li->Send("MOD -tid 'mod_10002' -nick '" + Gbk("新名") + "' -city 'x'");
    ASSERT_FALSE(li->WaitLine("ACK -tid 'mod_10002'").isEmpty());
    li->Send("CHG -tid 'chg_0231' -status 'busy'");
    ASSERT_FALSE(li->WaitLine("ACK -tid 'chg_0231'").isEmpty());
    auto zhang = SignIn("10003");

    struct Case {
        const char* uid;
        QByteArray expected; // empty: no answer
    };
    // The table covers each source of a profile: 10002 as just changed, 10003 from its own info,
    // 10001 from the contact entry that 10002 has for it, 10004 from the search table, and 10005
    // with no details at all, so only its status comes back.
    const Case cases[] = {
        {"10002", "INF -tid 'i' -uid '10002' -nick '" + Gbk("新名") + "' -city 'x' -status '15'"},
        {"10003", "INF -tid 'i' -uid '10003' -nick '" + Gbk("张三") + "' -city '" + Gbk("杭州") + "' -status '13'"},
        {"10001", "INF -tid 'i' -uid '10001' -nick '" + Gbk("老王") + "' -status '10'"},
        {"10004", "INF -tid 'i' -uid '10004' -nick '" + Gbk("赵六") + "' -status '10'"},
        {"10005", "INF -tid 'i' -uid '10005' -status '10'"},
        {"19999", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        zhang->Send(QByteArray("INF -tid 'i' -uid '") + c.uid + "'");
        // The echo marks the end of the answer. Without it, the unknown uid could be told from a
        // slow answer only by waiting out the full timeout.
        zhang->Send("EHO");
        ASSERT_FALSE(zhang->WaitLine("EHO").isEmpty());
        // With a timeout of 0 this looks at what has arrived by now; an empty result is the
        // expected outcome for 19999.
        const QByteArray answer = zhang->WaitLine("INF -tid 'i'", 0);
        EXPECT_EQ(answer, c.expected);
    }
}

TEST_F(ScriptedServerTest, TheConfigurationNamesTheGroupPictureServersPort)
{
    auto wang = SignIn("10001");
    wang->Send("SCF -tid 'scf'");
    const QByteArray answer = wang->WaitLine("SCF -tid 'scf'");
    EXPECT_TRUE(answer.contains("-gimgPORT '4321'")) << answer.constData();
}

// In a conference room and in a talk between two users (conference 0) alike.
TEST_F(ScriptedServerTest, WhiteboardDataGoesOnWholeWithItsNestedPart)
{
    auto wang = SignIn("10001");
    auto li = SignIn("10002");
    // Both join room 5 alone. Nobody joins 0, so the second round shows that a talk between two
    // needs no join.
    for (WireUser* user : {wang.get(), li.get()}) {
        user->Send("VMT -tid '_jn' -cmd 'join' -mtid '5'");
        ASSERT_FALSE(user->WaitLine("ACK -tid '_jn'").isEmpty());
    }
    for (const char* room : {"5", "0"}) {
        SCOPED_TRACE(room);
        // The field -subcmd occurs twice, first as the kind and then as the nested message with
        // doubled quotes. Comparing the whole line shows that the server neither merges the two
        // nor undoes the doubling.
        const QByteArray stroke = "VMT -tid '_ad_' -cmd 'swh' -subcmd 'wbd' -src '10001' -mtid '" + QByteArray(room) +
                                  "' -dst '10002' -ispri 'false' -offlen '0' -totallen '24' "
                                  "-subcmd 'WBD -x ''1'' -y ''2'''";
        wang->Send(stroke);
        EXPECT_EQ(li->WaitLine("-subcmd 'wbd'"), stroke);
    }
}

TEST_F(ScriptedServerTest, GroupMembersHearOfANewNoticeAndOfPresence)
{
    auto wang = SignIn("10001");
    auto li = SignIn("10002");
    EXPECT_FALSE(
        wang->WaitLine("CLT -tid 'push' -cmd 'online' -majorid '900' -minorid '1' -uid '10002' -status 'online'")
            .isEmpty());

    // Only the notice is sent, yet the other member is pushed the group's entry with its title
    // too.
    wang->Send("CLT -tid 'CLTmod' -cmd 'modify' -majorid '900' -minorid '1' -bulletin '" + Gbk("通知") + "'");
    ASSERT_FALSE(wang->WaitLine("ACK -tid 'CLTmod'").isEmpty());
    const QByteArray pushed = li->WaitLine("-cmd 'qry' -cond 'cltid' -majorid '900'");
    EXPECT_TRUE(pushed.contains("-bulletin '" + Gbk("通知") + "'")) << pushed.constData();
    EXPECT_TRUE(pushed.contains("-title '" + Gbk("面料") + "'")) << pushed.constData();

    li->Close();
    EXPECT_FALSE(
        wang->WaitLine("CLT -tid 'push' -cmd 'online' -majorid '900' -minorid '1' -uid '10002' -status 'logout'")
            .isEmpty());
}
