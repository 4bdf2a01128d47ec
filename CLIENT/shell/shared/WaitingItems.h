#pragma once

#include <cstdint>
#include <memory>

struct WaitingItem;

// What waits for the user, taken out item by item as the user opens it.
class IWaitingItems {
public:
    // Adds an item behind those waiting already.
    virtual void Queue(std::unique_ptr<WaitingItem> item) = 0;
    // The first item that matches: a user's text by uid (any mode), system notices for mode 1 and above,
    // group notices for mode 2, group messages for mode 3. Valid until the next take; null when none.
    virtual const WaitingItem* Take(std::uint32_t uid, int mode) = 0;
    // The first kind-21 item of the group, taken out; null when none.
    virtual const WaitingItem* TakeClusterMessage(std::uint32_t majorId, std::uint32_t minorId) = 0;
    // Stops the blinking once nothing waits any more.
    virtual void EndBlinkingWhenNothingWaits() = 0;

protected:
    ~IWaitingItems() = default;
};
