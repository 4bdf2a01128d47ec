#pragma once

#include <QtGlobal>
#include <QString>

class QWidget;

// The message a chat text view sends its parent when an "app:" link is clicked.
constexpr unsigned WM_CHAT_LINK = 0x94F;

// A window that takes WM_CHAT_LINK: wParam as sent, tag the link's GBK action text after "app:",
// valid during the call only. The answer goes back to the sender.
class ChatLinkReceiver {
public:
    virtual ~ChatLinkReceiver() = default;
    virtual long OnChatLink(quintptr wParam, const char* tag) = 0;
};

// Sends WM_CHAT_LINK to from's parent window; 0 when the parent takes no chat links.
long SendChatLinkToParent(const QWidget* from, quintptr wParam, const char* tag);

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
