#include "ChatMarkup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Quiet(ChatMarkupLine, std::string_view) {}

} // namespace

// Peer markup arrives as arbitrary bytes: parse it into an exactly sized buffer, then build it back
// and parse the result again, which must give the same text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetChatMarkupSink(&Quiet);
    const std::string markup(reinterpret_cast<const char*>(data), size);

    ChatFontHolder font;
    std::vector<char> text(std::strlen(markup.c_str()) + 1);
    ParseChatMarkup(font.slot(), text.data(), text.size(), markup.c_str());

    const std::string rebuilt = BuildChatMarkup(font.slot(), text.data());
    std::vector<char> again(rebuilt.size() + 1);
    ChatFontHolder back;
    ParseChatMarkup(back.slot(), again.data(), again.size(), rebuilt.c_str());
    if (std::strcmp(text.data(), again.data()) != 0)
        __builtin_trap();

    // A small buffer must cut, never overflow.
    char small[8];
    ParseChatMarkup(font.slot(), small, sizeof small, markup.c_str());
    return 0;
}
