#pragma once

#include <cstdint>

// The server's system notices as they wait for the user, each under a key of its own.
class ISystemNotices {
public:
    // A system message or a broadcast's text, queued with the time added and shown in the popup.
    virtual void QueueSystemNotice(const char* message, const char* content) = 0;
    // The key the next notice waits under; it is used up whether a notice is queued or not.
    virtual std::uint32_t NextNoticeKey() = 0;

protected:
    ~ISystemNotices() = default;
};
