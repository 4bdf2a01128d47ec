/*
 * Holds one HTTP head (start line and fields) and a URL-encoded form as heap strings in linked
 * lists, and converts both to and from text. Setters copy what they are given, and the parsers
 * build a new table or return null after printing the reason. A running form_length follows
 * changes to the form, so that Content-Length is known without building the form text; code that
 * adds, replaces or removes a form entry must keep it in step. Fields and forms each have a cursor
 * for walking them, to be rewound before a new walk.
 */
#include "orb_http_table.h"

#include "m2_alloc.h"
#include "m2_strbuf.h"
#include "m2_string.h"
#include "m2_url.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Field = orb_http_field;
using Form = orb_http_form;

constexpr size_t kHeadStart = 5120;

// Copies before freeing, so text may point into the old string, and running out of memory keeps
// the old value. A null text changes nothing, which cloning relies on for absent parts; removing a
// part is the job of dropText.
void replaceText(char** slot, const char* text)
{
    if (!text)
        return;
    char* copy = m2_strdup(text);
    if (!copy)
        return;
    _m2_free(*slot);
    *slot = copy;
}

void dropText(char** slot)
{
    _m2_free(*slot);
    *slot = nullptr;
}

void freeField(void* data, void*)
{
    auto f = static_cast<Field*>(data);
    _m2_free(f->name);
    _m2_free(f->value);
    _m2_free(f);
}

void freeForm(void* data, void*)
{
    auto f = static_cast<Form*>(data);
    _m2_free(f->name);
    _m2_free(f->escaped);
    _m2_free(f->raw);
    _m2_free(f);
}

// Ignores case and stops at the first match. A parsed head may hold a name twice, and then get,
// set and unset reach the first one.
m2_list* findField(orb_http_table* t, const char* name)
{
    for (m2_list* n = t->fields; n; n = n->next) {
        if (m2_stricmp(static_cast<Field*>(n->data)->name, name) == 0)
            return n;
    }
    return nullptr;
}

// Form names are compared with case, so "Id" and "id" are two entries.
m2_list* findForm(orb_http_table* t, const char* name)
{
    for (m2_list* n = t->forms; n; n = n->next) {
        if (std::strcmp(static_cast<Form*>(n->data)->name, name) == 0)
            return n;
    }
    return nullptr;
}

// Appends a field whatever fields it already holds; false when memory runs out.
bool appendField(orb_http_table* t, const char* name, size_t name_len, const char* value, size_t value_len)
{
    auto f = static_cast<Field*>(_m2_malloc(sizeof(Field)));
    if (!f)
        return false;
    f->name = m2_strndup(name, static_cast<int>(name_len));
    f->value = m2_strndup(value, static_cast<int>(value_len));
    m2_list* grown = f->name && f->value ? m2_list_append(t->fields, f) : nullptr;
    if (!grown) {
        freeField(f, nullptr);
        return false;
    }
    // Appending to an empty list creates its head, so the returned pointer has to be stored.
    t->fields = grown;
    return true;
}

// Takes over the three strings whatever the outcome: on failure they are freed here, so callers
// must not free them again.
bool appendForm(orb_http_table* t, char* name, char* escaped, char* raw)
{
    auto f = static_cast<Form*>(_m2_malloc(sizeof(Form)));
    m2_list* grown = nullptr;
    if (f) {
        *f = Form{name, escaped, raw};
        grown = m2_list_append(t->forms, f);
    }
    if (!grown) {
        if (f)
            freeForm(f, nullptr);
        else {
            _m2_free(name);
            _m2_free(escaped);
            _m2_free(raw);
        }
        return false;
    }
    t->forms = grown;
    return true;
}

// The 2 stands for '=' and '&'. Name "id" with escaped value "42" counts 2 + 2 + 2 = 6, the length
// of "id=42&".
int32_t itemLength(const Form* f)
{
    return static_cast<int32_t>(std::strlen(f->name) + std::strlen(f->escaped) + 2);
}

// A method makes this a request line, even if a status is set too; otherwise it is a status line.
// A missing version is also stored in the table, and the literal below covers the case where that
// copy fails.
void writeStartLine(orb_http_table* t, m2_strbuf* b)
{
    if (!t->version)
        replaceText(&t->version, "HTTP/1.1");
    const char* version = t->version ? t->version : "HTTP/1.1";
    if (t->method) {
        m2_strbuf_puts(b, t->method);
        m2_strbuf_putc(b, ' ');
        if (t->request) {
            m2_strbuf_puts(b, t->request);
            m2_strbuf_putc(b, ' ');
        }
        m2_strbuf_puts(b, version);
    } else {
        m2_strbuf_puts(b, version);
        m2_strbuf_putc(b, ' ');
        m2_strbuf_puts(b, t->status ? t->status : "200 OK");
    }
    m2_strbuf_puts(b, "\r\n");
}

// The head parser: a cursor over the text, every refusal printed with the whole text.
class HeadParser {
public:
    explicit HeadParser(const char* text) : m_text(text), m_p(text) {}

    orb_http_table* run()
    {
        orb_http_table* t = orb_http_table_make();
        if (!t)
            return nullptr;
        // The steps below return null for success or an error text, and a half-filled table is
        // freed rather than handed out.
        const char* error = parse(t);
        if (!error)
            return t;
        // The error texts carry the closing quote of the word they start with, as in "status'
        // error", because the opening one is in this format.
        std::printf("error: parse '%s\n%s\n", error, m_text);
        std::fflush(stdout);
        orb_http_table_free(t);
        return nullptr;
    }

private:
    static bool isBlank(char c) { return c == ' '; }
    static bool isLineBreak(char c) { return c == '\r' || c == '\n'; }
    static bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isStatusChar(char c)
    {
        // strchr also matches the terminating zero, so a caller must test for the end of the text
        // before asking about a character.
        return isLetter(c) || isDigit(c) || c == ' ' || std::strchr("._-/%=&", c) != nullptr;
    }
    static bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '-'; }

    void skipBlanks()
    {
        while (isBlank(*m_p))
            ++m_p;
    }

    bool version(orb_http_table* t)
    {
        if (std::strncmp(m_p, "HTTP/1.0", 8) != 0 && std::strncmp(m_p, "HTTP/1.1", 8) != 0)
            return false;
        char after = m_p[8];
        // Reading the ninth character is within the text because eight have just matched; at worst
        // it is the terminator, which is refused here. The check also turns down something like
        // "HTTP/1.10".
        if (!isLineBreak(after) && !isBlank(after))
            return false;
        t->version = m2_strndup(m_p, 8);
        m_p += 8;
        return t->version != nullptr;
    }

    const char* parse(orb_http_table* t)
    {
        skipBlanks();
        while (isLineBreak(*m_p))
            ++m_p;
        // Text that doesn't start as an answer is a request if it opens with letters followed by a
        // blank. Otherwise the method stays null and statusLine reports the refusal.
        if (std::strncmp(m_p, "HTTP/1.", 7) != 0) {
            const char* word = m_p;
            while (isLetter(*word))
                ++word;
            if (word > m_p && isBlank(*word)) {
                t->method = m2_strndup(m_p, static_cast<int>(word - m_p));
                m_p = word;
            }
        }
        const char* error = t->method ? requestLine(t) : statusLine(t);
        return error ? error : fields(t);
    }

    const char* requestLine(orb_http_table* t)
    {
        skipBlanks();
        const char* end = m_p;
        while (*end && !isBlank(*end) && !isLineBreak(*end))
            ++end;
        // A blank must follow the target, so "GET /a" with nothing behind it is refused. For "GET
        // /a HTTP/1.1" the request becomes "/a" and the cursor moves on to the version.
        if (end == m_p || !isBlank(*end))
            return "request' error in orb_http_table_ParseHeaderStr()!";
        t->request = m2_strndup(m_p, static_cast<int>(end - m_p));
        m_p = end;
        skipBlanks();
        if (!version(t))
            return "version' error in orb_http_table_ParseHeaderStr() 1!";
        return nullptr;
    }

    const char* statusLine(orb_http_table* t)
    {
        if (!version(t))
            return "version' error in orb_http_table_ParseHeaderStr() 2!";
        skipBlanks();
        const char* end = m_p;
        while (*end && isStatusChar(*end))
            ++end;
        // The status must be non-empty and run up to a line break, so a character outside
        // isStatusChar refuses the whole head.
        if (end == m_p || !isLineBreak(*end))
            return "status' error in orb_http_table_ParseHeaderStr()!";
        char* status = m2_strndup(m_p, static_cast<int>(end - m_p));
        // Goes through the setter so that the numeric value is filled in together with the text.
        orb_http_table_SetStatus(t, status);
        _m2_free(status);
        m_p = end;
        return nullptr;
    }

    const char* fields(orb_http_table* t)
    {
        skipBlanks();
        for (;;) {
            // Each round starts on the line break that ended the previous line, so the start line
            // and the last field need one too.
            if (!isLineBreak(*m_p))
                return "newline' error in orb_http_table_ParseHeaderStr()!";
            // Takes a whole run of breaks at once, the empty line included. Parsing therefore ends
            // at the end of the text and not at the empty line, and the text must hold the head
            // without a body.
            while (isLineBreak(*m_p))
                ++m_p;
            if (!*m_p)
                return nullptr;
            const char* name = m_p;
            while (isNameChar(*m_p))
                ++m_p;
            const char* nameEnd = m_p;
            if (nameEnd == name || (*m_p != ':' && !isBlank(*m_p)))
                return "field' error in orb_http_table_ParseHeaderStr()!";
            skipBlanks();
            if (*m_p != ':')
                return ":' error in orb_http_table_ParseHeaderStr()!";
            ++m_p;
            skipBlanks();
            // The value runs to the line break, so colons inside it, as in "Host: a:80", and
            // blanks at its end are kept. An empty value is refused.
            const char* value = m_p;
            while (*m_p && !isLineBreak(*m_p))
                ++m_p;
            if (m_p == value || !isLineBreak(*m_p))
                return "content' error in orb_http_table_ParseHeaderStr()!";
            // Appends without looking for the name, so repeated fields stay separate and in their
            // order.
            if (!appendField(t, name, static_cast<size_t>(nameEnd - name), value, static_cast<size_t>(m_p - value)))
                return "field' error in orb_http_table_ParseHeaderStr()!";
        }
    }

    const char* m_text;
    const char* m_p;
};

bool isFormNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

} // namespace

orb_http_table* orb_http_table_make()
{
    auto t = static_cast<orb_http_table*>(_m2_malloc(sizeof(orb_http_table)));
    if (!t)
        return nullptr;
    std::memset(t, 0, sizeof *t);
    // -1 marks a table that was given no status since it was made or cleaned.
    t->status_value = -1;
    return t;
}

// Leaves the table itself usable: zeroing it empties the lists and puts the cursors and
// form_length back in line with them.
void orb_http_table_clean(orb_http_table* table)
{
    if (!table)
        return;
    _m2_free(table->method);
    _m2_free(table->version);
    _m2_free(table->status);
    _m2_free(table->request);
    m2_list_free_all(table->fields, freeField, nullptr);
    m2_list_free_all(table->forms, freeForm, nullptr);
    std::memset(table, 0, sizeof *table);
    table->status_value = -1;
}

void orb_http_table_free(orb_http_table* table)
{
    if (!table)
        return;
    orb_http_table_clean(table);
    _m2_free(table);
}

// Built with copying helpers, so the two tables share no strings and either can be freed first.
// The cursors of the copy start at 0.
orb_http_table* orb_http_table_clone(orb_http_table* table)
{
    if (!table)
        return nullptr;
    orb_http_table* copy = orb_http_table_make();
    if (!copy)
        return nullptr;
    orb_http_table_SetMethod(copy, table->method);
    replaceText(&copy->status, table->status);
    copy->status_value = table->status_value;
    orb_http_table_SetRequest(copy, table->request);
    for (m2_list* n = table->fields; n; n = n->next)
        orb_http_table_SetField(copy, static_cast<Field*>(n->data)->name, static_cast<Field*>(n->data)->value);
    // Passes the raw value because the setter escapes it again; the escaped one would end up
    // escaped twice. The setter also builds up form_length.
    for (m2_list* n = table->forms; n; n = n->next)
        orb_http_table_SetForm(copy, static_cast<Form*>(n->data)->name, static_cast<Form*>(n->data)->raw);
    return copy;
}

// The pointer belongs to the table and is good until the method is replaced or unset, or the table
// is cleaned or freed.
const char* orb_http_table_GetMethod(orb_http_table* table) { return table ? table->method : nullptr; }
void orb_http_table_SetMethod(orb_http_table* table, const char* method)
{
    if (table)
        replaceText(&table->method, method);
}
void orb_http_table_UnsetMethod(orb_http_table* table)
{
    if (table)
        dropText(&table->method);
}

const char* orb_http_table_GetRequest(orb_http_table* table) { return table ? table->request : nullptr; }
void orb_http_table_SetRequest(orb_http_table* table, const char* request)
{
    if (table)
        replaceText(&table->request, request);
}
void orb_http_table_UnsetRequest(orb_http_table* table)
{
    if (table)
        dropText(&table->request);
}

const char* orb_http_table_GetStatus(orb_http_table* table) { return table ? table->status : nullptr; }

void orb_http_table_SetStatus(orb_http_table* table, const char* status)
{
    if (!table || !status)
        return;
    replaceText(&table->status, status);
    long long value = 0;
    // Reads the leading digits: "404 Not Found" goes 4, 40, 404 and stops at the blank, while text
    // without them gives 0. Stopping once the value reaches 100000000 keeps it to 999999999 at
    // most, which fits in 32 bits.
    for (const char* p = status; *p >= '0' && *p <= '9' && value < 100000000; ++p)
        value = value * 10 + (*p - '0');
    table->status_value = static_cast<int32_t>(value);
}

int orb_http_table_GetStatusValue(orb_http_table* table) { return table ? table->status_value : -1; }

void orb_http_table_UnsetStatus(orb_http_table* table)
{
    if (!table)
        return;
    dropText(&table->status);
    table->status_value = 0;
}

void orb_http_table_SetField(orb_http_table* table, const char* name, const char* value)
{
    if (!table || !name || !value)
        return;
    m2_list* n = findField(table, name);
    if (!n) {
        appendField(table, name, std::strlen(name), value, std::strlen(value));
        return;
    }
    auto f = static_cast<Field*>(n->data);
    // A value that fits is written over the old one, so a pointer from orb_http_table_GetField
    // then shows the new text. A longer value gets a new buffer and such a pointer goes stale.
    if (std::strlen(value) <= std::strlen(f->value))
        std::memcpy(f->value, value, std::strlen(value) + 1);
    else
        replaceText(&f->value, value);
    // The names already match apart from case, so this takes over the latest spelling, such as
    // "Content-Type" over "content-type".
    if (std::strlen(name) == std::strlen(f->name))
        std::memcpy(f->name, name, std::strlen(name));
}

const char* orb_http_table_GetField(orb_http_table* table, const char* name)
{
    if (!table || !name)
        return nullptr;
    m2_list* n = findField(table, name);
    return n ? static_cast<Field*>(n->data)->value : nullptr;
}

void orb_http_table_UnsetField(orb_http_table* table, const char* name)
{
    if (!table || !name)
        return;
    m2_list* n = findField(table, name);
    if (!n)
        return;
    // The call below removes just the link, so the field and its strings are freed here.
    freeField(n->data, nullptr);
    table->fields = m2_list_delete_link_only(table->fields, n);
}

void orb_http_table_ZeroField(orb_http_table* table)
{
    if (!table)
        return;
    m2_list_free_all(table->fields, freeField, nullptr);
    table->fields = nullptr;
    table->field_cursor = 0;
}

void orb_http_table_RewindField(orb_http_table* table)
{
    if (table)
        table->field_cursor = 0;
}

// The cursor is an index kept in the table, so two walks over its fields can't overlap. Removing a
// field already visited shifts the rest down by one and makes the walk skip an entry, so rewind
// after removing. At the end it returns 0 and the cursor stays put.
int orb_http_table_GetNextField(orb_http_table* table, const char** name, const char** value)
{
    if (!table)
        return 0;
    m2_list* n = m2_list_nth(table->fields, table->field_cursor);
    if (!n)
        return 0;
    ++table->field_cursor;
    if (name)
        *name = static_cast<Field*>(n->data)->name;
    if (value)
        *value = static_cast<Field*>(n->data)->value;
    return 1;
}

void orb_http_table_SetForm(orb_http_table* table, const char* name, const char* value)
{
    if (!table || !name || !value)
        return;
    // Both copies are made before the entry is looked up, so running out of memory leaves the form
    // as it was.
    char* escaped = m2_url_escape_malloc(value, 0);
    char* raw = escaped ? m2_strdup(value) : nullptr;
    if (!raw) {
        _m2_free(escaped);
        return;
    }
    m2_list* n = findForm(table, name);
    if (n) {
        auto f = static_cast<Form*>(n->data);
        // Name and separators stay the same, so just the difference between the escaped values
        // counts: going from 2 to 5 characters adds 3. It must be worked out before the old value
        // is freed.
        table->form_length += static_cast<int32_t>(std::strlen(escaped)) - static_cast<int32_t>(std::strlen(f->escaped));
        _m2_free(f->escaped);
        _m2_free(f->raw);
        f->escaped = escaped;
        f->raw = raw;
        return;
    }
    char* nameCopy = m2_strdup(name);
    if (!nameCopy) {
        _m2_free(escaped);
        _m2_free(raw);
        return;
    }
    // The length grows only if the entry was added; on failure appendForm has already freed the
    // three strings.
    if (appendForm(table, nameCopy, escaped, raw))
        table->form_length += itemLength(static_cast<Form*>(m2_list_last(table->forms)->data));
}

// Gives the value in its escaped form, as it goes into the form text; orb_http_table_GetFormRaw
// gives the unescaped one.
const char* orb_http_table_GetForm(orb_http_table* table, const char* name)
{
    m2_list* n = table && name ? findForm(table, name) : nullptr;
    return n ? static_cast<Form*>(n->data)->escaped : nullptr;
}

const char* orb_http_table_GetFormRaw(orb_http_table* table, const char* name)
{
    m2_list* n = table && name ? findForm(table, name) : nullptr;
    return n ? static_cast<Form*>(n->data)->raw : nullptr;
}

void orb_http_table_UnsetForm(orb_http_table* table, const char* name)
{
    m2_list* n = table && name ? findForm(table, name) : nullptr;
    if (!n)
        return;
    // Must come before the free, as it measures the entry's strings.
    table->form_length -= itemLength(static_cast<Form*>(n->data));
    freeForm(n->data, nullptr);
    table->forms = m2_list_delete_link_only(table->forms, n);
}

void orb_http_table_ZeroForm(orb_http_table* table)
{
    if (!table)
        return;
    // List, cursor and length are reset together, since a leftover length would end up in the next
    // Content-Length.
    m2_list_free_all(table->forms, freeForm, nullptr);
    table->forms = nullptr;
    table->form_cursor = 0;
    table->form_length = 0;
}

void orb_http_table_RewindForm(orb_http_table* table)
{
    if (table)
        table->form_cursor = 0;
}

// Works like the walk over the fields but with its own cursor, so the two can run side by side.
// Out pointers that are null are skipped, and the strings remain the table's.
int orb_http_table_GetNextForm(orb_http_table* table, const char** name, const char** escaped, const char** raw)
{
    if (!table)
        return 0;
    m2_list* n = m2_list_nth(table->forms, table->form_cursor);
    if (!n)
        return 0;
    ++table->form_cursor;
    auto f = static_cast<Form*>(n->data);
    if (name)
        *name = f->name;
    if (escaped)
        *escaped = f->escaped;
    if (raw)
        *raw = f->raw;
    return 1;
}

int orb_http_table_GetFormStrLen(orb_http_table* table)
{
    if (!table || !table->forms || table->form_length < 1)
        return 0;
    // form_length counts an '&' after the last entry too, which the text doesn't have. For
    // "a=1&b=2" it is 4 + 4 = 8, and the text is 7 long.
    return table->form_length - 1;
}

char* orb_http_table_GetFormStr(orb_http_table* table)
{
    if (!table || !table->forms)
        return nullptr;
    m2_strbuf b;
    m2_strbuf_init(&b, static_cast<size_t>(table->form_length) + 1);
    for (m2_list* n = table->forms; n; n = n->next) {
        auto f = static_cast<Form*>(n->data);
        if (n != table->forms)
            m2_strbuf_putc(&b, '&');
        m2_strbuf_puts(&b, f->name);
        m2_strbuf_putc(&b, '=');
        m2_strbuf_puts(&b, f->escaped);
    }
    // The head announces the computed length as Content-Length, so a text of a different length is
    // withheld rather than returned.
    if (!b.failed && static_cast<int>(b.length) != orb_http_table_GetFormStrLen(table)) {
        std::printf("error: Content-Length error(%d) in orb_http_table_GetFormStr()\n", orb_http_table_GetFormStrLen(table));
        std::fflush(stdout);
        m2_strbuf_free(&b);
        return nullptr;
    }
    return m2_strbuf_take(&b);
}

// Needs at least one field and a method or status, otherwise it returns null. The form text is not
// part of the result; orb_http_table_GetFormStr supplies it separately.
char* orb_http_table_GetHeaderStr(orb_http_table* table)
{
    if (!table || !table->fields)
        return nullptr;
    if (!table->method && !table->status) {
        std::printf("error: method or status is NULL in orb_http_table_GetHeaderStr()!\n");
        std::fflush(stdout);
        return nullptr;
    }
    // These fields are stored in the table before the list is written out, replacing values set
    // earlier under the same names. Calling again after the form changed refreshes the length.
    if (table->method && m2_stricmp(table->method, "POST") == 0 && table->forms) {
        char length[24];
        std::snprintf(length, sizeof length, "%d", orb_http_table_GetFormStrLen(table));
        orb_http_table_SetField(table, "Content-Type", "application/x-www-form-urlencoded");
        orb_http_table_SetField(table, "Content-Length", length);
    }
    m2_strbuf b;
    m2_strbuf_init(&b, kHeadStart);
    writeStartLine(table, &b);
    for (m2_list* n = table->fields; n; n = n->next) {
        auto f = static_cast<Field*>(n->data);
        m2_strbuf_puts(&b, f->name);
        m2_strbuf_puts(&b, ": ");
        m2_strbuf_puts(&b, f->value);
        m2_strbuf_puts(&b, "\r\n");
    }
    // The empty line that ends the head.
    m2_strbuf_puts(&b, "\r\n");
    return m2_strbuf_take(&b);
}

orb_http_table* orb_http_table_ParseHeaderStr(const char* text)
{
    if (!text)
        return nullptr;
    HeadParser parser(text);
    return parser.run();
}

// Reads "name=value" pairs joined by '&', keeping the value as written and also unescaped. Empty
// text gives an empty table, not null. Names are not looked up, so a repeated one gives a second
// entry.
orb_http_table* orb_http_table_ParseFormStr(const char* text)
{
    if (!text)
        return nullptr;
    orb_http_table* t = orb_http_table_make();
    if (!t)
        return nullptr;
    const char* p = text;
    while (*p == ' ')
        ++p;
    const char* error = nullptr;
    while (*p && !error) {
        const char* name = p;
        while (isFormNameChar(*p))
            ++p;
        // A name must be non-empty and directly followed by '='; a character outside
        // isFormNameChar, such as '%', stops it early and refuses the whole text.
        if (p == name || *p != '=') {
            error = "error: parse 'name' error in orb_http_table_ParseFormStr()!";
            break;
        }
        const char* nameEnd = p++;
        const char* value = p;
        while (*p && *p != '&')
            ++p;
        // An empty value, as in "a=&b=1", is refused too.
        if (p == value) {
            error = "error: parse 'value' error in orb_http_table_ParseFormStr()!";
            break;
        }
        char* escaped = m2_strndup(value, static_cast<int>(p - value));
        char* raw = escaped ? m2_url_unescape_malloc(escaped, 0) : nullptr;
        char* nameCopy = raw ? m2_strndup(name, static_cast<int>(nameEnd - name)) : nullptr;
        // Each copy is tried only if the one before it worked, so this single test covers all
        // three.
        if (!nameCopy) {
            _m2_free(escaped);
            _m2_free(raw);
            error = "error: parse 'value_raw' error in orb_http_table_ParseFormStr()!";
            break;
        }
        if (!appendForm(t, nameCopy, escaped, raw)) {
            error = "error: parse 'value_raw' error in orb_http_table_ParseFormStr()!";
            break;
        }
        // The same count as itemLength, taken from the text: "id=42" gives 2 + 1 + 2 + 1 = 6, with
        // the '&' counted even for the last pair.
        t->form_length += static_cast<int32_t>((nameEnd - name) + 1 + (p - value) + 1);
        // The loop then ends if nothing follows, so a trailing '&' is accepted.
        if (*p == '&')
            ++p;
    }
    if (error) {
        std::printf("%s\n", error);
        std::fflush(stdout);
        orb_http_table_free(t);
        return nullptr;
    }
    return t;
}
