/*
 * Creates, frees and copies font style records through the caller's pointer slot. ChatFontNew must
 * fill the slot before set or get has an effect; a null or empty slot makes them do nothing.
 */
#include "ChatFontStyle.h"

#include "GbkText.h"

#include <cstring>
#include <string_view>

void ChatFontNew(ChatFontStyle** slot)
{
    if (!slot)
        return;
    // An old record in the slot is not freed, so the slot must be empty here.
    auto record = std::make_unique<ChatFontStyle>();
    std::memset(record.get(), 0, sizeof(ChatFontStyle));
    *slot = record.release();
}

void ChatFontFree(ChatFontStyle** slot)
{
    if (!slot)
        return;
    std::unique_ptr<ChatFontStyle> record(*slot);
    *slot = nullptr;
}

namespace {

void CopyStyle(const ChatFontStyle& from, ChatFontStyle* to)
{
    // strnlen keeps the read inside the array even when the face has no terminator.
    const std::string_view face(from.face, strnlen(from.face, ChatFontStyle::kFaceSize));
    GbkSafeCopy(to->face, ChatFontStyle::kFaceSize, face);
    to->size = from.size;
    to->colour = from.colour;
    to->bold = from.bold;
    to->italic = from.italic;
    to->underline = from.underline;
}

} // namespace

void ChatFontSet(ChatFontStyle** slot, const ChatFontStyle& source)
{
    if (slot && *slot)
        CopyStyle(source, *slot);
}

void ChatFontGet(ChatFontStyle** slot, ChatFontStyle* destination)
{
    if (slot && *slot && destination)
        CopyStyle(**slot, destination);
}
