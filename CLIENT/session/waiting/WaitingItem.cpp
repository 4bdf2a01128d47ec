/*
 * Sorts a waiting item into its class by kind and sender. The tests run from narrow to wide, so
 * their order decides items that fit several.
 */
#include "WaitingItem.h"

#include "UserRecord.h"

bool WaitingItemBlinksByKind(const WaitingItem& item)
{
    // A sender below the first user uid blinks whatever the kind, so even its group message counts
    // as a system notice.
    if (item.uid < kFirstUserUid)
        return true;
    const std::uint32_t kind = item.kind;
    return (kind >= 2 && kind <= 5) || (kind >= 9 && kind <= 20);
}

WaitingClass WaitingClassOf(const WaitingItem& item)
{
    // Must come first: kinds 13 to 20 also blink by kind and would end up as system notices.
    if (item.kind >= WAITING_KIND_GROUP_NOTICE_FIRST && item.kind <= WAITING_KIND_GROUP_NOTICE_LAST)
        return WaitingClass::GroupNotice;
    if (WaitingItemBlinksByKind(item))
        return WaitingClass::SystemNotice;
    if (item.kind == WAITING_KIND_GROUP_MESSAGE)
        return WaitingClass::GroupMessage;
    return WaitingClass::UserText;
}
