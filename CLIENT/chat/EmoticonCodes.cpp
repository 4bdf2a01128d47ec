/*
 * Converts between an emoticon's index and its chat code, letter for the tens and digit for the
 * units, in both directions.
 */
#include "EmoticonCodes.h"

std::string EmoticonCode(int index)
{
    if (index < 0 || index >= kEmoticonCount)
        return {};
    // Index 9 gives (9 + 1) % 10 = 0, so "/:a0".
    const char digit = static_cast<char>('0' + (index % 10 + 1) % 10);
    return std::string("/:") + static_cast<char>('a' + index / 10) + digit;
}

int FindEmoticonCode(std::string_view text)
{
    if (text.size() < 4 || text[1] != ':')
        return -1;
    const char letter = text[2];
    const char digit = text[3];
    if (letter < 'a' || letter > 'j' || digit < '0' || digit > '9')
        return -1;
    return (letter - 'a') * 10 + (digit == '0' ? 9 : digit - '1');
}
