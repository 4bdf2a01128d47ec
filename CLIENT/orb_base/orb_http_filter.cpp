/*
 * Parses a stream of HTTP bytes, cut anywhere by the network, into heads and bodies. The input
 * function offers the bytes to the last slot, whose state picks the feeder: feedHead, then
 * feedBody or feedChunked. Each feeder answers how many bytes of this call it used, and the loop
 * offers the rest again, opening a new slot once the last one is done. The get function reads the
 * first slot only, so results keep the order of arrival. Response and request filters share all of
 * this and differ by one flag.
 */
#include "orb_http_filter.h"

#include "m2_alloc.h"
#include "m2_string.h"
#include "m2_url.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using Slot = orb_http_slot;

constexpr int kSlice = 5120;

bool isLineBreak(unsigned char c)
{
    return c == '\r' || c == '\n';
}

// Frees whatever the slot still owns; get clears head and body beforehand when it has passed them
// to the caller.
void freeSlot(void* data, void*)
{
    auto s = static_cast<Slot*>(data);
    orb_http_table_free(s->head);
    m2_jitter_free(s->input);
    m2_jitter_free(s->body);
    _m2_free(s);
}

Slot* newSlot(orb_http_filter* f)
{
    auto s = static_cast<Slot*>(_m2_malloc(sizeof(Slot)));
    if (!s)
        return nullptr;
    *s = Slot{nullptr, m2_jitter_mallocx(8192, 4, nullptr), m2_jitter_malloc(), 0, 0, ORB_HTTP_SLOT_NEW};
    // The longer list is kept apart until it is known to exist, so a failed append does not lose
    // the queue.
    m2_list* grown = s->input && s->body ? m2_list_append(f->queue, s) : nullptr;
    if (!grown) {
        freeSlot(s, nullptr);
        return nullptr;
    }
    f->queue = grown;
    return s;
}

Slot* lastSlot(orb_http_filter* f)
{
    m2_list* last = m2_list_last(f->queue);
    return last ? static_cast<Slot*>(last->data) : nullptr;
}

// A failed slot is final: input refuses further bytes while it is last, and get reports it without
// removing it.
void fail(Slot* s)
{
    s->state = ORB_HTTP_SLOT_FAILED;
}

// Moves up to n bytes from one queue to the other in bounded slices; returns the bytes moved.
int moveBytes(m2_jitter* from, m2_jitter* to, int n)
{
    char slice[kSlice];
    int moved = 0;
    while (moved < n) {
        int got = m2_jitter_GetData(from, slice, std::min(n - moved, kSlice));
        if (got < 1 || m2_jitter_SetData(to, slice, got) != got)
            break;
        moved += got;
    }
    return moved;
}

// A decimal length: digits between optional blanks, no sign, at most limit.
bool readLength(const char* text, int32_t limit, int32_t* out)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Checking after each digit stops the loop long before value could overflow. An empty
        // text, a sign or trailing text such as 12a is refused as well.
        if (value > limit)
            return false;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Gives the offset just behind the blank line, or -1 when it has not arrived: a letter followed by
// two CRLF pairs gives 5.
int findHeadEnd(const char* text, int n)
{
    for (int i = 0; i + 3 < n; ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n' && text[i + 2] == '\r' && text[i + 3] == '\n')
            return i + 4;
    }
    return -1;
}

void overLimit(const char* what, long long bytes, int32_t limit)
{
    std::printf("error: %s(%lld) passes the limit(%d) of the HTTP filter!\n", what, bytes, static_cast<int>(limit));
    std::fflush(stdout);
}

// How the body of a freshly parsed head is read; false when the head is unusable.
bool chooseBody(Slot* s, bool request, int32_t limit)
{
    orb_http_table* h = s->head;
    // The length is first read against the widest int32 range and then against the filter's limit,
    // so a malformed number and a too large one get different messages.
    const char* length = orb_http_table_GetField(h, "Content-Length");
    if (length) {
        if (!readLength(length, INT32_MAX, &s->expected)) {
            std::printf("error: Content-Length(%s) error in HTTP header!\n", length);
            std::fflush(stdout);
            return false;
        }
        if (s->expected > limit) {
            overLimit("Content-Length", s->expected, limit);
            return false;
        }
        return true;
    }
    // With no length a request ends at its head, and so does a response that names neither chunked
    // coding nor closing with status 200.
    s->expected = 0;
    if (request || !orb_http_table_GetStatus(h))
        return true;
    const char* coding = orb_http_table_GetField(h, "Transfer-Encoding");
    if (coding) {
        if (m2_stricmp(coding, "chunked") != 0) {
            char* text = orb_http_table_GetHeaderStr(h);
            std::printf("error: not find 'chunked' in 'Transfer-Encoding' field in HTTP header(%s)!\n", text ? text : "");
            std::fflush(stdout);
            _m2_free(text);
            return false;
        }
        // The expected length stays 0 here; feedChunked raises it by the size of each chunk.
        s->state = ORB_HTTP_SLOT_CHUNKED;
        return true;
    }
    const char* connection = orb_http_table_GetField(h, "Connection");
    if (orb_http_table_GetStatusValue(h) == 200 && connection && m2_stricmp(connection, "close") == 0)
        s->expected = ORB_HTTP_UNTIL_CLOSE;
    return true;
}

int feedHead(Slot* s, const char* bytes, int n, bool request, int32_t limit)
{
    int before = m2_jitter_GetLen(s->input);
    // The queue may hold up to four bytes more than the limit, but only the first
    // ORB_HTTP_HEAD_LIMIT are searched, so a head must end within 5120 bytes, blank line included.
    int take = std::min(n, ORB_HTTP_HEAD_LIMIT + 4 - before);
    if (take < 1 || m2_jitter_SetData(s->input, bytes, take) != take) {
        fail(s);
        return -1;
    }
    char text[ORB_HTTP_HEAD_LIMIT + 5];
    int have = m2_jitter_PeekData(s->input, text, ORB_HTTP_HEAD_LIMIT);
    int end = findHeadEnd(text, have);
    if (end < 0) {
        if (have >= ORB_HTTP_HEAD_LIMIT) {
            fail(s);
            return -1;
        }
        // The bytes stay queued, and the next call searches them again together with the new ones,
        // so a blank line split between two calls is found.
        s->state = ORB_HTTP_SLOT_HEAD;
        return take;
    }
    // Drops the head from the queue; its text is already in the local copy, which is cut at the
    // same place.
    m2_jitter_GetData(s->input, nullptr, end);
    text[end] = 0;
    s->head = orb_http_table_ParseHeaderStr(text);
    if (!s->head || (request && !orb_http_table_GetMethod(s->head)) || !chooseBody(s, request, limit)) {
        fail(s);
        return -1;
    }
    // Bytes queued by earlier calls were counted then, so only this call's share of the head is
    // reported: with 100 bytes held before and a head of 300, that is 200.
    int used = end - before;
    if (s->state == ORB_HTTP_SLOT_CHUNKED) {
        // What follows the head is thrown away here because the caller's buffer still has it; as
        // it is not counted as used, input offers it to feedChunked next.
        m2_jitter_empty(s->input);
        return used;
    }
    int rest = std::min(m2_jitter_GetLen(s->input), n - used);
    int want = std::min(rest, s->expected);
    // An announced length was already held against the limit in chooseBody, so this can only stop
    // a body that runs until the peer closes.
    if (want > limit) {
        overLimit("body", want, limit);
        fail(s);
        return -1;
    }
    int moved = moveBytes(s->input, s->body, want);
    m2_jitter_empty(s->input);
    s->received = moved;
    // A message without a body has 0 received and 0 expected, so it is done at once.
    s->state = s->received == s->expected ? ORB_HTTP_SLOT_DONE : ORB_HTTP_SLOT_BODY;
    return used + moved;
}

int feedBody(Slot* s, const char* bytes, int n, int32_t limit)
{
    int take = std::min(n, s->expected - s->received);
    // The received count covers the whole body, including bytes that get has already handed out,
    // so the limit applies to the full message. Subtracting on the right keeps the sum from
    // overflowing.
    if (take > limit - s->received) {
        overLimit("body", static_cast<long long>(s->received) + take, limit);
        fail(s);
        return -1;
    }
    if (take > 0 && m2_jitter_SetData(s->body, bytes, take) != take) {
        fail(s);
        return -1;
    }
    s->received += take;
    // In chunked coding equal counts only mean that the current chunk is full; the state stays, so
    // that feedChunked reads the next size line.
    if (s->received == s->expected)
        s->state = s->state == ORB_HTTP_SLOT_CHUNKED ? ORB_HTTP_SLOT_CHUNKED : ORB_HTTP_SLOT_DONE;
    return take;
}

// The chunk size at the start of a line: hexadecimal digits (an extension after them is
// ignored); -1 when it overflows or there are none.
long long chunkSize(const char* line)
{
    long long size = 0;
    const char* p = line;
    // The size is kept within int32 digit by digit: 1A;x gives 26, and 80000000 is refused.
    for (; m2_hex_digit(static_cast<unsigned char>(*p)) >= 0; ++p) {
        size = size * 16 + m2_hex_digit(static_cast<unsigned char>(*p));
        if (size > INT32_MAX)
            return -1;
    }
    return p == line ? -1 : size;
}

int feedChunked(orb_http_filter* f, Slot* s, const char* bytes, int n)
{
    // The expected length is the sum of the chunk sizes read so far: after chunks of 5 and 3 it is
    // 8. As long as fewer bytes are in, the input is chunk data; otherwise a size line comes next.
    if (s->received < s->expected)
        return feedBody(s, bytes, n, f->limit);
    int before = m2_jitter_GetLen(s->input);
    // Skips the line break that closes the previous chunk's data. This is done only with nothing
    // queued, as a break behind queued bytes belongs to a size line.
    if (before == 0 && isLineBreak(static_cast<unsigned char>(bytes[0]))) {
        int run = 0;
        while (run < n && isLineBreak(static_cast<unsigned char>(bytes[run])))
            ++run;
        return run;
    }
    int take = std::min(n, ORB_HTTP_CHUNK_LINE_LIMIT + 4 - before);
    if (take < 1 || m2_jitter_SetData(s->input, bytes, take) != take) {
        fail(s);
        return -1;
    }
    // At most 1028 bytes are read into 1032, which leaves room for the NUL that strstr and
    // chunkSize need.
    char line[ORB_HTTP_CHUNK_LINE_LIMIT + 8];
    int have = m2_jitter_PeekData(s->input, line, ORB_HTTP_CHUNK_LINE_LIMIT + 4);
    line[have] = 0;
    const char* crlf = std::strstr(line, "\r\n");
    if (!crlf || crlf - line + 2 > ORB_HTTP_CHUNK_LINE_LIMIT) {
        // The line is merely incomplete; the queued part is joined with the next input.
        if (have < ORB_HTTP_CHUNK_LINE_LIMIT)
            return take;
        std::printf("error: chunked header(%.32s:%d) error in __input_CheckStatus_chunked_content()!\n", line, have);
        std::fflush(stdout);
        fail(s);
        return -1;
    }
    int lineEnd = static_cast<int>(crlf - line) + 2;
    long long size = chunkSize(line);
    if (size < 0 || s->expected + size > INT32_MAX) {
        std::printf("error: not find next chunked data(%.32s) in __input_CheckStatus_chunked_content()!\n", line);
        std::fflush(stdout);
        fail(s);
        return -1;
    }
    // Refuses the chunk on its announced size, before any of its data is stored.
    if (size > f->limit - s->expected) {
        overLimit("chunked body", s->expected + size, f->limit);
        fail(s);
        return -1;
    }
    if (size > 0) {
        s->expected += static_cast<int32_t>(size);
        m2_jitter_empty(s->input);
        // Only the size line counts as used, and the chunk data behind it is offered again. With
        // 1A queued and a CRLF plus data arriving, lineEnd is 4 and before is 2, so 2 bytes are
        // reported.
        return lineEnd - before;
    }
    // The last chunk: complete once the line after it is in; it ends the message when empty.
    if (have < lineEnd + 2)
        return take;
    bool emptyLine = isLineBreak(static_cast<unsigned char>(line[lineEnd])) &&
                     isLineBreak(static_cast<unsigned char>(line[lineEnd + 1]));
    // For a 0 followed by two CRLF pairs, lineEnd is 3 and end is 5.
    int end = emptyLine ? lineEnd + 2 : lineEnd;
    m2_jitter_GetData(s->input, nullptr, end);
    s->state = ORB_HTTP_SLOT_DONE;
    if (end >= before) {
        m2_jitter_empty(s->input);
        return end - before;
    }
    // Bytes of the next message were already taken while waiting: they open the next slot.
    Slot* next = newSlot(f);
    if (!next || moveBytes(s->input, next->input, m2_jitter_GetLen(s->input)) < 0)
        return -1;
    next->state = ORB_HTTP_SLOT_HEAD;
    return take;
}

// The bytes that wait in the filter's slots.
long long heldBytes(orb_http_filter* f)
{
    // Summed in 64 bits, since several slots together could pass the int32 range.
    long long held = 0;
    for (m2_list* l = f->queue; l; l = l->next) {
        auto s = static_cast<Slot*>(l->data);
        held += m2_jitter_GetLen(s->input) + m2_jitter_GetLen(s->body);
    }
    return held;
}

int input(orb_http_filter* f, const void* bytes, int length, bool request)
{
    if (!f || !bytes || length < 0)
        return 0;
    // The whole call is checked before any byte of it is taken. Under the default limit, waiting
    // and new bytes together may reach 16777216 + 5120 = 16782336. Fetching results in between is
    // what brings the sum down.
    const long long held = heldBytes(f) + length;
    if (held > static_cast<long long>(f->limit) + ORB_HTTP_HEAD_LIMIT) {
        overLimit("held bytes", held, f->limit);
        Slot* last = lastSlot(f);
        if (last)
            fail(last);
        return 0;
    }
    auto p = static_cast<const char*>(bytes);
    int used = 0;
    while (used < length) {
        Slot* s = lastSlot(f);
        if (!s || s->state == ORB_HTTP_SLOT_DONE)
            s = newSlot(f);
        if (!s || s->state == ORB_HTTP_SLOT_FAILED)
            return 0;
        int step = -1;
        switch (s->state) {
        case ORB_HTTP_SLOT_NEW:
        case ORB_HTTP_SLOT_HEAD:
            step = feedHead(s, p + used, length - used, request, f->limit);
            break;
        case ORB_HTTP_SLOT_BODY:
            step = feedBody(s, p + used, length - used, f->limit);
            break;
        case ORB_HTTP_SLOT_CHUNKED:
            // chooseBody returns before looking at the coding of a request, so a request does not
            // reach this state; the -1 refuses it regardless.
            step = request ? -1 : feedChunked(f, s, p + used, length - used);
            break;
        default:
            break;
        }
        if (step < 0) {
            fail(s);
            return 0;
        }
        used += step;
    }
    return 1;
}

// One call deals with the first slot only, so a caller expecting several finished messages has to
// call again. Heads and bodies returned belong to the caller.
orb_http_table* get(orb_http_filter* f, m2_jitter** body, int* state, bool request)
{
    if (body)
        *body = nullptr;
    int dummy = 0;
    int& st = state ? *state : dummy;
    st = ORB_HTTP_SLOT_HEAD;
    if (!f || !f->queue)
        return nullptr;
    auto s = static_cast<Slot*>(f->queue->data);
    switch (s->state) {
    case ORB_HTTP_SLOT_DONE: {
        orb_http_table* head = s->head;
        // If slices were fetched while the body was arriving, this queue holds only the bytes that
        // came after them, possibly none.
        if (body)
            *body = s->body;
        else
            m2_jitter_free(s->body);
        // Cleared before freeSlot runs, which would otherwise free what the caller now owns.
        s->head = nullptr;
        s->body = nullptr;
        freeSlot(s, nullptr);
        f->queue = m2_list_delete_link_only(f->queue, f->queue);
        st = ORB_HTTP_SLOT_DONE;
        return head;
    }
    case ORB_HTTP_SLOT_BODY:
    case ORB_HTTP_SLOT_CHUNKED: {
        // Chunked bodies are reported as state 12 too, so callers need not tell the two apart.
        st = ORB_HTTP_SLOT_BODY;
        if (request || m2_jitter_GetLen(s->body) == 0)
            return nullptr;
        m2_jitter* slice = m2_jitter_malloc();
        // The slot keeps its own head for the later slices and the final result, hence the clone.
        // When it fails, the body has not been touched and its bytes wait for the next call.
        orb_http_table* copy = slice ? orb_http_table_clone(s->head) : nullptr;
        if (!copy || moveBytes(s->body, slice, m2_jitter_GetLen(s->body)) < 1) {
            m2_jitter_free(slice);
            orb_http_table_free(copy);
            return nullptr;
        }
        if (body)
            *body = slice;
        else
            m2_jitter_free(slice);
        return copy;
    }
    case ORB_HTTP_SLOT_FAILED:
        st = ORB_HTTP_SLOT_FAILED;
        return nullptr;
    default:
        return nullptr;
    }
}

orb_http_filter* make()
{
    auto f = static_cast<orb_http_filter*>(_m2_malloc(sizeof(orb_http_filter)));
    if (f)
        *f = orb_http_filter{nullptr, ORB_HTTP_BODY_LIMIT};
    return f;
}

void release(orb_http_filter* f)
{
    if (!f)
        return;
    // Finished messages that were not fetched are freed too.
    m2_list_free_all(f->queue, freeSlot, nullptr);
    _m2_free(f);
}

} // namespace

// The limit is read at each input, so a change applies to the bytes that follow; what was already
// accepted is not checked again.
int orbx_http_filter_SetLimit(orb_http_filter* filter, int32_t bytes)
{
    if (!filter || bytes < 1)
        return 0;
    filter->limit = bytes;
    return 1;
}

// Both kinds of filter are the same object and do not record which kind they are. A filter must
// therefore be used with one family of functions throughout, as the flag passed by input and get
// decides how bodies are read.
orb_http_filter* orb_http_filter_response_make() { return make(); }
int orb_http_filter_response_input(orb_http_filter* filter, const void* bytes, int length)
{
    return input(filter, bytes, length, false);
}
orb_http_table* orb_http_filter_response_get(orb_http_filter* filter, m2_jitter** body, int* state)
{
    return get(filter, body, state, false);
}
void orb_http_filter_response_free(orb_http_filter* filter) { release(filter); }

orb_http_filter* orb_http_filter_request_make() { return make(); }
int orb_http_filter_request_input(orb_http_filter* filter, const void* bytes, int length)
{
    return input(filter, bytes, length, true);
}
orb_http_table* orb_http_filter_request_get(orb_http_filter* filter, m2_jitter** body, int* state)
{
    return get(filter, body, state, true);
}
void orb_http_filter_request_free(orb_http_filter* filter) { release(filter); }
