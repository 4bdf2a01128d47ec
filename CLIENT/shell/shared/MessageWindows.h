#pragma once

#include "SideWindows.h"

#include <cstdint>

class QObject;
class QWidget;

// The ranges of keys of the message windows that belong to no single user, each counted apart.
enum class MessageKeyRange : unsigned { CallCompose = 0, CallViewer = 1, NoticeViewer = 2, ReceivedSms = 3 };

// The main window's list of message windows, as the windows of no single user join it under keys of their
// own; they leave it through ForgetSideWindow as they close.
class IMessageWindows : public ISideWindows {
public:
    // The next key of the range; it is used up whether a window is made or not.
    virtual std::uint32_t TakeMessageKey(MessageKeyRange range) = 0;
    // Lists the window under the key; the list does not own it.
    virtual void ListMessageWindow(std::uint32_t key, QWidget& window) = 0;
    // The object that holds the list: once it is gone a closing window has nothing to leave.
    virtual QObject* MessageListHolder() = 0;

protected:
    ~IMessageWindows() = default;
};
