/*
 * Queues waiting items in arrival order and takes out the first that fits a request. Both kinds of
 * take search from the head and end in TakeAt, which copies the item into the list object before
 * removing it, so one taken item is readable at a time.
 */
#include "WaitingList.h"

namespace {

// A text is matched by uid and ignores the mode; the other classes ignore the uid and go by mode.
bool MatchesMode(const WaitingItem& item, std::uint32_t uid, int mode)
{
    switch (WaitingClassOf(item)) {
    case WaitingClass::GroupNotice:
        return mode == 2;
    case WaitingClass::SystemNotice:
        return mode != 0;
    case WaitingClass::GroupMessage:
        return mode == 3;
    case WaitingClass::UserText:
        return item.uid == uid;
    }
    return false;
}

} // namespace

bool CWaitingList::Queue(std::unique_ptr<WaitingItem> item)
{
    if (!item)
        return false;
    // Must be read before the append, after which the list is not empty.
    const bool first = m_items.empty();
    m_items.push_back(std::move(item));
    return first;
}

const WaitingItem* CWaitingList::TakeAt(WaitingItemList::iterator it)
{
    // Copied before the erase frees the item. The next take overwrites the copy, and with it what
    // an earlier result points at.
    m_taken = **it;
    m_items.erase(it);
    return &m_taken;
}

const WaitingItem* CWaitingList::Take(std::uint32_t uid, int mode)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (MatchesMode(**it, uid, mode))
            return TakeAt(it);
    }
    return nullptr;
}

const WaitingItem* CWaitingList::TakeClusterMessage(std::uint32_t majorId, std::uint32_t minorId)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        const WaitingItem& item = **it;
        // Tests the kind itself, not the class, so a group message from a system sender is found
        // here although WaitingClassOf calls it a system notice.
        if (item.kind == WAITING_KIND_GROUP_MESSAGE && item.groupMajor == majorId && item.groupMinor == minorId)
            return TakeAt(it);
    }
    return nullptr;
}

bool CWaitingList::NoticeWaits() const
{
    for (const auto& item : m_items) {
        const WaitingClass kind = WaitingClassOf(*item);
        if (kind == WaitingClass::SystemNotice || kind == WaitingClass::GroupNotice)
            return true;
    }
    return false;
}
