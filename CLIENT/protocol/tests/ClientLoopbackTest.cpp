#include "LoginRequests.h"
#include "MessageRequests.h"
#include "RelayedRequests.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "ServerLoopback.h"
#include "ServerOwner.h"
#include "ServerSocket.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using loopback::ServerLog;

constexpr std::uint32_t UID_A = 10001;
constexpr std::uint32_t UID_B = 10002;

// The owner of the events, which keeps the records the relayed messages raise.
class Owner : public loopback::EventOwner {
public:
    std::vector<PeerControlRecord> controls;
    std::vector<FileRequestRecord> files;
    std::vector<std::unique_ptr<ChatMessageRecord>> chats;
    std::vector<LoginAckRecord> acks;

protected:
    void Keep(UINT code, const void* record) override
    {
        if (code == SRVMSG_PEER_CONTROL)
            controls.push_back(*static_cast<const PeerControlRecord*>(record));
        else if (code == SRVMSG_FILE_REQUEST)
            files.push_back(*static_cast<const FileRequestRecord*>(record));
        else if (code == SRVMSG_TEXT_MESSAGE)
            chats.push_back(std::make_unique<ChatMessageRecord>(*static_cast<const ChatMessageRecord*>(record)));
        else if (code == SRVMSG_LOGIN_ACK)
            acks.push_back(*static_cast<const LoginAckRecord*>(record));
    }
};

// Two clients signed in to one scripted server: A on the main connection (enciphered), B on a second
// connection (plain). One process has one signed-in uid and one event owner, so the uid is A's while A
// sends and B's while B's connection reads what the server relayed; every event reaches the owner.
class TwoClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        SetServerOwnerWindow(owner.hwnd());
        owner.reactions[SRVMSG_CONNECTED] = [] { SendProtocolRequest(CIPHER_MODE_TEA, "a", 1, 0, 0, "127.0.0.1"); };
        owner.reactions[SRVMSG_PROTOCOL] = [] { SendLogRequest(UID_A, "secret", "online", "Vorlan"); };
        ConnectServer("127.0.0.1", server.port(), owner.hwnd(), nullptr);
        ASSERT_TRUE(owner.WaitCode(SRVMSG_LOGIN_ACK));
        owner.reactions.clear();

        ASSERT_TRUE(b.Create());
        b.Connect("127.0.0.1", server.port());
        ASSERT_TRUE(bOwner.WaitCode(SRVMSG_CONNECTED));
        const char login[] = "LOG -tid 'log_012' -uid '10002' -passwd 'secret'\n";
        ASSERT_GT(b.Send(login, sizeof login - 1), 0);
        // Written by hand, not by the login builder: the connection is told that its login went out.
        b.MarkLoginSent();
        ASSERT_TRUE(loopback::WaitFor([this] { return owner.acks.size() == 2; }));
        b.SetReady(1);
        owner.codes.clear();
        owner.acks.clear();
    }
    void TearDown() override
    {
        b.Shutdown();
        CloseServerSocket();
        SetServerOwnerWindow(0);
        SetProtocolLoginUid(0);
    }

    Owner owner; // first: it makes the application object that the fixture's process needs
    loopback::EventOwner bOwner;
    vortest::Fixture server{"main_server.py"};
    ServerLog log{server};
    CServerSocket b{bOwner.hwnd()};
};

TEST_F(TwoClients, TypingStateAndFileOfferReachTheOtherClient)
{
    ASSERT_EQ(1, SendTypingState(UID_B, "typing"));
    ASSERT_EQ(1, BuildFileRequest(UID_B, "it's.txt", "txt", 4096, 9, 1, 1, "1.0"));
    SetProtocolLoginUid(UID_B);
    EXPECT_FALSE(log.WaitLine("RELAY 1 2").isEmpty());
    ASSERT_TRUE(owner.WaitCode(SRVMSG_FILE_REQUEST));

    ASSERT_EQ(1u, owner.controls.size());
    EXPECT_EQ(UID_A, owner.controls[0].src);
    EXPECT_STREQ("typestat", owner.controls[0].cmd);
    EXPECT_STREQ("tps10002", owner.controls[0].tid);
    EXPECT_STREQ("typing", owner.controls[0].state);

    ASSERT_EQ(1u, owner.files.size());
    EXPECT_EQ(UID_A, owner.files[0].src);
    EXPECT_STREQ("go", owner.files[0].result);
    EXPECT_STREQ("it's.txt", owner.files[0].filename);
    EXPECT_EQ(4096u, owner.files[0].filesize);
    EXPECT_EQ(9, owner.files[0].filesn);
    EXPECT_EQ(1, owner.files[0].chgmode);

    // A relay to a uid nobody signed in with goes nowhere.
    SetProtocolLoginUid(UID_A);
    ASSERT_EQ(1, SendTypingState(99999, "typing"));
    EXPECT_FALSE(log.WaitLine("RELAY 1 none").isEmpty());
}

TEST_F(TwoClients, ChatTextReachesTheOtherClientAndIsAcknowledged)
{
    char msg[TEXT_MESSAGE_BUFFER_SIZE];
    ASSERT_EQ(1, SendTextMessage(UID_B, 1, "<font color='red'>hi</font>", 0, msg, sizeof msg, 1));
    SetProtocolLoginUid(UID_B);
    ASSERT_TRUE(owner.WaitCode(SRVMSG_TEXT_MESSAGE));
    ASSERT_TRUE(loopback::WaitFor([this] { return !owner.acks.empty(); }));

    ASSERT_EQ(1u, owner.chats.size());
    const ChatMessageRecord& chat = *owner.chats[0];
    EXPECT_EQ(UID_A, chat.src);
    EXPECT_STREQ("html", chat.type);
    EXPECT_STREQ("msg_00010002_00001", chat.tid);
    EXPECT_STREQ("<font color='red'>hi</font>", chat.content);
    EXPECT_STREQ(msg, chat.message);
    EXPECT_STREQ("msg_00010002_00001", owner.acks[0].tid);
}

} // namespace
