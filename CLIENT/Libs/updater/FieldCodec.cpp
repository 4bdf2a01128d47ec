/*
 * Packs byte strings behind a little-endian length and takes them apart again. DecodeFields works
 * on its own copy, from which DecodeField cuts one field per call until nothing is left. In such a
 * list FindTaggedField reads a field's first four bytes as a tag and the remainder as its value.
 */
#include "FieldCodec.h"

#include <algorithm>

namespace updater {

std::string EncodeInt32Text(int32_t n)
{
    // Unsigned, so that the shifts are well defined for negative numbers: 644 (0x284) becomes the
    // bytes 84 02 00 00.
    const auto u = static_cast<uint32_t>(n);
    return std::string{ static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                        static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF) };
}

int32_t DecodeInt32Text(std::string_view text)
{
    if (text.size() < 4)
        return 0;
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(text[i])); };
    return static_cast<int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

std::string EncodeField(std::string_view text)
{
    return EncodeInt32Text(static_cast<int32_t>(text.size())) + std::string(text);
}

void DecodeField(std::string& rest, std::string& field)
{
    const int32_t length = DecodeInt32Text(rest);
    if (length < 0) {
        field.clear();
        rest.clear();
        return;
    }
    // Fewer than four bytes decode as length 0 and are dropped here, so the loop in DecodeFields
    // still ends.
    const size_t start = std::min<size_t>(4, rest.size());
    const size_t available = rest.size() - start;
    const size_t take = std::min<size_t>(static_cast<size_t>(length), available);
    field = rest.substr(start, take);
    rest.erase(0, start + take);
}

void DecodeFields(std::string_view text, std::vector<std::string>& list, bool keepEmpty, int minCount)
{
    list.clear();
    std::string rest(text);
    while (!rest.empty()) {
        std::string field;
        DecodeField(rest, field);
        if (!field.empty() || keepEmpty)
            list.push_back(std::move(field));
    }
    while (minCount > 0 && list.size() < static_cast<size_t>(minCount))
        list.emplace_back();
}

bool FindTaggedField(std::vector<std::string>& list, int32_t tag, std::string& value, bool remove)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        // A short text decodes as 0 and would otherwise match tag 0.
        if (it->size() < 4 || DecodeInt32Text(*it) != tag)
            continue;
        value = it->substr(4);
        if (remove)
            list.erase(it);
        return true;
    }
    return false;
}

bool IsTag644(std::string_view text)
{
    return text.size() >= 4 && DecodeInt32Text(text) == 644;
}

} // namespace updater
