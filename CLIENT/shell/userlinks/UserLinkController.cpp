/*
 * Marks a user online again when activity comes in and keeps the tick of that moment by uid.
 * RefreshUserLink changes the entry list under m_userLinkLock, then updates the record and the
 * tree after releasing it; ForgetUserLink passes the same lock to the removal helper.
 */
#include "UserLinkController.h"

#include "MainRequests.h"
#include "TimerSource.h"
#include "TreeUserStatus.h"
#include "UserLists.h"
#include "UserRecord.h"

#include <string_view>

CUserLinkController::CUserLinkController(const CUserLists& users, ITreeUserStatus& tree) : m_users(users), m_tree(tree)
{
}

int CUserLinkController::QueryFirstStrangerStatus()
{
    if (!m_users.m_listStrangers.empty())
        MainRequests().SendQuerySta(m_users.m_listStrangers.front()->uid);
    return 1;
}

void CUserLinkController::RefreshUserLink(UserRecord* user)
{
    if (!user)
        return;
    const std::string_view status(user->status);
    // Only an empty status, "logout" or "hide" goes on. A second message finds "online" and
    // returns here, so the tick stays that of the first.
    if (!status.empty() && status != "logout" && status != "hide")
        return;
    {
        const std::lock_guard<std::mutex> guard(m_userLinkLock);
        UserLinkEntry* entry = FindListItemByKey(&m_userLinks, user->uid);
        if (!entry) {
            auto added = std::make_unique<UserLinkEntry>();
            added->uid = user->uid;
            entry = added.get();
            SafeListAddTail(&m_userLinks, std::move(added));
        }
        entry->tick = GetTickCount();
    }
    SetRecordText(user->status, "online");
    m_tree.UpdateTreeUser(user->uid, "online", "no uip");
}

void CUserLinkController::ForgetUserLink(std::uint32_t uid)
{
    RemoveUserLinkEntry(&m_userLinks, uid, m_userLinkLock);
}
