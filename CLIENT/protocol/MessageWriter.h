#pragma once

#include "CommandMessage.h"

#include <cstddef>
#include <cstdint>

// Builds one message field by field into a caller buffer. By default it stops at the first field that
// does not go in (a value over 639 bytes, a full buffer, a null value) and Result() is 0; a writer made
// with FieldFailure::LeaveOut leaves such a field out and goes on. Result() is 1 when the command and
// every field that had to go in went in.
class CMessageWriter {
public:
    enum class FieldFailure { GiveUp, LeaveOut };

    CMessageWriter(char* out, std::size_t outSize, const char* command,
                   FieldFailure onFailure = FieldFailure::GiveUp);

    CMessageWriter& Text(const char* key, const char* value);
    // Left out when value is null or empty.
    CMessageWriter& OptionalText(const char* key, const char* value);
    // Left out when it does not go in, whatever the writer does with other fields.
    CMessageWriter& Droppable(const char* key, const char* value);
    CMessageWriter& Unsigned(const char* key, std::uint32_t value); // "%lu"
    CMessageWriter& Signed(const char* key, std::int32_t value);    // "%d"
    // A whole nested message in "subcmd", refused when no reader could read it back (over 639 bytes).
    CMessageWriter& Nested(const char* nested);

    int Result() const { return m_ok ? 1 : 0; }

private:
    char* m_out;
    std::size_t m_outSize;
    FieldFailure m_onFailure;
    bool m_ok;
};

// The head of a relayed "SWH" request whose "cmd" comes before the uids: tid, cmd, src, dst.
CMessageWriter RelayRequestHead(char* out, std::size_t outSize, const char* tid, const char* cmd, std::uint32_t src,
                                std::uint32_t dst);
