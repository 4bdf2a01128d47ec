#pragma once

#include "ChatFontStyle.h"
#include "ChatOutboxHost.h"

#include <cstdint>
#include <string>
#include <vector>

class CChatSending;

// What the user sends from a chat window: the input box's text and pictures, quick texts, the texts of a
// broadcast, and the typing state the peer sees. It checks what may go, builds the chat message in the style of
// what is sent, hands it to the connection and keeps it in CChatSending until the server answers; the window
// reads and empties the input box and shows what went out.
class CChatOutbox final {
public:
    CChatOutbox(IChatOutboxHost& host, CChatSending& sending) : m_host(host), m_sending(sending) {}

    // The input box's text with its pictures to the peer, or in broadcast mode to every recipient. Refused, it
    // stays in the box with a notice or a message box.
    void SendDraft();
    // A text to the peer without touching the input box; false when it was refused.
    bool SendQuick(const char* text, int length);
    // A text (chat markup) to a recipient, numbered under tidOwner's uid (0: the recipient's), shown as sent and
    // the input box emptied unless keepInput; false when it did not go out.
    bool SendDirect(std::uint32_t recipient, const std::string& markup, std::int32_t tidOwner, bool keepInput);
    // A text (chat markup) to a contact of a group: stored at once, shown only at the group's first answer.
    bool SendToGroupMember(std::uint32_t recipient, const std::string& markup);

    // The server's answers for the text with tid: taken (a text to the peer), taken by a group, refused.
    void OnAck(const char* tid);
    void OnGroupAck();
    void OnRefused(const char* tid);

    // The style of what is sent; zero until the window sets the input font.
    void SetStyle(const ChatFontStyle& style) { ChatFontSet(m_style.slot(), style); }
    const ChatFontStyle& Style() const { return m_style.style(); }

    // The local typing state to the peer; 0 when nothing was sent.
    int SendTypingState(const char* state);
    // Tells the peer whether the user types: "typing" while the text changes, "stop" when it stays or is gone.
    void CheckTyping();
    // What the peer was told last: 0 nothing since the last text, 1 stop on an empty box, 2 typing, 3 stop.
    int TypingState() const { return m_typingState; }

private:
    // Pictures of a sent text: their send names, their files in the user's picture folder and their places.
    struct Pictures {
        std::vector<std::string> names;
        std::vector<std::string> paths;
        std::vector<std::int32_t> positions;
    };

    std::string Markup(const std::string& text);
    // The input box's pictures as files of the picture folder; one that cannot be kept there is left out.
    Pictures CollectPictures() const;
    void OfferPictures(const Pictures& pictures) const;
    // Why the peer cannot take pictures (GBK); empty when it can.
    std::string WhyNoPictures() const;
    // Numbers, builds and sends a text; queued for the server's answer when it went out.
    bool Deliver(std::uint32_t recipient, const std::string& markup, std::int32_t tidOwner, const Pictures& named);
    // The chat message of the next tid; empty when it could not be built.
    std::string BuildWire(std::uint32_t recipient, const std::string& markup, std::int32_t tidOwner,
                          const Pictures& named);
    void SendTypingOnce(const char* state, int next);

    IChatOutboxHost& m_host;
    CChatSending& m_sending;
    ChatFontHolder m_style;
    std::string m_typingSnapshot;
    int m_typingState = 0;
};
