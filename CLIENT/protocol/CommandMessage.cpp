/*
 * Writes, reads and measures messages made of three capital letters and fields of the form -key
 * 'value', closed by a line feed. The writers edit a zero-terminated text in place:
 * CommandMessageBegin starts it, and later calls add or replace fields, leaving the text unchanged
 * when they return 0. The getters walk such a text with ReadCommand and ReadField. The check
 * functions instead measure raw received bytes that may stop anywhere, and tell a message that
 * needs more bytes from one that can never be valid.
 */
#include "CommandMessage.h"

#include "MessageFieldSkim.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char QUOTE = '\'';
const char SUBCMD_KEY[] = "subcmd";
// The readers look one field further than the check admits: the check refuses a 37th field, the
// readers still see it.
const int MAX_READ_FIELDS = CMD_MSG_MAX_FIELDS + 1;

bool IsUpper(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsKeyChar(unsigned char c)
{
    return IsUpper(c) || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsBlankOrLf(unsigned char c)
{
    return c == ' ' || c == '\n';
}

bool IsValueEnd(unsigned char c)
{
    return c == '\0' || IsBlankOrLf(c);
}

bool IsValidKey(const char* key, std::size_t* keyLen)
{
    if (!key)
        return false;
    std::size_t n = 0;
    // Runs one step past the limit, so a key of nine characters ends with n = 9 and is refused
    // without reading the rest of it.
    while (n <= CMD_MSG_MAX_KEY_LEN && key[n] != '\0') {
        if (!IsKeyChar(key[n]))
            return false;
        ++n;
    }
    *keyLen = n;
    return n >= 1 && n <= CMD_MSG_MAX_KEY_LEN;
}

// Length of a message held in a buffer of msgSize bytes; false when it is not terminated inside it.
bool MessageLength(const char* msg, std::size_t msgSize, std::size_t* len)
{
    if (!msg || msgSize == 0)
        return false;
    *len = strnlen(msg, msgSize);
    return *len < msgSize;
}

std::size_t WithoutTrailingLineFeeds(const char* msg, std::size_t len)
{
    // Taking the closing line feeds off lets the next field join the same line; the writers put
    // one back behind it.
    while (len > 0 && msg[len - 1] == '\n')
        --len;
    return len;
}

std::size_t QuotedLength(const char* value, std::size_t valueLen)
{
    // Inner quotes are doubled and two outer ones added: it's has 4 characters and becomes 'it''s'
    // with 4 + 1 + 2 = 7.
    return valueLen + static_cast<std::size_t>(std::count(value, value + valueLen, QUOTE)) + 2;
}

// Writes the quoted value without a terminator; dst holds QuotedLength bytes.
void QuoteInto(char* dst, const char* value, std::size_t valueLen)
{
    *dst++ = QUOTE;
    for (std::size_t i = 0; i < valueLen; ++i) {
        *dst++ = value[i];
        if (value[i] == QUOTE)
            *dst++ = QUOTE;
    }
    *dst = QUOTE;
}

// One field of a zero-terminated message as the readers see it.
struct FieldView {
    // Points into the message and is not terminated, so it is compared by keyLen. The view goes
    // stale once the message text is moved.
    const char* key = nullptr;
    std::size_t keyLen = 0;
    const char* quoted = nullptr; // the opening quote
    std::size_t spanLen = 0;      // quoted value plus the blanks behind it
    std::size_t valueLen = 0;     // unquoted
};

// End is the terminator or the line feed behind the fields, Bad is a malformed field. The lookups
// stop at either.
enum class FieldRead { Field, End, Bad };

// Returns the first byte behind the command and its blanks, or nullptr when there is no command.
const char* ReadCommand(const char* p)
{
    while (IsBlankOrLf(*p))
        ++p;
    // A zero byte is no capital letter, so a short text stops the loop before anything behind its
    // terminator is read.
    for (int i = 0; i < CMD_MSG_COMMAND_LEN; ++i) {
        if (!IsUpper(p[i]))
            return nullptr;
    }
    p += CMD_MSG_COMMAND_LEN;
    if (!IsValueEnd(*p))
        return nullptr;
    // Skips blanks but not a line feed, because ReadField needs that to recognise the end of the
    // fields.
    while (*p == ' ')
        ++p;
    return p;
}

FieldRead ReadField(const char*& p, FieldView& field)
{
    // p and field change only when a whole field was read; after End or Bad both are as before.
    if (*p == '\0' || *p == '\n')
        return FieldRead::End;
    if (*p != '-')
        return FieldRead::Bad;
    const char* key = p + 1;
    std::size_t keyLen = 0;
    while (keyLen < CMD_MSG_MAX_KEY_LEN && IsKeyChar(key[keyLen]))
        ++keyLen;
    // The scan above stops after 8 characters, so a ninth one stands where the blank must be and
    // makes the field bad.
    if (keyLen == 0 || key[keyLen] != ' ')
        return FieldRead::Bad;
    const char* quoted = key + keyLen;
    while (*quoted == ' ')
        ++quoted;
    if (*quoted != QUOTE)
        return FieldRead::Bad;

    const char* r = quoted + 1;
    std::size_t valueLen = 0;
    for (;;) {
        if (*r == '\0')
            return FieldRead::Bad;
        // A quote followed by a blank, line feed or terminator closes the value, and two quotes
        // stand for one character. 'it''s' therefore gives a valueLen of 4, and '' gives 0.
        if (*r == QUOTE) {
            if (IsValueEnd(r[1]))
                break;
            if (r[1] != QUOTE)
                return FieldRead::Bad;
            ++r;
        }
        ++r;
        if (++valueLen > CMD_MSG_MAX_VALUE_LEN)
            return FieldRead::Bad;
    }
    const char* end = r + 1;
    while (*end == ' ')
        ++end;
    // The span counts the blanks behind the closing quote too, so heavy padding alone can make a
    // field bad.
    if (end - quoted >= CMD_MSG_MAX_FIELD_SPAN)
        return FieldRead::Bad;

    field.key = key;
    field.keyLen = keyLen;
    field.quoted = quoted;
    field.spanLen = static_cast<std::size_t>(end - quoted);
    field.valueLen = valueLen;
    p = end;
    return FieldRead::Field;
}

bool FindField(const char* msg, const char* key, FieldView& field, int maxFields = MAX_READ_FIELDS)
{
    if (!msg || !key)
        return false;
    const std::size_t keyLen = std::strlen(key);
    const char* p = ReadCommand(msg);
    if (!p)
        return false;
    for (int index = 0; index < maxFields; ++index) {
        // A malformed field ends the search, so fields behind it are not found. With a repeated
        // key the first one wins.
        if (ReadField(p, field) != FieldRead::Field)
            return false;
        if (field.keyLen == keyLen && std::memcmp(field.key, key, keyLen) == 0)
            return true;
    }
    return false;
}

bool CopyValue(const FieldView& field, char* out, std::size_t outSize)
{
    if (!out || field.valueLen + 1 > outSize)
        return false;
    const char* r = field.quoted + 1;
    for (std::size_t i = 0; i < field.valueLen; ++i) {
        out[i] = *r;
        // ReadField has already proved that inner quotes come in pairs, so stepping over two bytes
        // is enough and no end test is needed.
        r += (*r == QUOTE) ? 2 : 1;
    }
    out[field.valueLen] = '\0';
    return true;
}

// The offset of the first quote or zero byte in b[from, n), or n: one pass over a value's run, sixteen
// bytes to a compare where the machine has them.
int FindQuoteOrZero(const unsigned char* b, int from, int n)
{
    int i = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8(QUOTE);
    const __m128i zero = _mm_setzero_si128();
    // Loads only whole blocks that lie inside n; the plain loop below takes the remaining bytes,
    // fewer than sixteen.
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // Bit k of hits stands for byte k of the block. A quote at 5 and a zero at 9 give 0x220,
        // whose lowest set bit is 5, the first hit.
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, zero)));
        if (hits != 0)
            return i + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    for (; i < n; ++i) {
        if (b[i] == QUOTE || b[i] == '\0')
            return i;
    }
    return n;
}

// The command and the blanks around it; the offset of the first field, or a check result below 0.
int MeasureCommand(const unsigned char* b, int n)
{
    int i = 0;
    while (i < n && IsBlankOrLf(b[i]))
        ++i;
    // The three letters and the byte behind them are judged together, so fewer than four bytes
    // count as incomplete whatever they are.
    if (n - i < CMD_MSG_COMMAND_LEN + 1)
        return CMD_MSG_CHECK_INCOMPLETE;
    if (!IsUpper(b[i]) || !IsUpper(b[i + 1]) || !IsUpper(b[i + 2]) || !IsBlankOrLf(b[i + 3]))
        return CMD_MSG_CHECK_MALFORMED;
    i += CMD_MSG_COMMAND_LEN;
    while (i < n && b[i] == ' ')
        ++i;
    // Only blanks have followed so far, so the next byte must arrive first. A returned offset is
    // therefore below n, and Measure may read b[i].
    if (i >= n)
        return CMD_MSG_CHECK_INCOMPLETE;
    return i;
}

// The message ends at the line feed behind its fields, with the blanks and line feeds that follow it.
int MeasureEnd(const unsigned char* b, int n, int lineFeed, int fields, int* fieldCount, int* msgLen)
{
    // Takes the blanks and line feeds that are already here. Those that arrive later lead the next
    // message, where MeasureCommand skips them.
    int i = lineFeed + 1;
    while (i < n && IsBlankOrLf(b[i]))
        ++i;
    *fieldCount = fields;
    *msgLen = i;
    return CMD_MSG_CHECK_COMPLETE;
}

// The measure over at most n bytes from the progress on; the progress ends at the last whole field.
int Measure(const unsigned char* b, int n, int* fieldCount, int* msgLen, CommandMessageProgress& progress,
            FieldSkimLevel level)
{
    int i = progress.at;
    int fields = progress.fields;
    // An offset of 0 means that nothing is measured yet, since the first field or line feed cannot
    // stand before offset 3.
    if (i == 0) {
        i = MeasureCommand(b, n);
        if (i < 0)
            return i;
    }
    // A whole, well-formed line with fields is read wide; anything else field by field.
    FieldSkim skim;
    if (b[i] != '\n' && SkimMessageFields(level, b, i, n, fields, skim)) {
        // The progress moves to the line feed, so another call on the same bytes goes straight to
        // the end of the message.
        if (skim.fields > fields)
            progress = {skim.lineFeed, skim.fields};
        return MeasureEnd(b, n, skim.lineFeed, skim.fields, fieldCount, msgLen);
    }
    // The progress is stored after a whole field, so the next call resumes there instead of at the
    // start. The bytes before it must stay in place between calls.
    for (;; progress = {i, fields}) {
        if (b[i] == '\n')
            break;
        // Key: "-", 1 to 8 letters or digits, a blank.
        if (b[i] != '-')
            return CMD_MSG_CHECK_MALFORMED;
        // Even the shortest beginning, a dash, one key character, a blank and a quote, takes four
        // bytes.
        if (n - i < 4)
            return CMD_MSG_CHECK_INCOMPLETE;
        int k = i + 1;
        int keyLen = 0;
        for (;; ++k, ++keyLen) {
            if (k >= n)
                return CMD_MSG_CHECK_INCOMPLETE;
            if (b[k] == ' ')
                break;
            // Refuses a ninth key character at once instead of waiting for a blank.
            if (!IsKeyChar(b[k]) || keyLen == CMD_MSG_MAX_KEY_LEN)
                return CMD_MSG_CHECK_MALFORMED;
        }
        if (keyLen == 0)
            return CMD_MSG_CHECK_MALFORMED;
        while (k < n && b[k] == ' ')
            ++k;
        if (k >= n)
            return CMD_MSG_CHECK_INCOMPLETE;

        // Value: quoted, inner quotes doubled, closed by a quote followed by a blank or line feed.
        const int quoted = k;
        // An empty value takes three bytes: two quotes and the byte behind them that proves the
        // second one closes it.
        if (n - quoted < 3)
            return CMD_MSG_CHECK_INCOMPLETE;
        if (b[quoted] != QUOTE)
            return CMD_MSG_CHECK_MALFORMED;
        int r = quoted + 1;
        int valueLen = 0;
        for (;;) {
            // The run up to the next quote; a zero byte in it is refused.
            const int stop = FindQuoteOrZero(b, r, n);
            if (stop < n && b[stop] == '\0')
                return CMD_MSG_CHECK_MALFORMED;
            valueLen += stop - r;
            // Tested before the closing quote is looked for, so a value that runs on is refused
            // without waiting for its end.
            if (valueLen > CMD_MSG_MAX_VALUE_LEN)
                return CMD_MSG_CHECK_MALFORMED;
            // A quote as the last byte received may close the value or be the first of a doubled
            // pair; only the next byte tells.
            if (stop == n || stop + 1 >= n)
                return CMD_MSG_CHECK_INCOMPLETE;
            if (IsBlankOrLf(b[stop + 1])) {
                r = stop;
                break;
            }
            if (b[stop + 1] != QUOTE)
                return CMD_MSG_CHECK_MALFORMED;
            // A doubled quote adds one character to the length and two bytes to the position.
            r = stop + 2;
            if (++valueLen > CMD_MSG_MAX_VALUE_LEN)
                return CMD_MSG_CHECK_MALFORMED;
        }
        int e = r + 1;
        while (e < n && b[e] == ' ')
            ++e;
        // More blanks may still come, so a field is whole only once the byte behind them is here.
        // This also keeps b[i] readable at the top of the loop.
        if (e >= n)
            return CMD_MSG_CHECK_INCOMPLETE;
        // The same limit as in ReadField, so the getters do not refuse a field for its span after
        // the check has passed it.
        if (e - quoted >= CMD_MSG_MAX_FIELD_SPAN)
            return CMD_MSG_CHECK_MALFORMED;
        // The field count can only grow, so a 37th field is refused without waiting for the end.
        if (++fields > CMD_MSG_MAX_FIELDS)
            return CMD_MSG_CHECK_MALFORMED;
        i = e;
    }
    return MeasureEnd(b, n, i, fields, fieldCount, msgLen);
}

} // namespace

int CommandMessageBegin(char* msg, std::size_t msgSize, const char* command)
{
    // Three letters, a line feed and the terminator need 5 bytes.
    if (!msg || !command || msgSize < CMD_MSG_COMMAND_LEN + 2)
        return 0;
    for (int i = 0; i < CMD_MSG_COMMAND_LEN; ++i) {
        if (!IsUpper(command[i]))
            return 0;
    }
    // Read only after three capitals were found, so a shorter command is refused before this index
    // is reached.
    if (command[CMD_MSG_COMMAND_LEN] != '\0')
        return 0;
    std::memcpy(msg, command, CMD_MSG_COMMAND_LEN);
    msg[CMD_MSG_COMMAND_LEN] = '\n';
    msg[CMD_MSG_COMMAND_LEN + 1] = '\0';
    return 1;
}

int CommandMessageQuoteValue(char* out, std::size_t outSize, const char* value, int* outLen)
{
    if (!out || !value)
        return 0;
    const std::size_t valueLen = std::strlen(value);
    const std::size_t quotedLen = QuotedLength(value, valueLen);
    // The terminator needs a byte of its own, so it's takes a buffer of 8, while outLen reports 7.
    if (quotedLen + 1 > outSize)
        return 0;
    QuoteInto(out, value, valueLen);
    out[quotedLen] = '\0';
    if (outLen)
        *outLen = static_cast<int>(quotedLen);
    return 1;
}

int CommandMessageAddField(char* msg, std::size_t msgSize, const char* key, const char* value)
{
    std::size_t len = 0;
    std::size_t keyLen = 0;
    if (!MessageLength(msg, msgSize, &len) || !IsValidKey(key, &keyLen) || !value)
        return 0;
    // Looks one character past the limit at most, so a very long value is refused without being
    // read to its end.
    const std::size_t valueLen = strnlen(value, CMD_MSG_MAX_VALUE_LEN + 1);
    if (valueLen > CMD_MSG_MAX_VALUE_LEN)
        return 0;
    const std::size_t base = WithoutTrailingLineFeeds(msg, len);
    const std::size_t quotedLen = QuotedLength(value, valueLen);
    // Adding uid with value 5 to "ABC\n" gives 3 + 3 + 3 + 4 = 13 characters: "ABC -uid '5'\n".
    const std::size_t total = base + keyLen + quotedLen + 4; // blank, "-", blank, line feed
    // The last test before the first write, so a refused field leaves the message as it was.
    if (total > CMD_MSG_MAX_LEN || total + 1 > msgSize)
        return 0;

    // Starts on the old closing line feed, or on the terminator when there is none, and overwrites
    // it.
    char* p = msg + base;
    *p++ = ' ';
    *p++ = '-';
    std::memcpy(p, key, keyLen);
    p += keyLen;
    *p++ = ' ';
    QuoteInto(p, value, valueLen);
    p += quotedLen;
    *p++ = '\n';
    *p = '\0';
    return 1;
}

int CommandMessageGetCommand(const char* msg, char* out, std::size_t outSize)
{
    if (!msg || !out || outSize < CMD_MSG_COMMAND_LEN + 1)
        return 0;
    while (IsBlankOrLf(*msg))
        ++msg;
    for (int i = 0; i < CMD_MSG_COMMAND_LEN; ++i) {
        if (!IsUpper(msg[i]))
            return 0;
    }
    std::memcpy(out, msg, CMD_MSG_COMMAND_LEN);
    out[CMD_MSG_COMMAND_LEN] = '\0';
    return 1;
}

int CommandMessageGetField(const char* msg, const char* key, char* out, std::size_t outSize)
{
    FieldView field;
    if (!FindField(msg, key, field))
        return 0;
    return CopyValue(field, out, outSize) ? 1 : 0;
}

int CommandMessageGetStoredField(const char* msg, const char* key, char* out, std::size_t outSize)
{
    FieldView field;
    // Looks only at the first CMD_MSG_MAX_STORED_FIELDS fields; a key that comes later counts as
    // absent.
    if (!FindField(msg, key, field, CMD_MSG_MAX_STORED_FIELDS))
        return 0;
    return CopyValue(field, out, outSize) ? 1 : 0;
}

int CommandMessageSetField(char* msg, std::size_t msgSize, const char* key, const char* value)
{
    std::size_t len = 0;
    FieldView field;
    if (!MessageLength(msg, msgSize, &len) || !value || !FindField(msg, key, field))
        return 0;
    const std::size_t valueLen = strnlen(value, CMD_MSG_MAX_VALUE_LEN + 1);
    if (valueLen > CMD_MSG_MAX_VALUE_LEN)
        return 0;
    // Quoted apart first, so a value that points into msg itself is read before msg moves.
    char quoted[2 * CMD_MSG_MAX_VALUE_LEN + 2];
    // A value of the greatest length made only of quotes doubles throughout and gains two more,
    // which fills the buffer exactly; no terminator is kept in it.
    const std::size_t quotedLen = QuotedLength(value, valueLen);
    QuoteInto(quoted, value, valueLen);

    const std::size_t start = static_cast<std::size_t>(field.quoted - msg);
    std::size_t end = start + field.spanLen;
    // Another field follows, so the span ends in at least one blank and the step back cannot reach
    // the closing quote.
    if (msg[end] != '\0' && msg[end] != '\n')
        --end; // one blank stays before the next field
    // Replacing 'x' and two blanks before another field by 'xyz' removes 4 bytes and adds 5, so
    // the message grows by 1.
    const std::size_t newLen = len - (end - start) + quotedLen;
    if (newLen > CMD_MSG_MAX_LEN || newLen + 1 > msgSize)
        return 0;
    // The tail moves first, with its terminator, because a longer value would overwrite its
    // beginning. The ranges may overlap, hence memmove.
    std::memmove(msg + start + quotedLen, msg + end, len - end + 1);
    std::memcpy(msg + start, quoted, quotedLen);
    return 1;
}

int CommandMessageCheck(const char* bytes, int count, int* fieldCount, int* msgLen)
{
    // Starts from nothing on each call, so the bytes are measured from the beginning every time.
    CommandMessageProgress progress;
    return CommandMessageCheckFrom(bytes, count, progress, fieldCount, msgLen);
}

int CommandMessageCheckFrom(const char* bytes, int count, CommandMessageProgress& progress, int* fieldCount,
                            int* msgLen, FieldSkimLevel level)
{
    if (!bytes || count <= 0)
        return CMD_MSG_CHECK_INCOMPLETE;
    int fields = 0;
    int length = 0;
    // Only the first 10239 bytes can hold a message: if it has not ended there it never will.
    const int window = std::min(count, CMD_MSG_MAX_LEN);
    // An offset outside the bytes given cannot be resumed from, so the measure starts over;
    // Measure relies on the offset being inside.
    if (progress.at >= window)
        progress = {};
    int result = Measure(reinterpret_cast<const unsigned char*>(bytes), window, &fields, &length, progress, level);
    // The window was already full, so further bytes cannot complete the message, and waiting for
    // them would never end.
    if (result == CMD_MSG_CHECK_INCOMPLETE && count >= CMD_MSG_MAX_LEN)
        result = CMD_MSG_CHECK_MALFORMED;
    // The outputs are written only for a complete message. The progress is not reset then, so a
    // caller that removes the measured bytes must go on with a fresh one.
    if (result != CMD_MSG_CHECK_COMPLETE)
        return result;
    if (fieldCount)
        *fieldCount = fields;
    if (msgLen)
        *msgLen = length;
    return CMD_MSG_CHECK_COMPLETE;
}

int CommandMessageAppendSubcmd(char* msg, std::size_t msgSize, const char* nested)
{
    std::size_t len = 0;
    if (!MessageLength(msg, msgSize, &len) || !nested)
        return 0;
    // The nested text may keep its own line feed: inside a value only quotes have a meaning for
    // the readers, so it does not end the outer message.
    const std::size_t nestedLen = strnlen(nested, CMD_MSG_MAX_SUBCMD_LEN + 1);
    if (nestedLen > CMD_MSG_MAX_SUBCMD_LEN)
        return 0;
    const std::size_t base = WithoutTrailingLineFeeds(msg, len);
    if (base < 1 || base > CMD_MSG_MAX_SUBCMD_OUTER_LEN)
        return 0;
    const std::size_t quotedLen = QuotedLength(nested, nestedLen);
    // Outer text, quoted nested text and one more byte must stay within the limit for nested
    // commands, so a nested text within its own limit can still be refused once its quotes are
    // doubled.
    if (base + quotedLen + 1 > CMD_MSG_MAX_SUBCMD_LEN)
        return 0;
    const std::size_t keyLen = sizeof SUBCMD_KEY - 1;
    const std::size_t total = base + keyLen + quotedLen + 4; // blank, "-", blank, line feed
    // All tests are over after this one; the outer message is untouched up to here.
    if (total + 1 > msgSize)
        return 0;

    char* p = msg + base;
    *p++ = ' ';
    *p++ = '-';
    std::memcpy(p, SUBCMD_KEY, keyLen);
    p += keyLen;
    *p++ = ' ';
    QuoteInto(p, nested, nestedLen);
    p += quotedLen;
    *p++ = '\n';
    *p = '\0';
    return 1;
}

int CommandMessageGetSubcmd(const char* msg, char* out, std::size_t outSize, int* consumed)
{
    FieldView field;
    if (!FindField(msg, SUBCMD_KEY, field) || !CopyValue(field, out, outSize))
        return 0;
    // Counts the quoted form and the blanks behind it, not the copied text: 'it''s' with one blank
    // gives 8 for a value of 4 characters.
    if (consumed)
        *consumed = static_cast<int>(field.spanLen);
    return 1;
}

int CommandMessageGetLastSubcmd(const char* msg, char* out, std::size_t outSize, int* consumed)
{
    const char* p = msg ? ReadCommand(msg) : nullptr;
    if (!p)
        return 0;
    const std::size_t keyLen = sizeof SUBCMD_KEY - 1;
    FieldView field;
    FieldView last;
    // Goes on after a match so that a later "subcmd" replaces an earlier one;
    // CommandMessageAppendSubcmd adds at the end, so this finds its latest addition. A malformed
    // field stops the walk, but a match before it still counts.
    for (int index = 0; index < MAX_READ_FIELDS && ReadField(p, field) == FieldRead::Field; ++index) {
        if (field.keyLen == keyLen && std::memcmp(field.key, SUBCMD_KEY, keyLen) == 0)
            last = field;
    }
    // quoted stays null when no field matched.
    if (!last.quoted || !CopyValue(last, out, outSize))
        return 0;
    if (consumed)
        *consumed = static_cast<int>(last.spanLen);
    return 1;
}
