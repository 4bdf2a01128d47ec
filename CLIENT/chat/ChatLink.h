#pragma once

#include "WindowReceiver.h"

#include <QString>

class QWidget;

// The message a chat text view sends its parent window when an "app:" link is clicked: lParam points to
// the link's GBK action text after "app:", valid during the call only.
constexpr UINT WM_CHAT_LINK = 0x94F;

// Sends WM_CHAT_LINK synchronously to from's parent window and returns its answer; 0 when the parent is
// no window that takes messages.
LRESULT SendChatLinkToParent(const QWidget* from, WPARAM wParam, const char* tag);

// Opens web and mail addresses; the desktop's handler in the program, a fake in tests.
class ChatUrlOpener {
public:
    virtual ~ChatUrlOpener() = default;
    virtual bool OpenUrl(const QString& url) = 0;
};

ChatUrlOpener& DesktopUrlOpener();

// Opens a link target that is not an action: a bare host name gets "http://" in front; only http,
// https and mailto addresses are opened, anything else is refused and logged. True when opened.
bool OpenChatAddress(const QString& target, ChatUrlOpener& opener);
