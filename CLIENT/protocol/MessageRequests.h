#pragma once

#include <cstddef>
#include <cstdint>

// Requests that carry text from one user to another through the main server: the chat text "MSG", the
// call memo "CAL" and the relay "SWH" that the server hands on unchanged to another user. Each sends on
// the main connection and returns 1 when bytes were written, 0 otherwise (no main connection, a field
// that did not go in, nothing written). uids are written unsigned.

// Longest chat text that is sent, in bytes.
constexpr int TEXT_MESSAGE_MAX_TEXT_LEN = 619;
constexpr int TEXT_MESSAGE_BUFFER_SIZE = 10240;

// Sends a whole message (zero-terminated) on the main connection.
int SendCommandMessage(const char* msg);
// Sends msg only when built is 1 (the builder's result); 0 otherwise.
int SendBuiltMessage(int built, const char* msg);

// "MSG", built in the caller's buffer (msgSize at least TEXT_MESSAGE_BUFFER_SIZE), which keeps the message
// whether or not it was sent. The tid is "msg_%08d_%05d" of serial (or of the peer uid when serial is 0
// or less) and sequence. A text longer than TEXT_MESSAGE_MAX_TEXT_LEN is built but not sent.
int SendTextMessage(std::uint32_t peer, int html, const char* text, std::int32_t serial, char* msg,
                    std::size_t msgSize, std::int32_t sequence);

// "CAL" with tid "cal_%08d" of serial; request "back" when answering a received memo. A memo whose
// content does not go in is not sent; another field that does not go in is left out.
int SendCallMemo(std::uint32_t addressee, std::int32_t serial, int answer, const char* callId, const char* subject,
                 const char* content, char* msg, std::size_t msgSize);

// "SWH" from src to dst relaying command (its name, such as "FQR") with the whole nested message in
// "subcmd"; a nested message that no reader could read back (over 639 bytes) is refused.
int SendSwitchCommand(std::uint32_t src, std::uint32_t dst, const char* command, const char* nested);
// The discussion-group envelope: "SWH" cmd "NMT", tid "NMT<kind><number, 4 digits at least>_<dst>".
int SendDiscussionCommand(std::uint32_t src, std::uint32_t dst, const char* kind, std::int32_t number,
                          const char* nested);
// "SWH" cmd "chkalive" to dst, content "<text><number, 8 digits>_<own uid, 8 digits>".
int SendCheckAlive(std::int32_t number, std::uint32_t dst, const char* text);
