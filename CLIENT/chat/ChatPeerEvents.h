#pragma once

struct ChatTextNotice;
struct NtFileMessage;

// What an open chat window hears of its peer through the main window, each record valid during the call.
class IChatPeerEvents {
public:
    // A received text.
    virtual void OnPeerText(const ChatTextNotice& notice) = 0;
    // A file offer of the peer, its answer to ours, a cancel, an error or a channel change.
    virtual void OnPeerFileMessage(const NtFileMessage& message) = 0;

protected:
    ~IChatPeerEvents() = default;
};
