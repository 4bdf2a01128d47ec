#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>

// What the main window sends an open chat window: WM_CHAT_NOTIFY with a code in wParam and the code's
// record in lParam, valid during the call only. The window answers 0 for every code. Texts and file
// offers of the peer come by typed calls instead (ChatPeerEvents.h).
constexpr UINT WM_CHAT_NOTIFY = WM_USER + 47;

constexpr WPARAM CHATNOTIFY_FILE_REQUEST = 25;
constexpr WPARAM CHATNOTIFY_FEX_PACKET = 26;
constexpr WPARAM CHATNOTIFY_FEX_YES = 35;
constexpr WPARAM CHATNOTIFY_FEX_NO = 36;
// A peer's check whether its audio or video still has a receiver here (ChatMediaCheck).
constexpr WPARAM CHATNOTIFY_MEDIA_CHECK = 45;

// The check text ("V" or "A", the conference id from character 4, the peer's uid from character 13),
// whose it is, and whether it came over UDP (1) or through the server (0).
struct ChatMediaCheck {
    const char* text = nullptr;
    std::uint32_t uid = 0;
    int overUdp = 0;
    // Where a check over UDP came from, for the answer.
    std::uint32_t address = 0;
    int port = 0;
};

// The main window tells a chat window (wParam the state, lParam 0) that the direct link to its peer
// came up (1), failed (2) or closed (5).
constexpr UINT WM_PEER_LINK_STATE = 0x46B;

// A picture file (wParam: its GBK path, valid during the call) for the input box.
constexpr UINT WM_INSERT_PICTURE = WM_USER + 345;

// A screen page tells the window it stands in that it is ready (11), closes (12) or has a new size (13);
// lParam points to the page's record, valid during the call.
constexpr UINT WM_AVWND_NOTIFY = WM_USER + 102;
struct ChatScreenPageNotice {
    std::uint32_t uid = 0;
    RECT rect{};
    DWORD direction = 0;
    HWND window = 0;
};

// A received chat text on its way to the chat window: the send time followed by the markup, and the serial
// of the message's received picture list.
struct ChatTextNotice {
    static constexpr std::size_t kTimeSize = 14;
    static constexpr std::size_t kContentSize = 4086;

    char timenow[kTimeSize]; // "%Y%m%d%H%M%S", not terminated
    char content[kContentSize]; // chat markup, terminated
    std::uint32_t serial;
};
static_assert(offsetof(ChatTextNotice, content) == ChatTextNotice::kTimeSize);
static_assert(offsetof(ChatTextNotice, serial) == 4100);

// Fills a notice from a received time text and markup: the time is padded with '0' or cut to 14
// characters, the markup cut at a whole GBK character to fit.
void FillChatTextNotice(ChatTextNotice& notice, const char* timenow, const char* content, std::uint32_t serial);
// The same from one text that holds the time and the markup one after the other.
void FillChatTextNoticeFromText(ChatTextNotice& notice, const char* text, std::uint32_t serial);
