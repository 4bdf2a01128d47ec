/*
 * Picks the path of each slice or voice packet and shares the state that the choice rests on
 * between threads. ChooseMediaRoute depends on its arguments alone, so one snapshot gives one
 * consistent answer. CMediaRoutes never edits a published snapshot: Publish and Forget put a new
 * one in place under the lock, and readers keep the one they took.
 */
#include "MediaRoutes.h"

#include <algorithm>

namespace {

MediaRoute ConferenceRoute(const MediaRouteSnapshot& snapshot, std::uint32_t peerUid)
{
    MediaRoute route;
    if (snapshot.conferenceLink != 0) {
        // A conference link that is not connected gives no route; the room window's link counts
        // only when conferenceLink is 0.
        if (!snapshot.conferenceConnected)
            return route;
        route.via = MediaRoute::Via::Conference;
        route.connId = snapshot.conferenceLink;
        // Only media for the whole room is copied, and not when both links are the same, which
        // would send it twice.
        if (peerUid == 0 && snapshot.secondLink != 0 && snapshot.secondLink != snapshot.conferenceLink)
            route.copyConnId = snapshot.secondLink;
        return route;
    }
    if (snapshot.roomWindowLink != 0) {
        route.via = MediaRoute::Via::Conference;
        route.connId = snapshot.roomWindowLink;
    }
    return route;
}

bool SenderWindowOpen(const MediaRouteSnapshot& snapshot, const MediaPeerRoute& user, std::uint32_t roomId)
{
    if (roomId == 0)
        return user.chatOpen;
    return std::find(snapshot.openRooms.begin(), snapshot.openRooms.end(), roomId) != snapshot.openRooms.end();
}

} // namespace

MediaRoute ChooseMediaRoute(const MediaRouteSnapshot& snapshot, MediaFlow kind, std::uint32_t roomId,
                            std::uint32_t peerUid)
{
    MediaRoute none;
    if (!snapshot.signedIn)
        return none;
    if (peerUid == 0)
        return ConferenceRoute(snapshot, 0);
    const auto found = snapshot.users.find(peerUid);
    if (found == snapshot.users.end() || !SenderWindowOpen(snapshot, found->second, roomId))
        return none;
    const MediaPeerRoute& user = found->second;
    if (user.peerLink && user.connId != 0 && user.connected)
        return {MediaRoute::Via::Direct, user.connId, 0, MediaRoute::Report::Sent};
    // A member's direct link that is still coming up, or failed, leaves its media to the conference link.
    if (roomId != 0)
        return ConferenceRoute(snapshot, peerUid);
    // In a one-to-one chat a direct link that exists but is not connected means no path, not the
    // relay.
    if (user.peerLink && user.connId != 0)
        return none;
    // The relay carries no screens.
    if (kind == MediaFlow::Screen)
        return none;
    if (!user.peerLink)
        return {MediaRoute::Via::Relay, 0, 0, MediaRoute::Report::RelayAsIs};
    // A peer that should be reached directly: its voice still goes through the relay, unreported.
    return {MediaRoute::Via::Relay, 0, 0, kind == MediaFlow::Voice ? MediaRoute::Report::Zero : MediaRoute::Report::Sent};
}

// Starting with an empty snapshot keeps Current from returning null; signedIn is false in it, so
// senders get no route.
CMediaRoutes::CMediaRoutes() : m_current(std::make_shared<const MediaRouteSnapshot>()) {}

void CMediaRoutes::Publish(MediaRouteSnapshot snapshot)
{
    // Built before the lock is taken, so senders do not wait for it.
    auto next = std::make_shared<const MediaRouteSnapshot>(std::move(snapshot));
    std::lock_guard<std::mutex> lock(m_lock);
    m_current = std::move(next);
}

void CMediaRoutes::Forget(std::uint32_t uid)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_current->users.count(uid) == 0)
        return;
    // Senders may still be reading the old snapshot, so the user is erased from a copy.
    auto next = std::make_shared<MediaRouteSnapshot>(*m_current);
    next->users.erase(uid);
    m_current = std::move(next);
}

std::shared_ptr<const MediaRouteSnapshot> CMediaRoutes::Current() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_current;
}
