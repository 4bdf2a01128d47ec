#pragma once

#include <cstdint>
#include <string>

struct NtFileRecord;

// Which step of the negotiation an "NTFile" message is ("subcmd").
enum class NtFileStep : std::uint8_t { Other, Launch, Cancel, Error, Change };
// Its "request": a launch offers ("go") or answers ("back").
enum class NtFileAsk : std::uint8_t { None, Go, Back, Other };

// A number field as it came: absent, a whole decimal number within the field's range, or there but not one
// (then value is 0). text is the field's value as sent, for the fixed-width record.
struct NtFileNumber {
    enum class State : std::uint8_t { Absent, Read, Bad };
    State state = State::Absent;
    std::int64_t value = 0;
    std::string text;

    bool IsRead() const { return state == State::Read; }
    bool IsAbsent() const { return state == State::Absent; }
    // The serials and codes are 32-bit on the wire, and only read within that range.
    std::int32_t Serial() const { return static_cast<std::int32_t>(value); }
};

// A peer's "NTFile" message read once, with everything the chat window acts on: texts are GBK as sent,
// lengths and offsets 64-bit, every number with its state, so no reader goes back to the message text.
struct NtFileMessage {
    std::uint32_t src = 0;
    std::string cmd;
    std::string tid;
    std::string subcmd;
    NtFileStep step = NtFileStep::Other;
    std::string request;
    NtFileAsk ask = NtFileAsk::None;
    std::string fname;
    std::string version;
    std::string result;
    std::string status;
    std::string mode;
    std::string type;
    NtFileNumber sendSerial; // "sendsn"
    NtFileNumber serial; // "sn"
    NtFileNumber total; // 0 and up
    NtFileNumber offset; // 0 and up
    NtFileNumber error;
};

// 1 when cmd, tid and src are there; otherwise 0, logged, and the message goes no further.
int ReadNtFileMessage(const char* msg, NtFileMessage& out);
// The record of server event 76 from the message: its numbers cut to their widths as the fixed record
// always read them, and its message pointing to the one given.
void FillNtFileRecord(const NtFileMessage& message, NtFileRecord& record);
