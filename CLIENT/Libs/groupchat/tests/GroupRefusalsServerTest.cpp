#include "GroupClient.h"

#include "FixtureLog.h"
#include "GroupStore.h"

#include <QFile>

using namespace grouptest;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr std::uint32_t kCarol = 10003;

// A group that exists on the server from the start: Bob's, with Alice and Carol in it.
const char kLists[] = R"({"clusters": [{"majorid": 801, "minorid": 1, "title": "Loom", "owner": 10002,
                                        "members": [10001, 10002, 10003], "present": [10003]}]})";

class GroupRefusalsServerTest : public ::testing::Test {
protected:
    QString Lists()
    {
        const QString path = store.home.file("lists.json");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kLists);
        return path;
    }

    StoreHome store;
    CFakeTimerSource clock{1000};
    CScriptedPrompter prompter;
};

// A "join" the server refuses, sent by no window of its own (a join by link), tells the user why.
TEST_F(GroupRefusalsServerTest, ARefusedJoinWithoutAnAskingWindowTellsTheReason)
{
    struct Case {
        const char* error;
        const char* reason;
    };
    for (const Case& c : {Case{"803", "此群人数已满！"}, Case{"801", "群不存在或已经被注销！"},
                          Case{"1", "服务器正忙,请稍后再操作！"}, Case{"804", "您加入的群数已达上限"}}) {
        SCOPED_TRACE(c.error);
        vortest::Fixture server("main_server.py", {QStringLiteral("--clt-nak"), QStringLiteral("join=") + c.error});
        ASSERT_TRUE(server.started());
        GroupClient alice(kAlice, server.port(), 0);
        ASSERT_TRUE(vortest::WaitFor([&] { return alice.LoggedIn(); }));
        const std::size_t asked = prompter.Questions().size();
        ASSERT_EQ(alice.manager.SendJoin(801, 1, 0), 1);
        ASSERT_TRUE(vortest::WaitFor([&] { return prompter.Questions().size() > asked; }));
        EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("不能加入群，") + QString::fromUtf8(c.reason));
        EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("群"));
        EXPECT_EQ(alice.manager.FindCluster(801, 1), nullptr);
    }
}

// The server no longer has the user in the group: the group goes from the list and the user leaves it.
TEST_F(GroupRefusalsServerTest, AMemberListRefusedAsGoneDropsTheGroup)
{
    vortest::Fixture server("main_server.py", {QStringLiteral("--lists"), Lists(), QStringLiteral("--clt-nak"),
                                               QStringLiteral("member=801")});
    vortest::FixtureLog log(server);
    ASSERT_TRUE(server.started());
    GroupClient alice(kAlice, server.port(), 0);
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.LoggedIn(); }));
    alice.manager.RequestClusterList();
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.host.Heard(CLUSTER_EVT_CLUSTER_GONE); }));
    EXPECT_EQ(alice.manager.FindCluster(801, 1), nullptr);
    EXPECT_EQ(log.WaitLine("GROUP quit"), "GROUP quit 801 1");
}

// A busy server: the members the store kept stand in, and their presence and the vice-managers are asked
// for again.
TEST_F(GroupRefusalsServerTest, AMemberListRefusedAsBusyTakesTheStoredMembers)
{
    vortest::Fixture server("main_server.py", {QStringLiteral("--lists"), Lists(), QStringLiteral("--clt-nak"),
                                               QStringLiteral("member=1")});
    ASSERT_TRUE(server.started());
    GroupClient alice(kAlice, server.port(), 0);
    ASSERT_EQ(GroupStore::PutMember(kAlice, 801, 1, kCarol, "INF -uid '10003' -nick 'carol'\n"), 1);
    ASSERT_EQ(GroupStore::PutMember(kAlice, 801, 1, kBob, "INF -uid '10002' -nick 'bob'\n"), 1);
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.LoggedIn(); }));
    alice.manager.RequestClusterList();
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.host.Heard(CLUSTER_EVT_ONLINE_DONE); }))
        << "the presence of the stored members is asked for";
    ASSERT_NE(alice.manager.FindCluster(801, 1), nullptr);
    EXPECT_NE(alice.manager.FindMember(801, 1, kCarol), nullptr);
    EXPECT_NE(alice.manager.FindMember(801, 1, kBob), nullptr);
    EXPECT_EQ(alice.manager.FindCluster(801, 1)->membersLoaded, 1);
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.manager.m_pendingRequests.empty(); }))
        << "the vice-manager list was asked for and answered";
    clock.Advance(2000);
    EXPECT_EQ(alice.manager.m_pRuntime->ready, 1u) << "held packets are not held for ever";
}

} // namespace
