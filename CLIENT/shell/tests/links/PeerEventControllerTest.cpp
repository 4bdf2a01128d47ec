// Which owner takes a relayed transfer control, what a peer's confirmation and link state mark on the user, and
// which file offers go no further, without the main window.

#include "ClientSettings.h"
#include "MainWindowTestSupport.h"
#include "NeighbourServices.h"
#include "OpenChatWindows.h"
#include "PeerAddressChoice.h"
#include "PeerEventController.h"
#include "ServerEvents.h"
#include "UserLists.h"
#include "UserRecord.h"
#include "VirConnApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kFriend = 10002;
constexpr std::uint32_t kBlocked = 10004;
constexpr std::uint32_t kUnknown = 10009;

// Holds the log in a base class because bases are constructed in the order they are listed: noted
// already exists when the FakePeers constructor receives it. As a member of NotingPeers it would
// be constructed only after that call.
struct NotedCalls {
    shelltest::Log noted;
};

// The fake peer services, noting too the file offers, transfers and confirmations that reach them.
class NotingPeers final : public NotedCalls, public shelltest::FakePeers {
public:
    NotingPeers() : FakePeers(noted) {}
    int OnNtFile(const NtFileRecord& record) override
    {
        noted.push_back(std::string("file ") + record.subcmd);
        return 1;
    }
    int OnDirectTransfer(const DirectTransferRecord& record) override
    {
        noted.push_back(std::string("transfer ") + record.tid);
        // Differs from the 5 of the group file hook and from the 0 of a refusal, so the
        // controller's return value alone shows who took the transfer.
        return 7;
    }
    void OnPeerConfirmed(std::uint32_t uid, std::uint32_t address, int port) override
    {
        noted.push_back("confirmed " + std::to_string(uid) + " at " + std::to_string(address) + ":"
                        + std::to_string(port));
    }
};

// With no window to find, a controller path that needs one has to ask the openChat hook or give
// up.
class NoChatWindows final : public IOpenChatWindows {
public:
    CChatDlg* FindChatWindow(std::uint32_t) const override { return nullptr; }
    std::vector<CChatDlg*> ChatWindows() const override { return {}; }
};

class PeerEventControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_Settings is global and one test changes it, so TearDown puts this copy back to keep
        // the change out of later tests.
        m_savedSettings = g_Settings;
        AddUser(m_users.m_listContacts, kFriend);
        AddUser(m_users.m_listBlack, kBlocked);
        m_users.SetUsersChangedHook([this] { ++m_usersChanged; });

        CPeerEventController::Hooks hooks;
        hooks.online = [] { return true; };
        // Notes the request but returns no window, which lets a test see that a chat was asked for
        // and also what happens when none can be had.
        hooks.openChat = [this](UserRecord* user) {
            m_done.push_back("open chat " + std::to_string(user->uid));
            return nullptr;
        };
        hooks.findRoom = [](DWORD) { return nullptr; };
        hooks.currentRoom = [] { return nullptr; };
        hooks.addStranger = [this](std::uint32_t uid) {
            m_done.push_back("stranger " + std::to_string(uid));
            return nullptr;
        };
        hooks.groupFileRelay = [this](const DirectTransferRecord& record) {
            m_done.push_back(std::string("group file ") + record.tid);
            return 5;
        };
        m_events = std::make_unique<CPeerEventController>(m_users, m_chats, m_peers, std::move(hooks));
    }
    void TearDown() override { g_Settings = m_savedSettings; }

    static UserRecord& AddUser(UserList& list, std::uint32_t uid)
    {
        auto user = std::make_unique<UserRecord>();
        user->uid = uid;
        // The record is reached through the list's element, since the local pointer is empty after
        // the move.
        return *list.emplace_back(std::move(user));
    }

    CUserLists m_users;
    NoChatWindows m_chats;
    NotingPeers m_peers;
    int m_usersChanged = 0;
    std::vector<std::string> m_done;
    // Declared after the lists, windows, peers and logs it works with, so it is destroyed before
    // them.
    std::unique_ptr<CPeerEventController> m_events;
    GlobalSettings m_savedSettings;
};

TEST_F(PeerEventControllerTest, ARelayedTransferControlGoesToTheOwnerItsCommandAndTidName)
{
    struct Case {
        const char* cmd;
        const char* tid;
        const char* subcmd;
        int handled;
        // Null here or in done means that log must stay empty, so a case also fails when a second
        // owner is called.
        const char* peers;
        const char* done;
    };
    const Case cases[] = {
        {"avtcp", "cht001", "GET", 7, "transfer cht001", nullptr},
        // A relay session offered without a talk that expects it is refused.
        {"avtcp", "utf001", "PUT", 0, nullptr, nullptr},
        {"dtrans", "utf001", "", 7, "transfer utf001", nullptr},
        {"dtrans", "gfs001", "", 5, nullptr, "group file gfs001"},
        // The older file exchange's session needs the chat window.
        {"dtrans", "cht001", "", 0, nullptr, nullptr},
        {"dtrans", "xyz001", "", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Both logs are emptied for each case, as the comparisons below are against the whole log.
        m_peers.noted.clear();
        m_done.clear();
        DirectTransferRecord record;
        record.src = kFriend;
        std::strcpy(record.cmd, c.cmd);
        std::strcpy(record.tid, c.tid);
        std::strcpy(record.subcmd, c.subcmd);
        const std::string name = std::string(c.cmd) + " " + c.tid + " " + c.subcmd;
        EXPECT_EQ(m_events->OnDirectTransfer(record), c.handled) << name;
        EXPECT_EQ(m_peers.noted, c.peers ? std::vector<std::string>{c.peers} : std::vector<std::string>{}) << name;
        EXPECT_EQ(m_done, c.done ? std::vector<std::string>{c.done} : std::vector<std::string>{}) << name;
    }
}

TEST_F(PeerEventControllerTest, AConfirmedPeerIsMarkedWithItsAddressAndVersion)
{
    PeerVersionRecord record;
    record.src = kFriend;
    // In decimal this is 16777343 (1 * 16777216 + 127), the form in which the noted confirmations
    // show it.
    record.peerAddress = 0x0100007f;
    record.peerPort = 6001;
    std::strcpy(record.result, "ok");
    std::strcpy(record.version, "3.1.7");
    EXPECT_EQ(m_events->OnPeerVersion(record), 1);
    const UserRecord* user = m_users.FindUserAnyList(kFriend);
    EXPECT_EQ(user->udpDirect, static_cast<std::uint32_t>(PEER_LINK_CONFIRMED));
    EXPECT_EQ(user->udpIp, 0x0100007fu);
    EXPECT_EQ(user->udpPort, 6001u);
    EXPECT_STREQ(user->clientVersion, "3.1.7");
    EXPECT_EQ(m_usersChanged, 1);

    // A user in no list is confirmed to the peer services all the same.
    record.src = kUnknown;
    EXPECT_EQ(m_events->OnPeerVersion(record), 1);
    // Still 1: the second confirmation found no record to mark, so no list change was announced.
    EXPECT_EQ(m_usersChanged, 1);
    EXPECT_EQ(m_peers.noted,
              (std::vector<std::string>{"confirmed 10002 at 16777343:6001", "confirmed 10009 at 16777343:6001"}));
}

TEST_F(PeerEventControllerTest, ALinkStateMarksTheUsersDirectPath)
{
    // The reference is taken before the events, so the checks need the controller to change this
    // very record in place.
    UserRecord& user = *m_users.FindUserAnyList(kFriend);
    m_events->OnPeerLinkState(kFriend, VIR_CONN_EVENT_CONNECTED);
    EXPECT_EQ(user.udpDirect, static_cast<std::uint32_t>(PEER_LINK_CONFIRMED));
    m_events->OnPeerLinkState(kFriend, VIR_CONN_EVENT_CLOSED);
    EXPECT_EQ(user.udpDirect, 0u);
}

TEST_F(PeerEventControllerTest, RefusedFileOffersGoNoFurther)
{
    NtFileRecord offer;
    std::strcpy(offer.subcmd, "launch");

    offer.src = kBlocked;
    EXPECT_EQ(m_events->OnFileOfferMessage(offer), 0);
    // The folder command returns 1 for a refused offer too, where the offer message returns 0. The
    // result therefore does not tell refusal from acceptance here, and the empty logs checked
    // below do.
    EXPECT_EQ(m_events->OnFolderCommand(offer), 1);

    g_Settings.bRefuseUnknown = 1;
    offer.src = kUnknown;
    EXPECT_EQ(m_events->OnFolderCommand(offer), 1);
    EXPECT_TRUE(m_done.empty()) << "no stranger is added for an offer the option refuses";

    // A contact's offer opens the chat window; without one it goes no further either.
    offer.src = kFriend;
    EXPECT_EQ(m_events->OnFolderCommand(offer), 1);
    EXPECT_EQ(m_done, std::vector<std::string>{"open chat 10002"});
    EXPECT_TRUE(m_peers.noted.empty());

    // The other steps of a transfer reach the transfer engine whatever the chat window says.
    std::strcpy(offer.subcmd, "cancel");
    // bRefuseUnknown is still 1 and this user is in no list, yet the cancel arrives: the refusal
    // applies to the "launch" step, not to this one.
    offer.src = kUnknown;
    EXPECT_EQ(m_events->OnFolderCommand(offer), 1);
    EXPECT_EQ(m_peers.noted, std::vector<std::string>{"file cancel"});
}

} // namespace
