#pragma once

#include "WaitingItem.h"

#include <cstdint>
#include <memory>

// What waits for the user, in arrival order, and which item a request to open takes; the window that blinks
// and opens them holds it.
class CWaitingList {
public:
    // True when the item is the first to wait: the blinking starts then. A null item is not queued.
    bool Queue(std::unique_ptr<WaitingItem> item);
    void Clear() { m_items.clear(); }
    bool Empty() const { return m_items.empty(); }
    WaitingItemList& Items() { return m_items; }
    const WaitingItemList& Items() const { return m_items; }
    // The first item; the list must not be empty.
    const WaitingItem& Front() const { return *m_items.front(); }
    // Takes the first item that matches: a user's text by uid (any mode), system notices for mode 1
    // and above, group notices for mode 2, group messages for mode 3. The result stays valid until
    // the next take; null when nothing matches.
    const WaitingItem* Take(std::uint32_t uid, int mode);
    // The first kind-21 item of the group, taken out of the list; null when none.
    const WaitingItem* TakeClusterMessage(std::uint32_t majorId, std::uint32_t minorId);
    // Whether a system or group notice waits.
    bool NoticeWaits() const;

private:
    const WaitingItem* TakeAt(WaitingItemList::iterator it);

    WaitingItemList m_items;
    WaitingItem m_taken;
};
