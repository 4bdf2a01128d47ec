/*
 * Builds, parses and edits text packets made of a command word followed by name="value" items,
 * with a quote inside a value written twice. A record keeps the text, unescaped copies of its
 * names and values, and offsets that tie each copy to its place in the text, so an edit must
 * change them together. Packing starts with the command and then appends items; parsing fills the
 * same record from received text. The parser also runs without a record, as a check. Copies live
 * in a pool over the record's own store, renewed when a packet is started or parsed.
 */
#include "orb_proto.h"

#include "m2_alloc.h"
#include "m2_base64.h"
#include "m2_mem.h"
#include "m2_string.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kBufferSize = 10257;
constexpr int kCmdSize = 145;
constexpr size_t kStoreSize = 32167;
const char kCustomName[] = "__custom_switch_data__";

// Process-wide separator written by the packer; reading accepts every separator character.
char g_space[65] = "\r\n";
int g_space_len = 2;

bool isSeparator(unsigned char c)
{
    return c == '\n' || c == '\r' || c == ';' || c == '&' || c == ' ';
}

bool isLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isWordStart(unsigned char c)
{
    return isLetter(c) || c == '_';
}

bool isWordChar(unsigned char c)
{
    return isWordStart(c) || (c >= '0' && c <= '9');
}

// Checks a whole NUL-ended word; returns its length, or -1 after printing why.
int checkWord(const char* word, const char* what)
{
    auto w = reinterpret_cast<const unsigned char*>(word);
    // An empty word is refused here too, because its first byte is the NUL.
    if (!isWordStart(w[0])) {
        std::printf("error: %s string header is [%c]!\n", what, w[0]);
        return -1;
    }
    int len = 1;
    while (w[len] && isWordChar(w[len]))
        ++len;
    if (w[len]) {
        std::printf("error: %s string include [%c]!\n", what, w[len]);
        return -1;
    }
    if (len > ORB_PROTO_MAX_WORD) {
        std::printf("error: %s string length is [%d]!\n", what, len);
        return -1;
    }
    return len;
}

// The length of a command word, or -1 (said on stdout) when it cannot be packed.
int commandLength(const char* command)
{
    int len = checkWord(command, "command");
    if (len < 0)
        std::printf("error: packing command string error!\n");
    return len;
}

// Length of the value with every double quote doubled, or -1 after printing why.
int escapedLength(const char* value, int* plain_len)
{
    // The scan stops one byte past the limit, so an overlong value is not read to its end and the
    // printed length is at most ORB_PROTO_MAX_CONTENT + 1.
    size_t len = strnlen(value, ORB_PROTO_MAX_CONTENT + 1);
    if (len > ORB_PROTO_MAX_CONTENT) {
        std::printf("error: content string too long[%d]!\n", static_cast<int>(len));
        return -1;
    }
    // For the value a"b the plain length is 3 and the escaped length 4.
    int escaped = static_cast<int>(len);
    for (size_t i = 0; i < len; ++i)
        if (value[i] == '"')
            ++escaped;
    if (escaped >= ORB_PROTO_MAX_PACKET) {
        std::printf("error: format content string length is not enough[%d]!\n", ORB_PROTO_MAX_PACKET);
        return -1;
    }
    *plain_len = static_cast<int>(len);
    return escaped;
}

// Writes no NUL and checks no room; the caller must have reserved the size that escapedLength gave
// for the same value.
void writeEscaped(char* out, const char* value, int len)
{
    for (int i = 0; i < len; ++i) {
        *out++ = value[i];
        if (value[i] == '"')
            *out++ = '"';
    }
}

// Takes len bytes, which need not end in a NUL, and ends the copy itself. The copy belongs to the
// record's pool, so it must be given back with m2_mem_free and not with _m2_free.
char* storeCopy(orb_proto* r, const char* text, int len)
{
    auto copy = static_cast<char*>(m2_mem_malloc(r->pool, static_cast<size_t>(len) + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, static_cast<size_t>(len));
    copy[len] = '\0';
    return copy;
}

// Starts the pool afresh over the same memory, which drops all copies at once. The pointer arrays
// are zeroed with it because what they pointed to is gone, and so are pointers handed out earlier
// by the getters.
void renewStore(orb_proto* r)
{
    r->pool = m2_mem_init(r->store, kStoreSize);
    std::memset(r->para, 0, sizeof r->para);
    std::memset(r->content, 0, sizeof r->content);
}

// Leaves scratch alone; the other buffers are kept and only marked empty.
void clearRecord(orb_proto* r)
{
    r->packet[0] = '\0';
    r->packet_len = 0;
    r->cmd[0] = '\0';
    r->cmd_len = 0;
    r->cmd_start_pos = 0;
    r->cmd_end_pos = 0;
    r->num_fields = 0;
    r->current_pos = 0;
    renewStore(r);
}

// Names are compared exactly, case included, and the first match wins if a parsed text repeats a
// name.
int findPara(const orb_proto* r, const char* name)
{
    for (int i = 0; i < r->num_fields; ++i)
        if (std::strcmp(r->para[i], name) == 0)
            return i;
    return -1;
}

// Used for slots whose text moved as a whole: start and end offsets change by the same amount,
// lengths and copies stay.
void shiftSlot(orb_proto* r, int i, int diff)
{
    r->para_start_pos[i] += diff;
    r->para_end_pos[i] += diff;
    r->content_start_pos[i] += diff;
    r->content_end_pos[i] += diff;
}

// Hands the copies over by pointer. Afterwards both slots name the same memory, so the source slot
// must be overwritten or set to null.
void moveSlot(orb_proto* r, int to, int from)
{
    r->para[to] = r->para[from];
    r->para_len[to] = r->para_len[from];
    r->para_start_pos[to] = r->para_start_pos[from];
    r->para_end_pos[to] = r->para_end_pos[from];
    r->content[to] = r->content[from];
    r->content_len[to] = r->content_len[from];
    r->content_start_pos[to] = r->content_start_pos[from];
    r->content_end_pos[to] = r->content_end_pos[from];
}

// A slot's bytes must lie inside the text before they are edited in place; a parsed text that
// held NULs between its items keeps only its first part.
bool slotInText(const orb_proto* r, int i)
{
    // content_end_pos is the index of the closing quote, which has to lie before the final NUL at
    // packet_len - 1.
    return r->para_start_pos[i] >= 0 && r->content_end_pos[i] < r->packet_len - 1;
}

// Messages that differ between ParsePacket and CheckPacket.
struct ParseWords {
    const char* parameter;
    const char* equals;
    const char* content;
};

const ParseWords kParseWords = {"info: packet parameter error!", "info: packet '=' error!",
                                "info: packet content error!"};
const ParseWords kCheckWords = {"info: packet have error parameter!", "info: packet have error '='!",
                                "info: packet have error content!"};

// Takes text apart; with a record, stores every field into it. text[length - 1] is NUL, so
// every scan below stops inside the text.
class Parser {
public:
    // A null record means check only. With a record, scratch is required, since store() takes the
    // value from it. The words are held by reference and must outlive the parser.
    Parser(const char* text, int length, orb_proto* record, const ParseWords& words, char* scratch)
        : t_(reinterpret_cast<const unsigned char*>(text)), length_(length), r_(record), words_(words),
          scratch_(scratch)
    {
    }

    bool run()
    {
        skipSeparators();
        cmdStart_ = pos_;
        if (!command())
            return false;
        // Both kinds of filler are skipped before the loop, so a packet with only a command ends
        // here with no parameters.
        skipSeparators();
        skipNuls();
        while (pos_ < length_ - 1) {
            // Stopping here keeps the index that store() uses below ORB_PROTO_MAX_PARA.
            if (count_ >= ORB_PROTO_MAX_PARA)
                break;
            if (!parameter())
                return false;
        }
        if (count_ >= ORB_PROTO_MAX_PARA) {
            std::printf("error: parameter too many(%d)!\n", ORB_PROTO_MAX_PARA);
            return false;
        }
        return true;
    }

    int count() const { return count_; }
    int cmdStart() const { return cmdStart_; }
    int cmdLen() const { return cmdLen_; }

private:
    void skipSeparators()
    {
        while (pos_ < length_ && isSeparator(t_[pos_]))
            ++pos_;
    }

    // May move pos_ to length_ itself, past the final NUL; the loop in run() then ends before
    // another byte is read.
    void skipNuls()
    {
        while (pos_ < length_ && t_[pos_] == 0)
            ++pos_;
    }

    // The word at pos_; returns its length after checking the first character and where it ends.
    int word(const char* what, bool (*ends)(unsigned char))
    {
        // The final NUL is no word start, so a word missing at the end of the text fails here
        // without reading past it.
        if (!isWordStart(t_[pos_])) {
            std::printf("error: %s string header is [%c]!\n", what, t_[pos_]);
            return -1;
        }
        int len = 1;
        while (isWordChar(t_[pos_ + len]))
            ++len;
        if (!ends(t_[pos_ + len])) {
            std::printf("error: %s string include [%c]!\n", what, t_[pos_ + len]);
            return -1;
        }
        if (len > ORB_PROTO_MAX_WORD) {
            std::printf("error: %s string length is [>=%d or <1]!\n", what, len);
            return -1;
        }
        return len;
    }

    bool command()
    {
        // A command may be the last thing in the text, so NUL ends it as well; a parameter name
        // ended by NUL is an error because its value would be missing.
        int len = word("command", [](unsigned char c) { return c == 0 || isSeparator(c); });
        if (len < 0)
            return false;
        cmdLen_ = len;
        pos_ += len;
        return true;
    }

    bool parameter()
    {
        skipSeparators();
        int nameStart = pos_;
        int nameLen = word("parameter", [](unsigned char c) { return c == '=' || isSeparator(c); });
        if (nameLen < 0) {
            std::printf("%s\n", words_.parameter);
            return false;
        }
        pos_ += nameLen;
        // Separators are allowed on both sides of the equals sign, so a = "x" is read like a="x".
        skipSeparators();
        if (t_[pos_] != '=') {
            std::printf("error: '='[%c] syntax error!\n", t_[pos_]);
            std::printf("%s\n", words_.equals);
            return false;
        }
        ++pos_;
        skipSeparators();
        int valueStart = 0, valueEnd = 0, valueLen = 0;
        if (!value(&valueStart, &valueEnd, &valueLen)) {
            std::printf("%s\n", words_.content);
            return false;
        }
        if (r_ && !store(nameStart, nameLen, valueStart, valueEnd, valueLen))
            return false;
        // Counted only after the slot is stored, because store() uses count_ as the index of the
        // new slot.
        ++count_;
        skipNuls();
        return true;
    }

    // Gives start as the first byte after the opening quote, end as the index of the closing
    // quote, and len as the number of bytes once doubled quotes are made single. For "a""b" with
    // the opening quote at 0, start is 1, end is 5 and len is 3, while the text between the quotes
    // takes 4 bytes.
    bool value(int* start, int* end, int* len)
    {
        if (t_[pos_] != '"') {
            std::printf("error: content string header is [%c]!\n", t_[pos_]);
            return false;
        }
        *start = ++pos_;
        int copied = 0;
        for (;;) {
            unsigned char c = t_[pos_];
            // A NUL inside the value ends the scan, and the tail test after the loop then reports
            // the missing quote.
            if (c == 0)
                break;
            if (c == '"') {
                // Looking one byte ahead stays inside the text: the current byte is a quote, so it
                // cannot be the final NUL. A second quote means a literal one, and the step below
                // leaves a single quote to copy.
                if (t_[pos_ + 1] != '"')
                    break;
                ++pos_;
            }
            // The limit counts bytes after unescaping, as escapedLength does for the plain length
            // when packing.
            if (copied >= ORB_PROTO_MAX_CONTENT) {
                std::printf("error: content string length is [>%d]!\n", copied + 1);
                return false;
            }
            // No NUL is written after the value; store() passes the length along with the buffer.
            if (scratch_)
                scratch_[copied] = static_cast<char>(c);
            ++copied;
            ++pos_;
        }
        if (t_[pos_] != '"') {
            std::printf("error: content string tail is [%c]!\n", t_[pos_]);
            return false;
        }
        *end = pos_++;
        *len = copied;
        skipSeparators();
        return true;
    }

    // Fills one slot but leaves num_fields alone, which ParsePacket sets once the whole text has
    // been read. When the pool runs out, the parse fails and the caller clears the record, so a
    // name already copied is dropped with the pool.
    bool store(int nameStart, int nameLen, int valueStart, int valueEnd, int valueLen)
    {
        char* name = storeCopy(r_, reinterpret_cast<const char*>(t_) + nameStart, nameLen);
        if (!name) {
            std::printf("warn: m2_mem_malloc()->para return NULL!\n");
            return false;
        }
        char* content = storeCopy(r_, scratch_, valueLen);
        if (!content) {
            std::printf("warn: m2_mem_malloc()->content return NULL!\n");
            return false;
        }
        int i = count_;
        r_->para[i] = name;
        r_->para_len[i] = nameLen;
        r_->para_start_pos[i] = nameStart;
        r_->para_end_pos[i] = nameStart + nameLen;
        r_->content[i] = content;
        r_->content_len[i] = valueLen;
        r_->content_start_pos[i] = valueStart;
        r_->content_end_pos[i] = valueEnd;
        return true;
    }

    const unsigned char* t_;
    int length_;
    orb_proto* r_;
    const ParseWords& words_;
    char* scratch_;
    int pos_ = 0;
    int count_ = 0;
    int cmdStart_ = 0;
    int cmdLen_ = 0;
};

// The length counts the ending NUL. That last byte is what stops the parser's scans, so both
// ParsePacket and CheckPacket test it first.
bool acceptableText(const char* text, int length)
{
    if (!text || length < 1 || length > ORB_PROTO_MAX_PACKET)
        return false;
    if (text[length - 1] != '\0') {
        std::printf("warn: packet tail error[%c]!\n", text[length - 1]);
        return false;
    }
    return true;
}

bool hasPacket(const orb_proto* r)
{
    return r->cmd_len > 0 && r->packet_len > 0;
}

// Empties the text only; the command and the fields stay as they are.
void emptyText(orb_proto* r)
{
    r->packet[0] = '\0';
    r->packet_len = 0;
}

// Gives pointers into the record's pool, not copies. They hold until that field is modified or
// deleted, the record is packed or parsed anew, or it is freed. Null outputs are skipped.
void giveSlot(const orb_proto* r, int i, const char** name, int* name_length, const char** value,
              int* value_length)
{
    if (name)
        *name = r->para[i];
    if (name_length)
        *name_length = r->para_len[i];
    if (value)
        *value = r->content[i];
    if (value_length)
        *value_length = r->content_len[i];
}

void copySlot(const orb_proto* r, int i, char* name_buf, int name_n, char* value_buf, int value_n)
{
    if (name_buf)
        m2_strncpy(name_buf, r->para[i], name_n);
    if (value_buf)
        m2_strncpy(value_buf, r->content[i], value_n);
}

} // namespace

orb_proto* orb_proto_new()
{
    auto r = static_cast<orb_proto*>(_m2_malloc(sizeof(orb_proto)));
    if (!r)
        return nullptr;
    // Zeroed before the first buffer is requested, so that orb_proto_free sees a null pool and no
    // stray pointers if one of the allocations fails.
    std::memset(r, 0, sizeof *r);
    r->packet = static_cast<char*>(_m2_malloc(kBufferSize));
    r->cmd = static_cast<char*>(_m2_malloc(kCmdSize));
    r->store = static_cast<unsigned char*>(_m2_malloc(kStoreSize));
    r->scratch = static_cast<char*>(_m2_malloc(kBufferSize));
    if (!r->packet || !r->cmd || !r->store || !r->scratch) {
        orb_proto_free(r);
        return nullptr;
    }
    // Creates the pool for the first time; until then no field can be copied in.
    clearRecord(r);
    return r;
}

void orb_proto_free(orb_proto* record)
{
    if (!record)
        return;
    // The pool works inside store, so it has to be destroyed before that memory is released.
    if (record->pool)
        m2_mem_destroy(record->pool);
    _m2_free(record->store);
    _m2_free(record->packet);
    _m2_free(record->cmd);
    _m2_free(record->scratch);
    _m2_free(record);
}

// Applies to everything packed afterwards in the whole process. Text already packed keeps its
// separators, and an unknown mode changes nothing.
void orbx_proto_SetSpace(int mode)
{
    const char* space = nullptr;
    switch (mode) {
    case 0:
        space = "\n";
        break;
    case 1:
        space = "\r\n";
        break;
    case 2:
        space = ";";
        break;
    case 4:
        space = " ";
        break;
    case 8:
        space = "&";
        break;
    default:
        return;
    }
    g_space_len = static_cast<int>(std::strlen(space));
    std::memcpy(g_space, space, static_cast<size_t>(g_space_len) + 1);
}

// Begins a new packet and drops the old one with its fields. The checks come first, so a refused
// command leaves the record as it was.
int orb_proto_PackCmd(orb_proto* r, const char* command)
{
    if (!r || !command)
        return 0;
    int len = commandLength(command);
    if (len < 0)
        return 0;
    if (len + g_space_len + 1 > ORB_PROTO_MAX_PACKET) {
        std::printf("warn: packet too big(cmd=%s)!\n", command);
        return 0;
    }
    clearRecord(r);
    std::memcpy(r->packet, command, static_cast<size_t>(len));
    std::memcpy(r->packet + len, g_space, static_cast<size_t>(g_space_len));
    r->packet[len + g_space_len] = '\0';
    // The length counts the ending NUL: login with the two-byte default separator gives 5 + 2 + 1
    // = 8.
    r->packet_len = len + g_space_len + 1;
    std::memcpy(r->cmd, command, static_cast<size_t>(len) + 1);
    r->cmd_len = len;
    r->cmd_end_pos = len;
    return 1;
}

// Appends one item to a packet that PackCmd or ParsePacket has started; packet_len 0 means there
// is none.
int orb_proto_PackPara(orb_proto* r, const char* name, const char* value)
{
    if (!r || !name || !value || r->packet_len == 0)
        return 0;
    if (r->num_fields >= ORB_PROTO_MAX_PARA) {
        std::printf("warn: number of parameters is already too many(%d)!\n", r->num_fields);
        return 0;
    }
    int end = r->packet_len - 1;
    if (r->packet_len > ORB_PROTO_MAX_PACKET || r->packet[end] != '\0') {
        std::printf("error: find packet tail fail!\n");
        return 0;
    }
    // Steps back over extra NULs so that the new item follows the last text byte; text placed
    // behind a NUL would be cut off when read as a string.
    while (end > 0 && r->packet[end - 1] == '\0')
        --end;
    if (end == 0) {
        std::printf("error: find packet tail fail!\n");
        return 0;
    }
    int nameLen = checkWord(name, "parameter");
    if (nameLen < 0) {
        std::printf("error: packing parameter string error!\n");
        return 0;
    }
    // Packing never replaces a field: an existing name is refused and has to go through
    // ModifyPara.
    if (findPara(r, name) >= 0) {
        std::printf("info: para(%s) is exist!\n", name);
        return 0;
    }
    int valueLen = 0;
    int escLen = escapedLength(value, &valueLen);
    if (escLen < 0)
        return 0;
    // The 3 stands for the equals sign and two quotes. After login and a two-byte separator end is
    // 7; adding id with the value a"b gives 7 + 2 + 3 + 4 + 2 = 18 for the final NUL. The value
    // then runs from 11 up to its closing quote at 15, and packet_len becomes 19.
    int nul = end + nameLen + 3 + escLen + g_space_len;
    if (nul + 1 > ORB_PROTO_MAX_PACKET) {
        std::printf("warn: packet too big(content=%s)!\n", name);
        return 0;
    }
    // Both copies are made before the text is touched, so running out of pool memory leaves the
    // packet unchanged.
    char* nameCopy = storeCopy(r, name, nameLen);
    if (!nameCopy) {
        std::printf("warn: m2_mem_malloc()->para return NULL!\n");
        return 0;
    }
    char* valueCopy = storeCopy(r, value, valueLen);
    if (!valueCopy) {
        m2_mem_free(r->pool, nameCopy);
        std::printf("warn: m2_mem_malloc()->content return NULL!\n");
        return 0;
    }
    char* out = r->packet + end;
    std::memcpy(out, name, static_cast<size_t>(nameLen));
    out += nameLen;
    *out++ = '=';
    *out++ = '"';
    writeEscaped(out, value, valueLen);
    // writeEscaped advances only its own copy of the pointer, so the step over the escaped bytes
    // is made here.
    out += escLen;
    *out++ = '"';
    std::memcpy(out, g_space, static_cast<size_t>(g_space_len));
    r->packet[nul] = '\0';
    int i = r->num_fields;
    r->para[i] = nameCopy;
    r->para_len[i] = nameLen;
    r->para_start_pos[i] = end;
    r->para_end_pos[i] = end + nameLen;
    r->content[i] = valueCopy;
    r->content_len[i] = valueLen;
    r->content_start_pos[i] = end + nameLen + 2;
    r->content_end_pos[i] = end + nameLen + 2 + escLen;
    r->packet_len = nul + 1;
    ++r->num_fields;
    return 1;
}

// Replaces the command inside the text and moves every field with it, since all of them lie behind
// the command. Changing login to go gives diff -3, and each offset drops by 3.
int orb_proto_ModifyCmd(orb_proto* r, const char* command)
{
    if (!r || !command)
        return 0;
    int len = commandLength(command);
    if (len < 0)
        return 0;
    if (r->packet_len < 1 || r->packet_len > ORB_PROTO_MAX_PACKET || r->cmd_len < 1 ||
        r->cmd_len > ORB_PROTO_MAX_WORD || r->cmd_start_pos < 0 || r->cmd_start_pos > ORB_PROTO_MAX_PACKET ||
        r->cmd_end_pos > ORB_PROTO_MAX_PACKET || r->cmd_end_pos <= r->cmd_start_pos)
        return 0;
    int diff = len - r->cmd_len;
    if (r->packet_len + diff > ORB_PROTO_MAX_PACKET) {
        std::printf("warn: packet too big(cmd=%s)!\n", command);
        return 0;
    }
    // The offsets, lengths and cmd are updated only after the replacement succeeded, so a failure
    // here leaves them as they were.
    if (!m2_strreplace(r->cmd_start_pos, r->packet, kBufferSize, r->cmd_len, command, len))
        return 0;
    r->packet_len += diff;
    r->packet[r->packet_len - 1] = '\0';
    r->cmd_len = len;
    r->cmd_end_pos += diff;
    for (int i = 0; i < r->num_fields; ++i)
        shiftSlot(r, i, diff);
    std::memcpy(r->cmd, command, static_cast<size_t>(len) + 1);
    return 1;
}

int orb_proto_ModifyPara(orb_proto* r, const char* name, const char* value)
{
    if (!r || !name || !value)
        return 0;
    int i = findPara(r, name);
    if (i < 0) {
        std::printf("info: para(%s) is not exist!\n", name);
        return 0;
    }
    int valueLen = 0;
    int escLen = escapedLength(value, &valueLen);
    if (escLen < 0)
        return 0;
    // The size is taken from the offsets and not from content_len, because the text holds quotes
    // doubled. An old value a"b takes 4 bytes there, so a new value of 5 bytes without quotes
    // gives diff 1.
    int oldEsc = r->content_end_pos[i] - r->content_start_pos[i];
    int diff = escLen - oldEsc;
    if (r->packet_len + diff > ORB_PROTO_MAX_PACKET) {
        std::printf("warn: packet too big(content=%s)!\n", name);
        return 0;
    }
    if (!slotInText(r, i)) {
        std::printf("error: find packet tail fail!\n");
        return 0;
    }
    // Copied before anything is changed, so a failure leaves the field intact. The old content is
    // freed last, which allows value to point at that very content.
    char* copy = storeCopy(r, value, valueLen);
    if (!copy) {
        std::printf("warn: m2_mem_malloc()->modify return NULL!\n");
        return 0;
    }
    char* at = r->packet + r->content_start_pos[i];
    // Moves the closing quote and everything behind it, the final NUL included. This must come
    // before the new value is written, or a longer value would overwrite the tail.
    std::memmove(at + escLen, at + oldEsc, static_cast<size_t>(r->packet_len - r->content_end_pos[i]));
    writeEscaped(at, value, valueLen);
    // The value still starts at the same place, so this slot changes only its end; the slots
    // behind it move as a whole.
    r->content_end_pos[i] += diff;
    for (int j = i + 1; j < r->num_fields; ++j)
        shiftSlot(r, j, diff);
    r->packet_len += diff;
    r->packet[r->packet_len - 1] = '\0';
    m2_mem_free(r->pool, r->content[i]);
    r->content[i] = copy;
    r->content_len[i] = valueLen;
    return 1;
}

int orb_proto_DeletePara(orb_proto* r, const char* name)
{
    if (!r || !name)
        return 0;
    int i = findPara(r, name);
    if (i < 0) {
        std::printf("info: deleted para(%s) is not exist!\n", name);
        return 0;
    }
    if (!slotInText(r, i)) {
        std::printf("error: find packet tail fail!\n");
        return 0;
    }
    int start = r->para_start_pos[i];
    int stop = r->content_end_pos[i] + 1;
    // The separators after the item go with it, while those in front stay to divide its
    // neighbours. The final NUL is never passed.
    while (stop < r->packet_len - 1 && isSeparator(static_cast<unsigned char>(r->packet[stop])))
        ++stop;
    // In a packet of go and a="1", with two-byte separators, a starts at 4, its closing quote is
    // at 8 and stop ends at 11. That removes 7 bytes, and a following item moves from 11 to 4.
    int removed = stop - start;
    std::memmove(r->packet + start, r->packet + stop, static_cast<size_t>(r->packet_len - stop));
    r->packet_len -= removed;
    r->packet[r->packet_len - 1] = '\0';
    m2_mem_free(r->pool, r->para[i]);
    m2_mem_free(r->pool, r->content[i]);
    // Goes upwards so that each slot is read before it is overwritten. The first move also
    // replaces the two pointers just freed.
    for (int j = i + 1; j < r->num_fields; ++j) {
        moveSlot(r, j - 1, j);
        shiftSlot(r, j - 1, -removed);
    }
    --r->num_fields;
    // The last slot still holds pointers that were freed or now belong to the slot before it.
    r->para[r->num_fields] = nullptr;
    r->content[r->num_fields] = nullptr;
    return 1;
}

// Stores binary data as base64 text in one field with a fixed name, so a packet can carry it once;
// PackPara refuses a second one as a duplicate.
int orbx_proto_PackCustomData(orb_proto* r, const void* data, int length)
{
    if (!r || !data || length < 1)
        return 0;
    // Computed in 64 bits, since 4 * length could overflow an int.
    long long estimate = 4LL * length / 3;
    if (estimate + estimate % 4 > ORB_PROTO_MAX_CONTENT) {
        std::printf("error: content string too long[%lld]!\n", estimate);
        return 0;
    }
    if (m2_base64_encode(r->scratch, data, length) < 0)
        return 0;
    // PackPara does not use scratch itself, so the encoded text can be passed straight from there.
    return orb_proto_PackPara(r, kCustomName, r->scratch);
}

// Text refused by the first check leaves the record alone; once parsing has begun, a failure
// leaves it empty and the former packet is lost.
int orb_proto_ParsePacket(orb_proto* r, const char* text, int length)
{
    if (!r || !acceptableText(text, length))
        return 0;
    // The text may be the record's own packet, so it stays untouched until the parse succeeded.
    r->packet_len = 0;
    r->cmd_len = 0;
    r->num_fields = 0;
    r->current_pos = 0;
    renewStore(r);
    Parser parser(text, length, r, kParseWords, r->scratch);
    if (!parser.run()) {
        clearRecord(r);
        return 0;
    }
    // The command is taken from text before packet is overwritten, because both may be the same
    // memory.
    std::memcpy(r->cmd, text + parser.cmdStart(), static_cast<size_t>(parser.cmdLen()));
    r->cmd[parser.cmdLen()] = '\0';
    r->cmd_len = parser.cmdLen();
    r->cmd_start_pos = parser.cmdStart();
    r->cmd_end_pos = parser.cmdStart() + parser.cmdLen();
    // Only the part up to the first NUL is kept. The last byte is a NUL, so copied is at most
    // length - 1 and packet_len never exceeds length.
    int copied = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
    // memmove, because text may overlap the record's packet. The copy starts at text[0], leading
    // separators included, so the parser's offsets hold for packet too.
    std::memmove(r->packet, text, static_cast<size_t>(copied));
    r->packet[copied] = '\0';
    r->packet_len = copied + 1;
    r->num_fields = parser.count();
    r->current_pos = 0;
    return 1;
}

int orb_proto_CheckPacket(const char* text, int length)
{
    if (!acceptableText(text, length))
        return 0;
    // Runs the rules of ParsePacket without a record or scratch, so values are measured but not
    // kept.
    Parser parser(text, length, nullptr, kCheckWords, nullptr);
    return parser.run() ? 1 : 0;
}

// Without a packet it returns 0 but still gives an empty text and length 0; the outputs are left
// untouched only when the record is null. The length counts the ending NUL.
int orb_proto_GetPacket(orb_proto* r, const char** text, int* length)
{
    if (!r)
        return 0;
    int ok = hasPacket(r) ? 1 : 0;
    if (!ok)
        emptyText(r);
    if (text)
        *text = r->packet;
    if (length)
        *length = r->packet_len;
    return ok;
}

// Null comes back only for a null record; a record without a packet gives an empty string.
const char* orbx_proto_GetPacket(orb_proto* r)
{
    const char* text = nullptr;
    orb_proto_GetPacket(r, &text, nullptr);
    return text;
}

int orbx_proto_GetPacketLen(orb_proto* r)
{
    int length = 0;
    orb_proto_GetPacket(r, nullptr, &length);
    return length;
}

// The command stays the record's own, and its length leaves out the NUL, unlike the packet length.
int orbx_proto_GetCmd(orb_proto* r, const char** command, int* length)
{
    if (!r || r->cmd_len < 1 || r->packet_len < 1)
        return 0;
    if (command)
        *command = r->cmd;
    if (length)
        *length = r->cmd_len;
    return 1;
}

int orb_proto_GetCmd(orb_proto* r, char* buf, int n)
{
    const char* command = nullptr;
    if (!orbx_proto_GetCmd(r, &command, nullptr))
        return 0;
    // A null buffer turns the call into a test for whether a command is there.
    if (buf)
        m2_strncpy(buf, command, n);
    return 1;
}

// Gives the stored copy, so doubled quotes are already single in it.
int orbx_proto_GetPara(orb_proto* r, const char* name, const char** value, int* length)
{
    if (!r || !name)
        return 0;
    int i = findPara(r, name);
    if (i < 0) {
        std::printf("info: get para(%s) is not exist!\n", name);
        return 0;
    }
    giveSlot(r, i, nullptr, nullptr, value, length);
    return 1;
}

int orb_proto_GetPara(orb_proto* r, const char* name, char* buf, int n)
{
    const char* value = nullptr;
    if (!orbx_proto_GetPara(r, name, &value, nullptr))
        return 0;
    if (buf)
        m2_strncpy(buf, value, n);
    return 1;
}

int orbx_proto_GetCustomData(orb_proto* r, void* buf, int size)
{
    if (!r || !buf || size < 1)
        return 0;
    const char* text = nullptr;
    if (!orbx_proto_GetPara(r, kCustomName, &text, nullptr))
        return 0;
    // Decoded into scratch first because buf may be too small. The smaller of both sizes is then
    // copied: 10 decoded bytes with size 4 give the first 4, and the result is still 1.
    int decoded = m2_base64_decode(r->scratch, text, kBufferSize);
    if (decoded < 1)
        return 0;
    std::memcpy(buf, r->scratch, static_cast<size_t>(decoded < size ? decoded : size));
    return 1;
}

// GetNext then starts with the first field again, so a full walk needs no GetFirst.
void orb_proto_rewind(orb_proto* r)
{
    if (r)
        r->current_pos = 0;
}

int orbx_proto_GetFirst(orb_proto* r, const char** name, int* name_length, const char** value,
                        int* value_length)
{
    if (!r || r->num_fields < 1)
        return 0;
    giveSlot(r, 0, name, name_length, value, value_length);
    // Leaves the cursor on the second field, so GetNext carries on from there.
    r->current_pos = 1;
    return 1;
}

int orbx_proto_GetNext(orb_proto* r, const char** name, int* name_length, const char** value,
                       int* value_length)
{
    if (!r || r->current_pos < 0 || r->current_pos >= r->num_fields)
        return 0;
    // The cursor moves only when a field is given, so calls past the end keep returning 0 until
    // the cursor is set back.
    giveSlot(r, r->current_pos++, name, name_length, value, value_length);
    return 1;
}

int orb_proto_GetFirst(orb_proto* r, char* name_buf, int name_n, char* value_buf, int value_n)
{
    // Called with null outputs just for its check and the cursor step; the texts are copied from
    // the slot afterwards.
    if (!orbx_proto_GetFirst(r, nullptr, nullptr, nullptr, nullptr))
        return 0;
    copySlot(r, 0, name_buf, name_n, value_buf, value_n);
    return 1;
}

int orb_proto_GetNext(orb_proto* r, char* name_buf, int name_n, char* value_buf, int value_n)
{
    if (!orbx_proto_GetNext(r, nullptr, nullptr, nullptr, nullptr))
        return 0;
    // The cursor is already one past the field just passed, hence the - 1.
    copySlot(r, r->current_pos - 1, name_buf, name_n, value_buf, value_n);
    return 1;
}

int orb_proto_NumPara(orb_proto* r)
{
    return r ? r->num_fields : 0;
}

// Returns an independent record whose strings lie in its own pool, so either one may be changed or
// freed without touching the other.
orb_proto* orb_proto_clone(orb_proto* src)
{
    if (!src)
        return nullptr;
    orb_proto* r = orb_proto_new();
    if (!r)
        return nullptr;
    // A source without a usable packet gives a new empty record; null is kept for a null source
    // and failed allocations.
    if (!hasPacket(src) || src->cmd_len > ORB_PROTO_MAX_WORD || src->packet_len > ORB_PROTO_MAX_PACKET)
        return r;
    std::memcpy(r->packet, src->packet, static_cast<size_t>(src->packet_len));
    r->packet_len = src->packet_len;
    std::memcpy(r->cmd, src->cmd, static_cast<size_t>(src->cmd_len) + 1);
    r->cmd_len = src->cmd_len;
    r->cmd_start_pos = src->cmd_start_pos;
    r->cmd_end_pos = src->cmd_end_pos;
    for (int i = 0; i < src->num_fields; ++i) {
        r->para_len[i] = src->para_len[i];
        r->para_start_pos[i] = src->para_start_pos[i];
        r->para_end_pos[i] = src->para_end_pos[i];
        r->content_len[i] = src->content_len[i];
        r->content_start_pos[i] = src->content_start_pos[i];
        r->content_end_pos[i] = src->content_end_pos[i];
        r->para[i] = storeCopy(r, src->para[i], src->para_len[i]);
        r->content[i] = storeCopy(r, src->content[i], src->content_len[i]);
        if (!r->para[i] || !r->content[i]) {
            // Freeing the clone releases its store, and with it the fields copied so far.
            orb_proto_free(r);
            return nullptr;
        }
    }
    r->num_fields = src->num_fields;
    // A walk in progress continues at the same field in the clone.
    r->current_pos = src->current_pos;
    return r;
}

void orb_proto_print(orb_proto* r)
{
    if (!r)
        return;
    // A record whose length is out of range is emptied before printing, so this call can change
    // it.
    if (r->packet_len < 1 || r->packet_len > ORB_PROTO_MAX_PACKET)
        clearRecord(r);
    std::printf("packet:\n%s\n", r->packet);
    std::printf("strlen(packet):%d\n", static_cast<int>(std::strlen(r->packet)));
    std::printf("packet_len:%d\n", r->packet_len);
    std::printf("cmd:%s\n", r->cmd);
    std::printf("cmd_len:%d\n", r->cmd_len);
    std::printf("cmd_start_pos:%d\n", r->cmd_start_pos);
    std::printf("cmd_end_pos:%d\n", r->cmd_end_pos);
    std::printf("num_fields:%d\n", r->num_fields);
    std::printf("current_pos:%d\n\n", r->current_pos);
    for (int i = 0; i < r->num_fields; ++i) {
        std::printf("para[%d]:%s\n", i, r->para[i]);
        std::printf("para_len[%d]:%d\n", i, r->para_len[i]);
        std::printf("para_start_pos[%d]:%d\n", i, r->para_start_pos[i]);
        std::printf("para_start_pos[%c]\n", r->packet[r->para_start_pos[i]]);
        std::printf("para_end_pos[%d]:%d\n", i, r->para_end_pos[i]);
        // para_end_pos is one past the name, so - 1 shows its last letter; content_end_pos is the
        // closing quote itself and is printed as it stands.
        std::printf("para_end_pos[%c]\n\n", r->packet[r->para_end_pos[i] - 1]);
        std::printf("content[%d]:%s\n", i, r->content[i]);
        std::printf("content_len[%d]:%d\n", i, r->content_len[i]);
        std::printf("content_start_pos[%d]:%d\n", i, r->content_start_pos[i]);
        std::printf("content_start_pos[%c]\n", r->packet[r->content_start_pos[i]]);
        std::printf("content_end_pos[%d]:%d\n", i, r->content_end_pos[i]);
        std::printf("content_end_pos[%c]\n\n", r->packet[r->content_end_pos[i]]);
    }
}
