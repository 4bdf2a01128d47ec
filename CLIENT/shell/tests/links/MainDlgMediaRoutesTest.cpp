// The main window picks the way of each video slice, voice packet and screen slice from what it last
// published: a signed-in user with the program's own peer services and media hub, a contact whose chat window
// is open, the TCP media relay to that contact (relay_server.py, the contact's side counting what arrives)
// and the scripted conference side (main_server.py, which reports the media its conference links carry).

#include "FriendController.h"
#include "MediaController.h"
#include "meeting/MeetingTestSupport.h"

#include "BinaryDatagram.h"
#include "PeerServices.h"
#include "RelayTestClient.h"

#include <atomic>
#include <thread>

using namespace meettest;

namespace {

// These tests send small media packets through the main window's media controller and check both
// the returned result and what arrives at the far end. Video, Voice and Screen wrap the three send
// calls; room 0 means a single contact, and user 0 means everyone in the room. Relay traffic is
// added up in Arrived by callbacks on the contact's client, and conference traffic is counted from
// the scripted server's log. After changing a contact's direct path or links, a test calls
// PublishMediaRoutes before it expects a different route. The last test sends from a second thread
// while the contact is being deleted.
constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kPeer = 10002;
constexpr std::uint32_t kFakeConn = 424242;
const BYTE kBytes[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// What reached the contact's side of the relay.
struct Arrived {
    // Atomic, so that the relay callbacks may add from another thread while the test waits on the
    // totals.
    std::atomic<int> videoBytes{0};
    std::atomic<int> voiceBytes{0};
};

class MainDlgMediaRoutesTest : public MeetingWindowTest {
protected:
    void TearDown() override
    {
        // Set only when RelayToContact got past its server check; the other tests leave the hub's
        // relay alone.
        if (m_own) {
            // The hub gets its own relay back first, since it would otherwise keep a pointer to
            // the test's relay after m_own is destroyed.
            if (CPeerServices* services = Services())
                services->Media()->SetRelay(&services->MediaRelay());
            m_own->relay.CloseSession(kPeer);
            m_contact->relay.CloseSession(kOwn);
        }
        // The window is taken down while both relay clients still exist; they are freed only
        // afterwards.
        MeetingWindowTest::TearDown();
        m_own.reset();
        m_contact.reset();
    }

    // Gives null when the window's peers are of another class, which TearDown allows for.
    CPeerServices* Services() { return dynamic_cast<CPeerServices*>(&dlg().Peers()); }

    UserRecord* ContactWithChat(std::uint32_t uid)
    {
        UserRecord* user = AddOnlineContact(dlg(), uid, "bob");
        EXPECT_NE(dlg().OpenChatWindow(user, nullptr), nullptr);
        return user;
    }

    // The hub's relay sessions become the test's: one to the contact, whose side counts what comes.
    void RelayToContact()
    {
        ASSERT_TRUE(m_relayServer.started());
        m_own = std::make_unique<RelayClient>(kOwn, m_relayServer.port());
        m_contact = std::make_unique<RelayClient>(kPeer, m_relayServer.port());
        m_own->peer = m_contact.get();
        m_contact->peer = m_own.get();
        Services()->Media()->SetRelay(&m_own->relay);
        ASSERT_EQ(m_own->relay.OpenSession(kPeer), 0);
        // Both ends must report the session complete before a test sends, so that a missing packet
        // cannot be blamed on a session still opening.
        ASSERT_TRUE(WaitFor([&] { return m_own->complete > 0 && m_contact->complete > 0; }, 20000));
        // The contact's side registers under the sender's id, kOwn. Only lengths are added up; the
        // bytes themselves are not compared.
        m_contact->relay.SetVideoCallback(
            kOwn, [this](const char*, int length, std::uint32_t, void*) { arrived.videoBytes += length; }, nullptr);
        m_contact->relay.SetAudioCallback(
            kOwn, [this](const char*, int length, std::uint32_t, void*) { arrived.voiceBytes += length; }, nullptr);
    }

    int Video(DWORD room, DWORD uid)
    {
        return dlg().Media().SendMediaToPeer(room, uid, kBytes, sizeof kBytes, 5, 1, 0);
    }
    int Voice(DWORD room, DWORD uid) { return dlg().Media().SendVoiceToPeer(room, uid, kBytes, sizeof kBytes); }
    int Screen(DWORD room, DWORD uid)
    {
        return dlg().Media().SendDataToPeer(room, uid, kBytes, sizeof kBytes, 5, 1, 0);
    }

    int ConferenceMedia(int kind)
    {
        // The space after the number keeps one kind from matching another that begins with the
        // same digits. The count covers the whole log, so it grows through a test and is compared
        // as a total.
        const QByteArray prefix = "MCUMEDIA 10001 " + QByteArray::number(kind) + " ";
        const std::vector<QByteArray>& lines = serverLog->Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const QByteArray& line) { return line.startsWith(prefix); }));
    }

    // Declared before the relay clients, so the counters outlive the callbacks that add to them.
    Arrived arrived;

private:
    vortest::Fixture m_relayServer{"relay_server.py"};
    std::unique_ptr<RelayClient> m_own;
    std::unique_ptr<RelayClient> m_contact;
};

struct PeerRow {
    const char* name;
    int direct;           // the user's direct path is known
    int entry;            // -1 none, 0 an entry whose link is not up
    // Expected return values of the three sends. Through the relay video gives 40 + 4 + 4 = 48 and
    // voice 40 + 4 = 44.
    int video, voice, screen;
    // Whether the bytes reach the contact, which the result alone does not tell: in the second row
    // voice returns 0 and still arrives.
    bool videoArrives, voiceArrives;
};

// A slice is 4 + 40 bytes, the relay adds its 4-byte frame header to each.
const PeerRow kPeerRows[] = {
    {"no direct path: the relay's result as it is", 0, -1, 48, 44, 0, true, true},
    {"a direct path without a link: video counts, voice does not", 1, -1, 1, 0, 0, true, true},
    {"a direct link that is not up", 1, 0, 0, 0, 0, false, false},
};

} // namespace

TEST_F(MainDlgMediaRoutesTest, APeersMediaTakeTheRowsOfTheTableAndScreensNeverTheRelay)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(RelayToContact());
    UserRecord* user = AddOnlineContact(dlg(), kPeer, "bob");
    // Published with the contact online but without a chat window, so the zero below comes from
    // the missing window.
    dlg().Media().PublishMediaRoutes();
    EXPECT_EQ(Video(0, kPeer), 0) << "no chat window";
    ASSERT_NE(dlg().OpenChatWindow(user, nullptr), nullptr);

    for (const PeerRow& row : kPeerRows) {
        user->udpDirect = static_cast<std::uint32_t>(row.direct);
        // The entry carries a made-up connection id, so no real link stands behind it. Rows with
        // -1 add nothing.
        if (row.entry == 0)
            Services()->Links().List().Add(PeerConnEntry{kFakeConn, kPeer, 0});
        dlg().Media().PublishMediaRoutes();
        // The counters run on from row to row, so each row is measured from where the last one
        // ended.
        const int videoBefore = arrived.videoBytes;
        const int voiceBefore = arrived.voiceBytes;
        EXPECT_EQ(Video(0, kPeer), row.video) << row.name;
        EXPECT_EQ(Voice(0, kPeer), row.voice) << row.name;
        EXPECT_EQ(Screen(0, kPeer), row.screen) << row.name;
        if (row.videoArrives)
            EXPECT_TRUE(WaitFor([&] { return arrived.videoBytes == videoBefore + 44; })) << row.name;
        if (row.voiceArrives)
            EXPECT_TRUE(WaitFor([&] { return arrived.voiceBytes == voiceBefore + 40; })) << row.name;
        // Leaves time for bytes that should not come. The exact comparisons below then catch a
        // screen slice sent over the relay, and in the last row any arrival at all.
        QTest::qWait(50);
        EXPECT_EQ(arrived.videoBytes, videoBefore + (row.videoArrives ? 44 : 0)) << row.name << ": the screen slice too?";
        EXPECT_EQ(arrived.voiceBytes, voiceBefore + (row.voiceArrives ? 40 : 0)) << row.name;
        // Takes the entry away so that the next row starts without links; rows that added none
        // call it too.
        Services()->Links().List().RemoveByConnId(kFakeConn);
    }
    user->udpDirect = 0;
    dlg().Media().PublishMediaRoutes();
    EXPECT_EQ(Video(kRoom, kPeer), 0) << "a room whose window is not open";
    EXPECT_EQ(Video(kRoom, 0), 0) << "the whole room without any link";
}

TEST_F(MainDlgMediaRoutesTest, InARoomTheMediaGoOnTheConferenceLinkUntilItsWindowCloses)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    UserRecord* user = AddOnlineContact(dlg(), 10006, "carol");
    CVideoMeetDlg* room = EnterAndLogIn(kRoom);
    ASSERT_NE(room, nullptr);
    dlg().Media().PublishMediaRoutes();

    EXPECT_EQ(Video(kRoom, 10006), 1);
    EXPECT_EQ(Voice(kRoom, 10006), 1);
    EXPECT_EQ(Screen(kRoom, 10006), 1);
    EXPECT_EQ(Video(kRoom, 0), 1);
    EXPECT_EQ(Screen(kRoom, 0), 1);
    // Two video slices and two screen slices, one to 10006 and one to the whole room each, but a
    // single voice packet, sent to 10006 only.
    EXPECT_TRUE(WaitFor([&] {
        return ConferenceMedia(PEER_DGRAM_FORWARD_VIDEO) == 2 && ConferenceMedia(PEER_DGRAM_FORWARD_AUDIO) == 1
               && ConferenceMedia(PEER_DGRAM_FORWARD_SCREEN) == 2;
    }));
    // The last number is the slice's size: its 4-byte header and the 40 bytes.
    EXPECT_TRUE(Reported("MCUMEDIA 10001 32 44"));

    user->udpDirect = 1;
    dlg().Media().PublishMediaRoutes();
    EXPECT_EQ(Video(kRoom, 10006), 1) << "a member to be reached directly, until its link is up";
    user->udpDirect = 0;
    EXPECT_EQ(Video(kRoom + 1, 10006), 0) << "another room";

    prompter.AnswerMessageBox(IDOK);
    room->close();
    ASSERT_TRUE(WaitFor([&] { return Room(kRoom) == nullptr; }));
    // The routes are not published again here: closing the window has to be enough to end sending
    // to the member and to the room.
    EXPECT_EQ(Video(kRoom, 10006), 0);
    EXPECT_EQ(Video(kRoom, 0), 0);
}

// The hub's sender thread keeps sending to a contact while the user-interface thread deletes it.
TEST_F(MainDlgMediaRoutesTest, SendsFromAnotherThreadWhileTheContactIsDeletedStopAtZero)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ContactWithChat(kPeer);
    std::atomic<bool> stop{false};
    std::atomic<bool> removed{false};
    std::atomic<int> sends{0};
    std::atomic<int> before{0};
    std::atomic<int> after{0};
    std::atomic<int> sentAfter{0};
    std::thread sender([&] {
        while (!stop) {
            // Read before the sends, so a round that began before the removal and ended after it
            // is not judged as a late one.
            const bool gone = removed;
            const int result = Video(0, kPeer) + Voice(0, kPeer);
            ++sends;
            // The increment of after is never zero here, so it only counts the round, and the
            // result alone decides whether sentAfter grows.
            if (!gone)
                before = result;
            else if (++after && result != 0)
                ++sentAfter;
        }
    });
    ASSERT_TRUE(WaitFor([&] { return sends > 50; }));
    EXPECT_EQ(before, -2) << "no relay session: the relay's -1, twice";
    prompter.AnswerMessageBox(IDOK);
    dlg().Friends().DeleteContact(kPeer);
    EXPECT_TRUE(WaitFor([&] { return !dlg().FindContact(kPeer) && !dlg().FindChatWindow(kPeer); }));
    // Set only once both the contact and its chat window are gone; from then on each new round
    // must return 0.
    removed = true;
    EXPECT_TRUE(WaitFor([&] { return after > 50; }));
    stop = true;
    // The thread uses this function's locals by reference, so it must end before they do, and
    // sentAfter is final only after the join.
    sender.join();
    EXPECT_EQ(sentAfter, 0);
}
