// The way each media kind takes to a peer or a room, from what the main window last published.

#include "MediaRoutes.h"

#include <gtest/gtest.h>


namespace {

// The ids all differ, so a connId in a result tells which link was chosen.
constexpr std::uint32_t kPeer = 10002;
constexpr std::uint32_t kRoom = 801;
constexpr std::uint32_t kPeerConn = 7;
constexpr std::uint32_t kConference = 9;
constexpr std::uint32_t kLocal = 11;
constexpr std::uint32_t kRoomWindow = 13;

using Via = MediaRoute::Via;
using Report = MediaRoute::Report;

// None becomes connection id 0, while Waiting and Connected both carry kPeerConn and differ only
// in the connected flag.
enum class Link { None, Connected, Waiting };

// One row of the table: the state of the peer, the room and the kind of media go in, via and
// report are expected out. A room of 0 means media meant for the peer alone.
struct RouteCase {
    const char* name;
    bool peerLink;
    Link entry;
    std::uint32_t room;
    MediaFlow kind;
    Via via;
    // Compared only when via is not None, so in rows without a route this value has no effect.
    Report report;
};

// Only peerLink and entry are taken from the row. The login, the chat window, the room and the
// conference link are all in order, so a route of None in the table comes from the peer's own link
// or the media kind.
MediaRouteSnapshot PeerSnapshot(const RouteCase& c)
{
    MediaRouteSnapshot snapshot;
    snapshot.signedIn = true;
    MediaPeerRoute peer;
    peer.peerLink = c.peerLink;
    peer.chatOpen = true;
    peer.connId = c.entry == Link::None ? 0 : kPeerConn;
    peer.connected = c.entry == Link::Connected;
    snapshot.users[kPeer] = peer;
    snapshot.openRooms = {kRoom};
    snapshot.conferenceLink = kConference;
    snapshot.conferenceConnected = true;
    return snapshot;
}

// Outside a room, a link still waiting gives no route instead of falling back to the relay, and
// screen media get no relay at all. Inside a room, whatever cannot go direct takes the conference
// link: a waiting link with room 0 gives None, with room 801 Conference. The other tests use the
// first row as their working direct route, so it has to stay first.
const RouteCase kPeerCases[] = {
    {"direct video", true, Link::Connected, 0, MediaFlow::Video, Via::Direct, Report::Sent},
    {"direct voice", true, Link::Connected, 0, MediaFlow::Voice, Via::Direct, Report::Sent},
    {"direct screen", true, Link::Connected, 0, MediaFlow::Screen, Via::Direct, Report::Sent},
    {"direct video in a room", true, Link::Connected, kRoom, MediaFlow::Video, Via::Direct, Report::Sent},
    {"link not up yet", true, Link::Waiting, 0, MediaFlow::Video, Via::None, Report::Sent},
    {"link not up yet, voice", true, Link::Waiting, 0, MediaFlow::Voice, Via::None, Report::Sent},
    {"no entry, video by relay", true, Link::None, 0, MediaFlow::Video, Via::Relay, Report::Sent},
    {"no entry, voice by relay unreported", true, Link::None, 0, MediaFlow::Voice, Via::Relay, Report::Zero},
    {"no entry, no screen by relay", true, Link::None, 0, MediaFlow::Screen, Via::None, Report::Sent},
    {"no entry in a room: the conference link", true, Link::None, kRoom, MediaFlow::Video, Via::Conference,
     Report::Sent},
    {"no entry in a room, voice", true, Link::None, kRoom, MediaFlow::Voice, Via::Conference, Report::Sent},
    {"a member's link not up yet: the conference link", true, Link::Waiting, kRoom, MediaFlow::Video,
     Via::Conference, Report::Sent},
    {"no direct path, video by relay", false, Link::None, 0, MediaFlow::Video, Via::Relay, Report::RelayAsIs},
    {"no direct path, voice by relay", false, Link::None, 0, MediaFlow::Voice, Via::Relay, Report::RelayAsIs},
    {"no direct path, no screen by relay", false, Link::None, 0, MediaFlow::Screen, Via::None, Report::Sent},
    {"an entry without a direct path", false, Link::Connected, 0, MediaFlow::Video, Via::Relay, Report::RelayAsIs},
    {"no direct path in a room", false, Link::None, kRoom, MediaFlow::Video, Via::Conference, Report::Sent},
    {"no direct path in a room, voice", false, Link::None, kRoom, MediaFlow::Voice, Via::Conference, Report::Sent},
    {"no direct path in a room, screen", false, Link::None, kRoom, MediaFlow::Screen, Via::Conference, Report::Sent},
};

TEST(MediaRoutesTest, EachKindTakesThePathOfItsRow)
{
    for (const RouteCase& c : kPeerCases) {
        const MediaRoute route = ChooseMediaRoute(PeerSnapshot(c), c.kind, c.room, kPeer);
        EXPECT_EQ(route.via, c.via) << c.name;
        if (route.via != Via::None)
            EXPECT_EQ(route.report, c.report) << c.name;
        if (route.via == Via::Direct)
            EXPECT_EQ(route.connId, kPeerConn) << c.name;
        if (route.via == Via::Conference) {
            EXPECT_EQ(route.connId, kConference) << c.name;
            EXPECT_EQ(route.copyConnId, 0u) << c.name << ": only what goes to the whole room is copied";
        }
    }
}

TEST(MediaRoutesTest, NothingGoesBeforeTheLoginNorToAUserOrWindowThatIsNotThere)
{
    // Starts from a state that does give a direct route, so a refusal can be put down to what is
    // changed below.
    const RouteCase direct = kPeerCases[0];
    MediaRouteSnapshot snapshot = PeerSnapshot(direct);
    snapshot.signedIn = false;
    EXPECT_EQ(ChooseMediaRoute(snapshot, MediaFlow::Video, 0, kPeer).via, Via::None);
    EXPECT_EQ(ChooseMediaRoute(snapshot, MediaFlow::Video, kRoom, 0).via, Via::None);

    // Rebuilt to undo the sign-out; otherwise that alone would explain the refusals that follow.
    snapshot = PeerSnapshot(direct);
    EXPECT_EQ(ChooseMediaRoute(snapshot, MediaFlow::Video, 0, kPeer + 1).via, Via::None) << "a user in no list";
    snapshot.users[kPeer].chatOpen = false;
    EXPECT_EQ(ChooseMediaRoute(snapshot, MediaFlow::Video, 0, kPeer).via, Via::None) << "no chat window";
    EXPECT_EQ(ChooseMediaRoute(snapshot, MediaFlow::Video, kRoom + 1, kPeer).via, Via::None) << "no room window";
}

// The snapshot grows link by link, and each check builds on the fields set before it. A peer uid
// of 0 addresses the whole room. openRooms stays empty throughout, so a send to the whole room
// does not depend on it.
TEST(MediaRoutesTest, TheWholeRoomGetsTheConferenceLinkACopyOnTheLocalOneOrTheRoomWindowsLink)
{
    MediaRouteSnapshot snapshot;
    snapshot.signedIn = true;
    EXPECT_EQ(ChooseMediaRoute(snapshot, MediaFlow::Screen, kRoom, 0).via, Via::None) << "no link at all";

    // With conferenceLink still 0, the room window's link stands in and is reported as Conference
    // too, so only connId 13 tells them apart.
    snapshot.roomWindowLink = kRoomWindow;
    MediaRoute route = ChooseMediaRoute(snapshot, MediaFlow::Video, kRoom, 0);
    EXPECT_EQ(route.via, Via::Conference);
    EXPECT_EQ(route.connId, kRoomWindow);

    snapshot.conferenceLink = kConference;
    EXPECT_EQ(ChooseMediaRoute(snapshot, MediaFlow::Video, kRoom, 0).via, Via::None)
        << "a conference link that is not up is not passed over for the room window's";
    snapshot.conferenceConnected = true;
    // Voice now goes out on 9 with a copy on 11. Once secondLink is also 9, the copy id drops to
    // 0.
    snapshot.secondLink = kLocal;
    route = ChooseMediaRoute(snapshot, MediaFlow::Voice, kRoom, 0);
    EXPECT_EQ(route.connId, kConference);
    EXPECT_EQ(route.copyConnId, kLocal);
    snapshot.secondLink = kConference;
    EXPECT_EQ(ChooseMediaRoute(snapshot, MediaFlow::Voice, kRoom, 0).copyConnId, 0u) << "never twice on one link";
}

TEST(MediaRoutesTest, AForgottenUserIsGoneFromTheNextReadWhileEarlierReadsKeepTheirCopy)
{
    CMediaRoutes routes;
    routes.Publish(PeerSnapshot(kPeerCases[0]));
    // Holds on to the published snapshot across Forget. A reader that took it earlier must still
    // see the user, so Forget may not change that snapshot in place.
    const auto before = routes.Current();
    routes.Forget(kPeer);
    EXPECT_EQ(ChooseMediaRoute(*routes.Current(), MediaFlow::Video, 0, kPeer).via, Via::None);
    EXPECT_EQ(ChooseMediaRoute(*before, MediaFlow::Video, 0, kPeer).via, Via::Direct);
    // Forgetting a user who is already gone must do no harm, and as the snapshot held just this
    // one peer, the list ends up empty.
    routes.Forget(kPeer);
    EXPECT_TRUE(routes.Current()->users.empty());
}

} // namespace
