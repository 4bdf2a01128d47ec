#include "EmoticonCodes.h"

std::string EmoticonCode(int index)
{
    if (index < 0 || index >= kEmoticonCount)
        return {};
    const char digit = static_cast<char>('0' + (index % 10 + 1) % 10);
    return std::string("/:") + static_cast<char>('a' + index / 10) + digit;
}
