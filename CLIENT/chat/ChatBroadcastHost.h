#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UserRecord;

// What a broadcast asks of the window it sends from.
class IChatBroadcastHost {
public:
    virtual ~IChatBroadcastHost() = default;

    // One text (chat markup) to one recipient: to a user of a list as the window sends and shows its own
    // texts, to a contact of a group recorded and shown only at the group's first answer. False when it
    // did not go out.
    virtual bool SendBroadcastText(std::uint32_t recipient, const std::string& markup, bool toGroup) = 0;
    // A notice in the history (GBK).
    virtual void TellBroadcastNotice(const std::string& text) = 0;
    // The contacts of a contact group, in contact-list order.
    virtual std::vector<UserRecord*> BroadcastGroupContacts(std::uint32_t groupUid) = 0;
    // More texts follow the first one: the user cannot send again until the broadcast ends.
    virtual void BroadcastRunning() = 0;
    // The last text went out; a list's texts were each shown, so what was typed has gone.
    virtual void BroadcastEnded(bool toList) = 0;
};
