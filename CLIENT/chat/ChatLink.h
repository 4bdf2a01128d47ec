#pragma once

#include "WindowReceiver.h"

#include <QString>

#include <cstddef>

class QWidget;

// The message a chat text view sends its parent window when an "app:" link is clicked: lParam points to
// the link's GBK action text after "app:", valid during the call only.
constexpr UINT WM_CHAT_LINK = 0x94F;

// Sends WM_CHAT_LINK synchronously to from's parent window and returns its answer; 0 when the parent is
// no window that takes messages.
LRESULT SendChatLinkToParent(const QWidget* from, WPARAM wParam, const char* tag);

// Writes the action tag "app:%s:%s:%010ld:%c:%03d" followed by the payload into out and answers 1; answers 0
// and writes nothing when a code is not exactly six characters, the serial is negative, the length lies outside
// 0 to 999, the length differs from the payload's (when above 0) or out is too small.
int BuildLinkTag(char* out, std::size_t outSize, const char* code, const char* sub, long serial, char choice,
                 int length, const char* payload);
// The same for the command links of the conference prompts: code, second code, uid, answer, extra length and text.
inline int BuildChatLinkTarget(char* out, std::size_t outSize, const char* code, const char* sub, long uid,
                               char answer, int extraLength, const char* extra)
{
    return BuildLinkTag(out, outSize, code, sub, uid, answer, extraLength, extra);
}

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
