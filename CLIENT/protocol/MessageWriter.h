#pragma once

#include "CommandMessage.h"

#include <cstddef>
#include <cstdint>

// Builds one message field by field into a caller buffer and stops at the first field that does not
// go in; Result() is 1 only when the command and every field went in.
class CMessageWriter {
public:
    CMessageWriter(char* out, std::size_t outSize, const char* command);

    CMessageWriter& Text(const char* key, const char* value);
    // Left out when value is null or empty.
    CMessageWriter& OptionalText(const char* key, const char* value);
    CMessageWriter& Unsigned(const char* key, std::uint32_t value); // "%lu"
    CMessageWriter& Signed(const char* key, std::int32_t value);    // "%d"
    // A whole nested message in "subcmd", refused when no reader could read it back (over 639 bytes).
    CMessageWriter& Nested(const char* nested);

    int Result() const { return m_ok ? 1 : 0; }

private:
    char* m_out;
    std::size_t m_outSize;
    bool m_ok;
};

// The head of a relayed "SWH" request whose "cmd" comes before the uids: tid, cmd, src, dst.
CMessageWriter RelayRequestHead(char* out, std::size_t outSize, const char* tid, const char* cmd, std::uint32_t src,
                                std::uint32_t dst);
