#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// What the media senders may know of a user: the sender threads never read the main window's lists.
struct MediaPeerRoute {
    // The user's direct path is known to work.
    bool peerLink = false;
    bool chatOpen = false;
    // The user's entry among the direct links, 0 for none.
    std::uint32_t connId = 0;
    bool connected = false;
};

// The main window's state as of its last change: contacts, other users and strangers, the open conference
// windows and the conference links.
struct MediaRouteSnapshot {
    bool signedIn = false;
    std::unordered_map<std::uint32_t, MediaPeerRoute> users;
    std::vector<std::uint32_t> openRooms;
    std::uint32_t conferenceLink = 0;
    bool conferenceConnected = false;
    // The local conference link, which gets a copy of what goes to the whole room.
    std::uint32_t secondLink = 0;
    // The link the running conference window reaches its server on when the main window holds none.
    std::uint32_t roomWindowLink = 0;
};

enum class MediaFlow { Video, Voice, Screen };

// How a slice or voice packet goes and what its sender reports.
struct MediaRoute {
    enum class Via { None, Direct, Conference, Relay };
    enum class Report { Sent, RelayAsIs, Zero };
    Via via = Via::None;
    std::uint32_t connId = 0;
    std::uint32_t copyConnId = 0;
    Report report = Report::Sent;
};

MediaRoute ChooseMediaRoute(const MediaRouteSnapshot& snapshot, MediaFlow kind, std::uint32_t roomId,
                            std::uint32_t peerUid);

// The snapshot the user-interface thread publishes on every change and the sender threads read.
class CMediaRoutes {
public:
    CMediaRoutes();
    void Publish(MediaRouteSnapshot snapshot);
    // The current snapshot without the user (a record that is going away).
    void Forget(std::uint32_t uid);
    std::shared_ptr<const MediaRouteSnapshot> Current() const;

private:
    mutable std::mutex m_lock;
    std::shared_ptr<const MediaRouteSnapshot> m_current;
};
