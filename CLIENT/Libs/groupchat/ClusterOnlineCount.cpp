/*
 * Counts the members shown as online and makes sure the user is included exactly once.
 */
#include "ClusterOnlineCount.h"

#include "ClusterRecord.h"

#include <string_view>

int CountOnlineMembers(const ClusterRecord* group, std::uint32_t uid)
{
    if (!group)
        return -1;
    if (group->members.empty())
        return 1;
    int online = 0;
    bool selfCounted = false;
    for (const auto& member : group->members) {
        const std::string_view status = RecordText(member->status);
        if (status.empty() || status == "hide" || status == "logout")
            continue;
        ++online;
        selfCounted = selfCounted || member->uid == uid;
    }
    // With one visible member and the user hidden, online is 1 and the result 2; a user already
    // counted adds nothing.
    return selfCounted ? online : online + 1;
}
