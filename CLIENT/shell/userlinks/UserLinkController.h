#pragma once

#include "UserLinkList.h"

#include <cstdint>
#include <mutex>

class CContactTreeHost;
struct UserRecord;

// Users shown as offline or hidden whose message or other activity marks them online again, each with the tick
// of that moment, and the periodic status query of the first stranger.
class CUserLinkController {
public:
    explicit CUserLinkController(CContactTreeHost& tree);

    // A message or other activity of a user shown as offline or hidden: the user counts as online again.
    void RefreshUserLink(UserRecord* user);
    void ForgetUserLink(std::uint32_t uid);
    int QueryFirstStrangerStatus();

private:
    CContactTreeHost& m_tree;
    UserLinkList m_userLinks;
    std::mutex m_userLinkLock;
};
