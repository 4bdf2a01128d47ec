/*
 * Adds fields to a command message in the caller's buffer through chained calls that share one
 * flag, m_ok. The constructor starts the message; once the flag is false nothing more is added, so
 * a chain needs no checks until Result() at its end.
 */
#include "MessageWriter.h"

#include <cstdio>
#include <cstring>

CMessageWriter::CMessageWriter(char* out, std::size_t outSize, const char* command, FieldFailure onFailure)
    : m_out(out), m_outSize(outSize), m_onFailure(onFailure),
      m_ok(CommandMessageBegin(out, outSize, command) == 1)
{
}

CMessageWriter& CMessageWriter::Text(const char* key, const char* value)
{
    if (!m_ok)
        return *this;
    const bool added = value && CommandMessageAddField(m_out, m_outSize, key, value) == 1;
    // Under LeaveOut a failed add keeps m_ok true, so the next field is still tried.
    m_ok = added || m_onFailure == FieldFailure::LeaveOut;
    return *this;
}

CMessageWriter& CMessageWriter::Droppable(const char* key, const char* value)
{
    // The add's result is ignored, so a failure leaves m_ok as it was, even under GiveUp.
    if (m_ok && value)
        CommandMessageAddField(m_out, m_outSize, key, value);
    return *this;
}

CMessageWriter& CMessageWriter::OptionalText(const char* key, const char* value)
{
    return (value && *value) ? Text(key, value) : *this;
}

CMessageWriter& CMessageWriter::Unsigned(const char* key, std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    return Text(key, text);
}

CMessageWriter& CMessageWriter::Signed(const char* key, std::int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return Text(key, text);
}

CMessageWriter& CMessageWriter::Nested(const char* nested)
{
    // The failure mode is not consulted: a nested message that is refused clears m_ok under
    // LeaveOut too.
    m_ok = m_ok && nested && std::strlen(nested) <= CMD_MSG_MAX_VALUE_LEN
        && CommandMessageAppendSubcmd(m_out, m_outSize, nested) == 1;
    return *this;
}

CMessageWriter RelayRequestHead(char* out, std::size_t outSize, const char* tid, const char* cmd, std::uint32_t src,
                                std::uint32_t dst)
{
    CMessageWriter w(out, outSize, "SWH");
    w.Text("tid", tid).Text("cmd", cmd).Unsigned("src", src).Unsigned("dst", dst);
    return w;
}
