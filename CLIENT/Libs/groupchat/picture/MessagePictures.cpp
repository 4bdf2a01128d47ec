/*
 * Takes picture names, positions and the server's address out of a group message, and separately
 * judges whether a name can serve as a file name. Parsing returns names as they stand in the
 * message; the judgement is a call of its own.
 */
#include "MessagePictures.h"

#include "CommandMessage.h"
#include "MessageFields.h"

#include <cstdio>
#include <cstring>

int ParseMessagePictures(const char* text, char (*names)[kPictureNameSize], std::int32_t* positions, char* server,
                         std::size_t serverSize, std::uint32_t* port, int most)
{
    if (!text || !names || !positions || !server || serverSize == 0 || !port)
        return 0;
    int count = 0;
    for (int d = 1; count < most; ++d) {
        char key[24];
        std::snprintf(key, sizeof key, "img%d", d);
        if (!CommandMessageGetField(text, key, names[count], kPictureNameSize))
            break;
        std::snprintf(key, sizeof key, "img%dpos", d);
        if (!ReadIntField(text, key, positions[count]))
            break;
        // Counted only once name and position are both read, so a name without "img2pos", say, is
        // left out.
        ++count;
    }
    if (count == 0)
        return 0;
    // Read into a local so that *port changes only on success.
    std::uint32_t value = 0;
    if (!CommandMessageGetField(text, "imgip", server, serverSize) || !ReadUintField(text, "imgport", value))
        return 0;
    *port = value;
    return count;
}

bool IsSafePictureName(const char* name)
{
    if (!name || name[0] == '\0' || name[0] == '.')
        return false;
    const std::size_t length = strnlen(name, kPictureNameSize);
    if (length >= kPictureNameSize)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        // Without the cast, GBK bytes above 0x7F could be negative and fail the control-byte test.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}
