#pragma once

#include <cstddef>
#include <cstdint>

// Command links: the text a web page or another program starts the program with ("or:cmd=msg?uid=12345"):
// three prefix characters (not compared), then key=value pairs separated by '?'. Texts are GBK bytes.

inline constexpr std::size_t kCmdLinkMinText = 6;
inline constexpr std::size_t kCmdLinkMaxText = 255;
inline constexpr std::size_t kCmdLinkMaxCommand = 20;
inline constexpr std::size_t kCmdLinkMaxAddress = 103;
inline constexpr std::uint32_t kDefaultMeetingPort = 6228;

// 282 bytes, passed by value between processes: the "cmd" value, then the text after the prefix.
struct CommandLineRecord {
    char cmd[kCmdLinkMaxCommand + 1];
    char text[261];
};
static_assert(sizeof(CommandLineRecord) == 282);

struct UidLinkRecord {
    std::uint32_t uid = 0;
    std::uint8_t flag = 0;
};

struct MeetingLinkRecord {
    std::int32_t id = -1;
    char address[kCmdLinkMaxAddress + 1] = {};
    std::uint32_t port = kDefaultMeetingPort;
    std::uint32_t port2 = kDefaultMeetingPort;
    std::uint8_t flag = 0;
};

struct GroupLinkRecord {
    std::uint32_t reserved = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

// The record of a link of 6 to 255 characters whose "cmd" value has at most 20 characters; false otherwise.
// An empty "cmd" value is a command (that does nothing).
bool CmdLinkParse(const char* text, CommandLineRecord* record);
// The value of the pair that begins with key and "=" (only at the start of the text or after '?'); false
// when there is none or it does not fit outSize with its terminator (out is then untouched).
bool CmdLinkGetValue(const char* text, const char* key, char* out, std::size_t outSize);
// "uid" as a decimal number that fits 32 bits; false when missing or no such number.
bool CmdLinkGetUid(const char* rest, UidLinkRecord* out);
// The first of "room", "mid", "meet", then "ip" (at most 103 characters, an optional ":port"; port 0 or 1
// means 6228). False without an id, or without a usable "ip" (the id stays set).
bool CmdLinkGetMeeting(const char* rest, MeetingLinkRecord* out);
// "host[:port]" into host (resolved to a dotted address where it can be) and port (6228 when absent);
// false without a port, or with a short host and port 0 (then left unresolved).
bool CmdLinkGetAddress(const char* text, char* host, std::size_t hostSize, std::uint32_t* port);
// "groupid" (major id followed by a two-digit minor id), else "groupmajor" and "groupminor".
bool CmdLinkGetGroup(const char* rest, GroupLinkRecord* out);
// A "msg" link that carries both "passwd" and "uid": a login request, never kept.
bool CmdLinkGetLogin(const char* command, const char* rest);
// Takes every "passwd" pair out of the record's text: a password is never kept, queued or handed on.
void CmdLinkDropPassword(CommandLineRecord* record);

// The dotted IPv4 address of a host name or dotted address; false when the name does not resolve (out then
// holds the name as given, cut to outSize). Defined in HostAddress.cpp, apart from the link parser.
bool ResolveHostAddress(const char* name, char* out, std::size_t outSize);
