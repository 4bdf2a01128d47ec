// libFuzzer target: command link texts through the parser and every getter, and the password removal.
// Host names are not looked up here (ResolveHostAddress below keeps them as text), so runs stay offline.
#include "CommandLink.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

bool ResolveHostAddress(const char* name, char* out, std::size_t outSize)
{
    if (outSize == 0)
        return false;
    std::strncpy(out, name, outSize - 1);
    out[outSize - 1] = '\0';
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const std::string key = input.Bytes(input.Byte() % 12);
    const std::string text = input.Rest();
    CommandLineRecord record;
    const char* rest = text.c_str();
    if (CmdLinkParse(text.c_str(), &record)) {
        if (strnlen(record.cmd, sizeof record.cmd) == sizeof record.cmd ||
            strnlen(record.text, sizeof record.text) == sizeof record.text)
            __builtin_trap();
        rest = record.text;
    }
    char value[8];
    CmdLinkGetValue(rest, key.c_str(), value, sizeof value);
    UidLinkRecord uid;
    CmdLinkGetUid(rest, &uid);
    MeetingLinkRecord meeting;
    CmdLinkGetMeeting(rest, &meeting);
    if (strnlen(meeting.address, sizeof meeting.address) == sizeof meeting.address)
        __builtin_trap();
    GroupLinkRecord group;
    CmdLinkGetGroup(rest, &group);
    CmdLinkGetLogin(record.cmd, rest);
    char host[16];
    std::uint32_t port = 0;
    CmdLinkGetAddress(rest, host, sizeof host, &port);
    CommandLineRecord copy = record;
    CmdLinkDropPassword(&copy);
    if (std::strstr(copy.text, "?passwd=") || std::strncmp(copy.text, "passwd=", 7) == 0)
        __builtin_trap();
    return 0;
}
