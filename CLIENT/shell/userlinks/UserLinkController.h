#pragma once

#include "UserLinkList.h"

#include <cstdint>
#include <mutex>

class CUserLists;
class ITreeUserStatus;
struct UserRecord;

// Users shown as offline or hidden whose message or other activity marks them online again, each with the tick
// of that moment, and the periodic status query of the first stranger.
class CUserLinkController {
public:
    CUserLinkController(const CUserLists& users, ITreeUserStatus& tree);

    // A message or other activity of a user shown as offline or hidden: the user counts as online again.
    void RefreshUserLink(UserRecord* user);
    void ForgetUserLink(std::uint32_t uid);
    int QueryFirstStrangerStatus();

private:
    const CUserLists& m_users;
    ITreeUserStatus& m_tree;
    UserLinkList m_userLinks;
    std::mutex m_userLinkLock;
};
