#pragma once

#include "MessageFieldSkim.h"

#include <cstddef>

// The one-line text message of the server protocol:
//   CMD -key 'value' -key 'it''s'\n
// Plain functions over caller buffers; every writer takes the buffer's capacity and never writes past it.
// Writers and readers return 1 on success and 0 on failure; CommandMessageCheck returns 0, -1 or -2.

constexpr int CMD_MSG_COMMAND_LEN = 3;
constexpr int CMD_MSG_MAX_KEY_LEN = 8;
constexpr int CMD_MSG_MAX_VALUE_LEN = 639;
constexpr int CMD_MSG_VALUE_BUFFER_SIZE = CMD_MSG_MAX_VALUE_LEN + 1;
constexpr int CMD_MSG_MAX_LEN = 10239;
constexpr int CMD_MSG_BUFFER_SIZE = CMD_MSG_MAX_LEN + 1;
constexpr int CMD_MSG_MAX_FIELDS = 36;
// A quoted value with the blanks behind it must stay below this span.
constexpr int CMD_MSG_MAX_FIELD_SPAN = 10230;
constexpr int CMD_MSG_MAX_SUBCMD_LEN = 7200;
constexpr int CMD_MSG_MAX_SUBCMD_OUTER_LEN = 470;

constexpr int CMD_MSG_CHECK_COMPLETE = 0;
constexpr int CMD_MSG_CHECK_INCOMPLETE = -1;
constexpr int CMD_MSG_CHECK_MALFORMED = -2;

// Makes msg the command (three letters A-Z) followed by a line feed.
int CommandMessageBegin(char* msg, std::size_t msgSize, const char* command);

// Appends " -key 'value'" before the final line feed. Keys are 1-8 letters or digits, values at most
// 639 bytes; on any failure the message stays exactly as it was.
int CommandMessageAddField(char* msg, std::size_t msgSize, const char* key, const char* value);

// Writes value in single quotes, inner quotes doubled, zero-terminated; *outLen gets the quoted length.
// Fails only when out cannot hold the result.
int CommandMessageQuoteValue(char* out, std::size_t outSize, const char* value, int* outLen);

// Copies the three-letter command, zero-terminated (outSize at least 4).
int CommandMessageGetCommand(const char* msg, char* out, std::size_t outSize);

// Copies the unquoted value of the first field named key (case-sensitive), zero-terminated.
// Fails, leaving out untouched, when there is no such field among the first 37, when the message is
// malformed up to it, or when out cannot hold the value.
int CommandMessageGetField(const char* msg, const char* key, char* out, std::size_t outSize);

// The same for a stored record, which may carry more fields than a message on the wire (a sent call
// keeps its recipient list behind the request's own fields); reads among the first 64.
constexpr int CMD_MSG_MAX_STORED_FIELDS = 64;
int CommandMessageGetStoredField(const char* msg, const char* key, char* out, std::size_t outSize);

// Replaces the value of the first field named key in place; everything else stays byte for byte.
int CommandMessageSetField(char* msg, std::size_t msgSize, const char* key, const char* value);

// Measures the message at the head of count received bytes: 0 complete (with *fieldCount and *msgLen,
// which includes the blanks and line feeds around it), -1 more bytes are needed, -2 malformed.
// A message that cannot end within 10239 bytes is malformed at once.
int CommandMessageCheck(const char* bytes, int count, int* fieldCount, int* msgLen);

// How far a check of bytes that ended inside a message got: the fields up to there are whole and need
// no second look when more bytes arrive behind them. Zeroed, it starts at the head.
struct CommandMessageProgress {
    int at = 0;
    int fields = 0;
};
// CommandMessageCheck that starts where progress says and, when more bytes are needed, notes there how
// far it got. The bytes up to progress.at must be the ones checked before. level holds the wide reading of
// whole lines to a narrower one (the answer is the same at every level).
int CommandMessageCheckFrom(const char* bytes, int count, CommandMessageProgress& progress, int* fieldCount,
                            int* msgLen, FieldSkimLevel level = FieldSkimWidestLevel());

// Appends the field "subcmd" holding a whole nested message (at most 7200 bytes).
int CommandMessageAppendSubcmd(char* msg, std::size_t msgSize, const char* nested);

// Copies the nested message out of the first field "subcmd"; *consumed gets the bytes that the quoted
// value and the blanks behind it take in msg.
int CommandMessageGetSubcmd(const char* msg, char* out, std::size_t outSize, int* consumed);

// The same for the last field "subcmd": a message whose first "subcmd" is a plain sub-command word
// carries its nested message in a second one.
int CommandMessageGetLastSubcmd(const char* msg, char* out, std::size_t outSize, int* consumed);
