/*
 * Reads a peer's file negotiation message into typed fields and copies these into a fixed-width
 * record. ReadNtFileMessage insists on three fields, then takes the others as they come, so a
 * missing or bad optional field does not fail the read. Each number keeps its checked value, its
 * state and its original text. FillNtFileRecord works from that result and does not search the
 * message again.
 */
#include "NtFileMessage.h"

#include "CommandMessage.h"
#include "GbkText.h"
#include "MessageFields.h"
#include "ServerEvents.h"

#include <QLoggingCategory>

#include <charconv>
#include <cstring>
#include <limits>

Q_LOGGING_CATEGORY(lcNtFile, "vorlan.protocol.ntfile")

namespace {

bool ReadText(const char* msg, const char* key, std::string& out)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE];
    // A missing field leaves out unchanged, so the caller's default stays in place.
    if (!CommandMessageGetField(msg, key, value, sizeof value))
        return false;
    out = value;
    return true;
}

// A minus sign at most, then digits only; an empty value counts as absent.
NtFileNumber ReadWholeNumber(const char* msg, const char* key, std::int64_t low, std::int64_t high)
{
    NtFileNumber number;
    if (!ReadText(msg, key, number.text) || number.text.empty())
        return number;
    const char* first = number.text.data();
    const char* last = first + number.text.size();
    std::int64_t value = 0;
    // Parsed into a local so that a refused number keeps value 0. "12x" stops at the 'x', and "-5"
    // parses but falls below a low of 0; both become Bad.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value < low || value > high) {
        number.state = NtFileNumber::State::Bad;
        return number;
    }
    number.state = NtFileNumber::State::Read;
    number.value = value;
    return number;
}

NtFileNumber ReadSerial(const char* msg, const char* key)
{
    // This range is what makes the cast in NtFileNumber::Serial() lossless: "3000000000" becomes
    // Bad instead of wrapping to a negative number.
    return ReadWholeNumber(msg, key, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max());
}

NtFileNumber ReadLength(const char* msg, const char* key)
{
    return ReadWholeNumber(msg, key, 0, std::numeric_limits<std::int64_t>::max());
}

NtFileStep StepOf(const std::string& subcmd)
{
    if (subcmd == "launch")
        return NtFileStep::Launch;
    if (subcmd == "cancel")
        return NtFileStep::Cancel;
    if (subcmd == "error")
        return NtFileStep::Error;
    if (subcmd == "change")
        return NtFileStep::Change;
    // Steps such as "arrange" or "begin" end here too; their name can still be read from the
    // message's subcmd.
    return NtFileStep::Other;
}

NtFileAsk AskOf(const std::string& request, bool present)
{
    // Presence is passed separately so that a missing request gives None, while one that is there
    // but empty gives Other.
    if (!present)
        return NtFileAsk::None;
    if (request == "go")
        return NtFileAsk::Go;
    if (request == "back")
        return NtFileAsk::Back;
    return NtFileAsk::Other;
}

template <std::size_t N> void CopyText(char (&field)[N], const std::string& text)
{
    // N is deduced from the record's array, so the copy limit follows the field if its size
    // changes.
    GbkSafeCopy(field, N, text);
}

} // namespace

int ReadNtFileMessage(const char* msg, NtFileMessage& out)
{
    // Cleared first because ReadText leaves absent fields alone; a reused object would otherwise
    // keep values from the previous message.
    out = NtFileMessage();
    std::string src;
    if (!msg || !ReadText(msg, "cmd", out.cmd) || !ReadText(msg, "tid", out.tid) || !ReadText(msg, "src", src)) {
        qCWarning(lcNtFile) << "file negotiation message without cmd, tid or src dropped:"
                            << GbkToQString(msg ? msg : "");
        return 0;
    }
    out.src = ParseAtoul(src.c_str());
    ReadText(msg, "subcmd", out.subcmd);
    out.step = StepOf(out.subcmd);
    const bool asks = ReadText(msg, "request", out.request);
    out.ask = AskOf(out.request, asks);
    ReadText(msg, "fname", out.fname);
    ReadText(msg, "version", out.version);
    ReadText(msg, "result", out.result);
    ReadText(msg, "status", out.status);
    ReadText(msg, "mode", out.mode);
    ReadText(msg, "type", out.type);
    out.sendSerial = ReadSerial(msg, "sendsn");
    out.serial = ReadSerial(msg, "sn");
    out.total = ReadLength(msg, "total");
    out.offset = ReadLength(msg, "offset");
    out.error = ReadSerial(msg, "error");
    return 1;
}

void FillNtFileRecord(const NtFileMessage& message, NtFileRecord& record)
{
    record = NtFileRecord();
    record.src = message.src;
    CopyText(record.cmd, message.cmd);
    CopyText(record.tid, message.tid);
    CopyText(record.subcmd, message.subcmd);
    CopyText(record.fname, message.fname);
    CopyText(record.version, message.version);
    CopyText(record.result, message.result);
    CopyText(record.status, message.status);
    CopyText(record.mode, message.mode);
    CopyText(record.type, message.type);
    // The numbers are converted from their text, not from value, so one marked Bad gives whatever
    // ParseAtoi or ParseAtoul makes of it instead of 0.
    record.sendsn = ParseAtoi(message.sendSerial.text.c_str());
    record.sn = ParseAtoi(message.serial.text.c_str());
    record.total = ParseAtoul(message.total.text.c_str());
    record.offset = ParseAtoul(message.offset.text.c_str());
    record.error = ParseAtoi(message.error.text.c_str());
    record.isGo = message.ask == NtFileAsk::Go ? 1 : 0;
    // Only a pointer is stored, so the message must outlive every use of the record's link to it.
    record.message = &message;
}
