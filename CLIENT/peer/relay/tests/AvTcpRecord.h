/*
 * Turns the text of a relayed "avtcp" message into the record that CTcpSwhAv::OnRelayCommand
 * takes, reading each field by its name.
 */
#pragma once

#include "CommandMessage.h"
#include "ServerEvents.h"

#include <cstdio>
#include <string>

namespace avtcptest {

inline std::string Field(const char* text, const char* key)
{
    // Zeroed, so a field the lookup leaves untouched comes back as an empty string.
    char value[1024] = {};
    CommandMessageGetField(text, key, value, sizeof value);
    return value;
}

// The record the main window makes of a relayed "avtcp" message.
inline DirectTransferRecord ToRecord(const char* text)
{
    DirectTransferRecord record;
    // std::stoul throws on empty text, so a message must carry a numeric src.
    record.src = static_cast<std::uint32_t>(std::stoul(Field(text, "src")));
    std::snprintf(record.cmd, sizeof record.cmd, "%s", Field(text, "cmd").c_str());
    std::snprintf(record.subcmd, sizeof record.subcmd, "%s", Field(text, "subcmd").c_str());
    std::snprintf(record.result, sizeof record.result, "%s", Field(text, "result").c_str());
    std::snprintf(record.random, sizeof record.random, "%s", Field(text, "random").c_str());
    std::snprintf(record.ip, sizeof record.ip, "%s", Field(text, "ip").c_str());
    const std::string port = Field(text, "port");
    // An empty port becomes 0, where std::stoi would throw.
    record.port = port.empty() ? 0 : std::stoi(port);
    return record;
}

} // namespace avtcptest
