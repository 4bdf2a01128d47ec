#pragma once

#include <cstdint>
#include <memory>

// The one font style of a chat message. Colour is a Windows RGB value: red in the low byte.
struct ChatFontStyle {
    static constexpr int kFaceSize = 257;

    char face[kFaceSize];
    std::int32_t size;      // twips; 0 when not given
    std::uint32_t colour;   // 0 when not given
    std::int32_t bold;
    std::int32_t italic;
    std::int32_t underline;
    std::int32_t work[4];   // kept zero; nothing reads them
};

// Every caller keeps the record in a pointer slot of its own and passes the slot's address.
void ChatFontNew(ChatFontStyle** slot);
// Frees the record and clears the slot, so a second free or a late use finds nothing.
void ChatFontFree(ChatFontStyle** slot);
void ChatFontSet(ChatFontStyle** slot, const ChatFontStyle& source);
void ChatFontGet(ChatFontStyle** slot, ChatFontStyle* destination);

// Owns one record for the lifetime of a window and hands out its slot.
class ChatFontHolder {
public:
    ChatFontHolder() { ChatFontNew(&m_style); }
    ~ChatFontHolder() { ChatFontFree(&m_style); }
    ChatFontHolder(const ChatFontHolder&) = delete;
    ChatFontHolder& operator=(const ChatFontHolder&) = delete;

    ChatFontStyle** slot() { return &m_style; }
    const ChatFontStyle& style() const { return *m_style; }

private:
    ChatFontStyle* m_style = nullptr;
};
