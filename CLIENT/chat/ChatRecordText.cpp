/*
 * Reads a stored wire record into its parts and builds the text that shows it. Picture positions
 * count view characters, not bytes, so CharacterBytes decides how far one place reaches and
 * RecordDisplayWithPictures walks the text by it. RecordDisplayText is the same walk with no
 * picture shown.
 */
#include "ChatRecordText.h"

#include "ChatFontStyle.h"
#include "ChatMarkup.h"
#include "CommandMessage.h"
#include "EmoticonCodes.h"
#include "GbkText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool Field(const char* wire, const char* key, std::string* value)
{
    std::vector<char> text(CMD_MSG_VALUE_BUFFER_SIZE);
    if (!CommandMessageGetField(wire, key, text.data(), text.size()))
        return false;
    *value = text.data();
    return true;
}

// Bytes of the character starting at i, as one place in the chat views.
std::size_t CharacterBytes(const std::string& text, std::size_t i)
{
    // Tested first because a whole emoticon code is one place; taken byte by byte it would shift
    // each later picture by three.
    if (text[i] == '/' && FindEmoticonCode(std::string_view(text).substr(i)) >= 0)
        return 4;
    if (text.compare(i, 2, "\r\n") == 0)
        return 2;
    return GbkCharSize(text, i);
}

} // namespace

bool ReadChatRecord(const char* wire, ChatRecordText* record)
{
    std::string markup;
    if (!wire || !Field(wire, "timenow", &record->timenow) || !Field(wire, "content", &markup))
        return false;
    std::string number;
    record->src = Field(wire, "src", &number) ? static_cast<std::uint32_t>(std::strtoul(number.c_str(), nullptr, 10)) : 0;
    record->dst = Field(wire, "dst", &number) ? static_cast<std::uint32_t>(std::strtoul(number.c_str(), nullptr, 10)) : 0;
    ChatFontHolder style;
    // Room for a text as long as the markup, and its closing zero.
    std::vector<char> plain(markup.size() + 1);
    ParseChatMarkup(style.slot(), plain.data(), plain.size(), markup.c_str());
    record->plain = plain.data();
    for (int i = 1; i <= 12; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "img%d", i);
        std::string name;
        std::string position;
        // The first missing number ends the list: with img1 and img3 stored, only img1 is read.
        if (!Field(wire, key, &name))
            break;
        std::snprintf(key, sizeof key, "img%dpos", i);
        record->pictureNames.push_back(name);
        // The -1 keeps both lists equally long and matches no place, since places start at 0. The
        // lists are appended to, so record must come in with empty ones.
        record->picturePositions.push_back(Field(wire, key, &position) ? std::atoi(position.c_str()) : -1);
    }
    return true;
}

std::string RecordTimeText(const std::string& timenow)
{
    // Group messages carry their time written out already.
    if (timenow.size() != 14 || timenow.find_first_not_of("0123456789") != std::string::npos)
        return timenow;
    // Only the digits are checked, not their ranges; a text ending in 093005 ends in 09:30:05.
    return timenow.substr(0, 4) + '-' + timenow.substr(4, 2) + '-' + timenow.substr(6, 2) + ' ' + timenow.substr(8, 2)
           + ':' + timenow.substr(10, 2) + ':' + timenow.substr(12, 2);
}

std::string RecordDisplayText(const std::string& plain, const std::vector<int>& positions)
{
    return RecordDisplayWithPictures(plain, positions, std::vector<bool>(positions.size(), false)).text;
}

RecordDisplay RecordDisplayWithPictures(const std::string& plain, const std::vector<int>& positions,
                                        const std::vector<bool>& shown)
{
    static const std::string kPicture = Utf8ToGbk("[图片]");
    // The mark is four places long, two brackets and two Chinese characters, though it has six
    // bytes in GBK.
    constexpr int kPicturePlaces = 4;
    RecordDisplay display;
    display.shownAt.assign(positions.size(), -1);
    int place = 0;
    int displayPlace = 0;
    // place counts in plain and displayPlace in the built text. For "a*b*" with positions 1 and 3
    // and only the second shown, the mark moves displayPlace from 1 to 5, b makes it 6, and
    // shownAt becomes -1, 6.
    for (std::size_t i = 0; i < plain.size(); ++place) {
        // At least one byte, so that the loop moves on.
        const std::size_t bytes = std::max<std::size_t>(CharacterBytes(plain, i), 1);
        const auto found = std::find(positions.begin(), positions.end(), place);
        const auto index = static_cast<std::size_t>(found - positions.begin());
        // A picture beyond the end of shown counts as not shown.
        if (found != positions.end() && !(index < shown.size() && shown[index])) {
            display.text += kPicture;
            displayPlace += kPicturePlaces;
        } else {
            if (found != positions.end())
                display.shownAt[index] = displayPlace;
            display.text += plain.substr(i, bytes);
            ++displayPlace;
        }
        i += bytes;
    }
    return display;
}
