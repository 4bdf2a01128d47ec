/*
 * Parses a configuration text into a flat list of tokens that keeps blanks, comments and line
 * breaks, so joining the tokens brings the layout back. Beside the list stands a tree of groups,
 * each with a tree of keys, for lookups; the key records own no text but point at the texts of key
 * and value tokens. An edit therefore has to change list and trees together, and it first clears
 * the pending walks, which hold pointers taken from the trees. Edits stay in memory until the
 * joined tokens are saved to a file.
 */
#include "m2_config.h"

#include "m2_alloc.h"
#include "m2_file.h"
#include "m2_string.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using Token = m2_config_token;
using Group = m2_config_group;
using Key = m2_config_key;

// Configuration files are small; a larger file is refused rather than read whole.
constexpr int64_t kMaxFileSize = 16 * 1024 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineBreak(char c) { return c == '\r' || c == '\n'; }
bool endsLine(char c) { return c == 0 || isLineBreak(c); }

bool startsKey(char c)
{
    return c != 0 && !isBlank(c) && c != '#' && c != '/' && c != ';' && c != '=' && !isLineBreak(c);
}

bool endsKey(char c)
{
    return c == 0 || isBlank(c) || c == '=' || isLineBreak(c);
}

// Copies the text, because the raw file text is freed once parsing ends. Null means that one of
// the two allocations failed, and nothing is kept then.
Token* newToken(uint8_t type, const char* text, size_t n)
{
    auto t = static_cast<Token*>(_m2_malloc(sizeof(Token)));
    char* copy = t ? m2_strndup(text, static_cast<int>(n)) : nullptr;
    if (!copy) {
        _m2_free(t);
        return nullptr;
    }
    t->type = type;
    t->text = copy;
    return t;
}

void freeToken(void* data, void*)
{
    auto t = static_cast<Token*>(data);
    _m2_free(t->text);
    _m2_free(t);
}

Token* tokenOf(m2_list* node)
{
    return static_cast<Token*>(node->data);
}

// Frees the record alone; its name and value belong to tokens.
void freeKeyRecord(void* value, void*)
{
    _m2_free(value);
}

void freeGroupRecord(void* value, void*)
{
    auto g = static_cast<Group*>(value);
    m2_stree_freex(g->keys, freeKeyRecord, nullptr);
    _m2_free(g);
}

Group* findGroup(m2_config* c, const char* name)
{
    void* v = nullptr;
    return c && name && m2_stree_find(c->groups, name, &v) ? static_cast<Group*>(v) : nullptr;
}

Key* findKey(Group* g, const char* name)
{
    void* v = nullptr;
    return g && name && m2_stree_find(g->keys, name, &v) ? static_cast<Key*>(v) : nullptr;
}

// A name that is already known returns its existing group, so repeated sections of one name share
// one set of keys.
Group* addGroup(m2_config* c, const char* name)
{
    Group* g = findGroup(c, name);
    if (g)
        return g;
    g = static_cast<Group*>(_m2_malloc(sizeof(Group)));
    if (!g)
        return nullptr;
    g->keys = m2_stree_malloc();
    if (!g->keys || !m2_stree_insert(c->groups, name, g)) {
        freeGroupRecord(g, nullptr);
        return nullptr;
    }
    return g;
}

// Points the group's record of a key at these token texts (the last line of a key wins).
bool enterKey(Group* g, const char* name, const char* value)
{
    Key* k = findKey(g, name);
    if (k) {
        // The name moves along with the value, so the record depends on the tokens of a single
        // line.
        k->name = name;
        k->value = value;
        return true;
    }
    k = static_cast<Key*>(_m2_malloc(sizeof(Key)));
    if (!k)
        return false;
    k->name = name;
    k->value = value;
    if (!m2_stree_insert(g->keys, name, k)) {
        _m2_free(k);
        return false;
    }
    return true;
}

// The data in both lists is borrowed from the trees, hence no function to free it.
void clearWalks(m2_config* c)
{
    m2_list_free_all(c->group_walk, nullptr, nullptr);
    m2_list_free_all(c->key_walk, nullptr, nullptr);
    c->group_walk = nullptr;
    c->key_walk = nullptr;
}

// Cuts the raw text into tokens and fills the trees on the way. m_p is the first character not yet
// consumed: add makes a token without moving it, take makes one and moves on to its end. Tokens
// collect in m_reversed, newest first, since prepending needs no walk to the end of the list, and
// run turns the list round once at the end.
class Tokenizer {
public:
    explicit Tokenizer(m2_config* c) : m_config(c), m_p(c->raw) {}

    bool run()
    {
        // Each step has to consume at least one character, or this loop would not end. Even a lone
        // "=" does so, by becoming an invalid token together with the rest of its line.
        while (*m_p) {
            if (!step())
                return false;
        }
        m_config->tokens = m2_list_reverse(m_reversed);
        // The config owns the tokens from here on; without this the destructor would free them.
        m_reversed = nullptr;
        return true;
    }

    // Frees the tokens of a run that failed. Key records already entered may still point at these
    // texts, which does no harm as long as freeing a record reads neither its name nor its value.
    ~Tokenizer() { m2_list_free_all(m_reversed, freeToken, nullptr); }
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

private:
    Token* add(uint8_t type, const char* from, const char* to)
    {
        Token* t = newToken(type, from, static_cast<size_t>(to - from));
        if (!t)
            return nullptr;
        m2_list* head = m2_list_prepend(m_reversed, t);
        // An unchanged head is taken as a failed prepend; the token is in no list then and has to
        // be freed here.
        if (head == m_reversed) {
            freeToken(t, nullptr);
            return nullptr;
        }
        m_reversed = head;
        return t;
    }

    const char* span(const char* p, bool (*in)(char)) const
    {
        while (*p && in(*p))
            ++p;
        return p;
    }

    const char* lineEnd(const char* p) const
    {
        while (!endsLine(*p))
            ++p;
        return p;
    }

    bool take(uint8_t type, const char* end)
    {
        if (!add(type, m_p, end))
            return false;
        m_p = end;
        return true;
    }

    bool step()
    {
        const char* p = m_p;
        if (isBlank(*p))
            return take(M2_CONFIG_BLANK, span(p, isBlank));
        if (isLineBreak(*p))
            return take(M2_CONFIG_LINEBREAK, span(p, isLineBreak));
        // Comments are tested ahead of keys. A "/" cannot start a key, so a single one falls
        // through to the invalid line at the end.
        if (*p == ';' || *p == '#' || (p[0] == '/' && p[1] == '/'))
            return take(M2_CONFIG_COMMENT, lineEnd(p));
        if (p[0] == '/' && p[1] == '*') {
            const char* close = std::strstr(p + 2, "*/");
            return take(M2_CONFIG_COMMENT, close ? close + 2 : p + std::strlen(p));
        }
        if (*p == '[')
            return header();
        if (startsKey(*p))
            return keyLine();
        return take(M2_CONFIG_INVALID, span(lineEnd(p), isLineBreak));
    }

    bool header()
    {
        const char* name = m_p + 1;
        // The search for "]" does not stop at the end of the line. The token holds the name
        // without its brackets, which m2_config_ToString puts back.
        const char* close = std::strchr(name, ']');
        const char* end = close ? close : name + std::strlen(name);
        Token* t = add(M2_CONFIG_HEADER, name, end);
        if (!t)
            return false;
        m_p = close ? close + 1 : end;
        m_group = addGroup(m_config, t->text);
        return m_group != nullptr;
    }

    bool keyLine()
    {
        const char* end = m_p;
        while (!endsKey(*end))
            ++end;
        Token* key = add(M2_CONFIG_KEY, m_p, end);
        if (!key)
            return false;
        m_p = end;
        if (isBlank(*m_p) && !take(M2_CONFIG_BLANK, span(m_p, isBlank)))
            return false;
        if (*m_p != '=') {
            // Without "=" the line is no key. Its first token is retyped so that searches for key
            // tokens pass over it, and the rest of the line with its line breaks becomes a second
            // invalid token, unless the text ends here.
            key->type = M2_CONFIG_INVALID;
            const char* rest = span(lineEnd(m_p), isLineBreak);
            return rest == m_p || take(M2_CONFIG_INVALID, rest);
        }
        if (!take(M2_CONFIG_EQUALS, m_p + 1))
            return false;
        // The value is the rest of the line as it stands: "a = 1 ;x" gives the key "a", a blank,
        // "=" and the value " 1 ;x", with the leading blank and the text behind ";" included.
        Token* value = add(M2_CONFIG_VALUE, m_p, lineEnd(m_p));
        if (!value)
            return false;
        m_p = lineEnd(m_p);
        // Keys ahead of the first header belong to no group. Their tokens are kept for saving, but
        // lookups do not find them.
        return !m_group || enterKey(m_group, key->text, value->text);
    }

    m2_config* m_config;
    const char* m_p;
    m2_list* m_reversed = nullptr;
    Group* m_group = nullptr;
};

char* readWhole(const char* path)
{
    // The limit also keeps the size within the range of int, to which it is cast for the read
    // below.
    int64_t size = m2_file1_GetLength(path);
    if (size > kMaxFileSize)
        return nullptr;
    m2_file1* f = m2_file1_open_r(path);
    if (!f)
        return nullptr;
    auto text = static_cast<char*>(_m2_malloc(static_cast<size_t>(size) + 1));
    int n = text ? m2_file1_read(f, text, static_cast<int>(size)) : 0;
    m2_file1_close(f);
    // The tokenizer works on a terminated text, so a zero byte inside the file ends the parsing
    // there.
    if (text)
        text[n] = 0;
    return text;
}

bool isHeaderOf(m2_list* node, const char* group)
{
    return tokenOf(node)->type == M2_CONFIG_HEADER && std::strcmp(tokenOf(node)->text, group) == 0;
}

m2_list* lastHeaderOf(m2_config* c, const char* group)
{
    m2_list* found = nullptr;
    for (m2_list* n = c->tokens; n; n = n->next) {
        if (isHeaderOf(n, group))
            found = n;
    }
    return found;
}

// Links a new node behind node; false when memory runs out.
bool insertAfter(m2_list* node, Token* t)
{
    m2_list* fresh = m2_list_new();
    if (!fresh)
        return false;
    fresh->data = t;
    fresh->prev = node;
    fresh->next = node->next;
    if (node->next)
        node->next->prev = fresh;
    node->next = fresh;
    return true;
}

// Frees a token with its node and returns the node behind it, which is read before the link goes.
// The head is stored back because the dropped node may have been the first.
m2_list* dropToken(m2_config* c, m2_list* node)
{
    m2_list* next = node->next;
    freeToken(node->data, nullptr);
    c->tokens = m2_list_delete_link_only(c->tokens, node);
    return next;
}

bool hasType(m2_list* node, uint8_t type)
{
    return node && tokenOf(node)->type == type;
}

// Puts the new line directly behind the group's last header: adding "b" with "2" turns
// "[g]\r\na=1" into "[g]\r\nb=2\r\na=1". The new line break goes first, because the one that
// followed the header now ends the inserted line.
int addKey(m2_config* c, Group* g, const char* group, const char* key, const char* value)
{
    m2_list* header = lastHeaderOf(c, group);
    if (!header)
        return 0;
    Token* made[4] = {newToken(M2_CONFIG_LINEBREAK, "\r\n", 2), newToken(M2_CONFIG_KEY, key, std::strlen(key)),
                      newToken(M2_CONFIG_EQUALS, "=", 1), newToken(M2_CONFIG_VALUE, value, std::strlen(value))};
    bool ok = made[0] && made[1] && made[2] && made[3];
    m2_list* at = header;
    int linked = 0;
    for (; ok && linked < 4; ++linked) {
        ok = insertAfter(at, made[linked]);
        if (ok)
            at = at->next;
    }
    // The record gets the tokens' own copies, not the caller's texts, which may not outlive the
    // call.
    if (ok && enterKey(g, made[1]->text, made[3]->text))
        return 1;
    for (int i = 0; i < linked; ++i)
        c->tokens = m2_list_delete_link_only(c->tokens, header->next);
    for (Token* t : made) {
        if (t)
            freeToken(t, nullptr);
    }
    return 0;
}

// The value token of the key's last line in the group's sections.
m2_list* valueTokenOf(m2_config* c, const char* group, const char* key, const char* old_value)
{
    // The scan runs through the whole list instead of stopping at the first match, because the
    // last line of a key is the one its record points at.
    m2_list* lastKey = nullptr;
    bool inGroup = false;
    for (m2_list* n = c->tokens; n; n = n->next) {
        if (tokenOf(n)->type == M2_CONFIG_HEADER)
            inGroup = isHeaderOf(n, group);
        else if (inGroup && tokenOf(n)->type == M2_CONFIG_KEY && std::strcmp(tokenOf(n)->text, key) == 0)
            lastKey = n;
    }
    for (m2_list* n = lastKey; n; n = n->next) {
        if (tokenOf(n)->type == M2_CONFIG_VALUE && std::strcmp(tokenOf(n)->text, old_value) == 0)
            return n;
    }
    return nullptr;
}

int updateKey(m2_config* c, const char* group, Key* k, const char* value)
{
    m2_list* token = valueTokenOf(c, group, k->name, k->value);
    if (!token)
        return 0;
    // Compares pointers, not characters: the record and the list must mean the same token before
    // its text is freed below.
    if (tokenOf(token)->text != k->value) {
        std::printf("error: __config_UpdateKey() error!\n");
        std::fflush(stdout);
        return 0;
    }
    // Copied before the old text is freed, so value may be the very text that m2_config_GetKey
    // returned for this key.
    char* copy = m2_strdup(value);
    if (!copy)
        return 0;
    _m2_free(tokenOf(token)->text);
    tokenOf(token)->text = copy;
    k->value = copy;
    return 1;
}

// Removes one key line from node (its key token) on; returns the node to go on with, or null
// with *stop set when the line has no "=".
m2_list* dropKeyLine(m2_config* c, m2_list* n, bool* stop)
{
    n = dropToken(c, n);
    if (hasType(n, M2_CONFIG_BLANK))
        n = dropToken(c, n);
    if (!hasType(n, M2_CONFIG_EQUALS)) {
        *stop = true;
        return n;
    }
    n = dropToken(c, n);
    // Each of these tokens is optional. A line break token covers a whole run of CR and LF, so
    // empty lines behind the key go with it, while the break ahead of the key stays.
    for (uint8_t type : {M2_CONFIG_BLANK, M2_CONFIG_VALUE, M2_CONFIG_BLANK, M2_CONFIG_LINEBREAK}) {
        if (hasType(n, type))
            n = dropToken(c, n);
    }
    return n;
}

// Prepending makes the walk the reverse of the tree's traversal order; collectKey does the same
// with key records.
int collectName(void* key, void*, void* data)
{
    auto list = static_cast<m2_list**>(data);
    *list = m2_list_prepend(*list, key);
    return 0;
}

int collectKey(void*, void* value, void* data)
{
    auto list = static_cast<m2_list**>(data);
    *list = m2_list_prepend(*list, value);
    return 0;
}

void* takeFirst(m2_list** list)
{
    if (!*list)
        return nullptr;
    void* data = (*list)->data;
    *list = m2_list_delete_link_only(*list, *list);
    return data;
}

} // namespace

m2_config* m2_config_make(const char* path)
{
    if (!path)
        return nullptr;
    auto c = static_cast<m2_config*>(_m2_malloc(sizeof(m2_config)));
    if (!c)
        return nullptr;
    // Zeroed so that m2_config_free can run whichever step below fails.
    std::memset(c, 0, sizeof *c);
    c->path = m2_strdup(path);
    c->groups = m2_stree_malloc();
    c->raw = c->path && c->groups ? readWhole(path) : nullptr;
    bool ok = c->raw != nullptr;
    if (ok) {
        // The block ends the tokenizer's life before the raw text it points into is freed.
        Tokenizer t(c);
        ok = t.run();
    }
    _m2_free(c->raw);
    c->raw = nullptr;
    if (!ok) {
        m2_config_free(c);
        return nullptr;
    }
    return c;
}

void m2_config_free(m2_config* config)
{
    if (!config)
        return;
    clearWalks(config);
    m2_stree_freex(config->groups, freeGroupRecord, nullptr);
    m2_list_free_all(config->tokens, freeToken, nullptr);
    _m2_free(config->raw);
    _m2_free(config->path);
    _m2_free(config);
}

// The text returned belongs to the config and lasts until the key is set or removed or the config
// is freed. A null config, an unknown group and an unknown key all pass through the two finders as
// null.
const char* m2_config_GetKey(m2_config* config, const char* group, const char* key)
{
    Key* k = findKey(findGroup(config, group), key);
    return k ? k->value : nullptr;
}

int m2_config_IsGroupExist(m2_config* config, const char* group)
{
    return findGroup(config, group) ? 1 : 0;
}

int m2_config_IsKeyExist(m2_config* config, const char* group, const char* key)
{
    return findKey(findGroup(config, group), key) ? 1 : 0;
}

// Replaces the value of a known key in place, otherwise adds a line, making the group first if
// needed. An empty key is refused, since a line such as "=v" would be read back as invalid.
int m2_config_SetKey(m2_config* config, const char* group, const char* key, const char* value)
{
    if (!config || !group || !key || !value || !*key)
        return 0;
    clearWalks(config);
    if (!findGroup(config, group) && !m2_config_SetGroup(config, group))
        return 0;
    Group* g = findGroup(config, group);
    Key* k = findKey(g, key);
    return k ? updateKey(config, group, k, value) : addKey(config, g, group, key, value);
}

int m2_config_SetGroup(m2_config* config, const char* group)
{
    if (!config || !group || !*group)
        return 0;
    if (findGroup(config, group))
        return 1;
    clearWalks(config);
    Group* g = addGroup(config, group);
    if (!g)
        return 0;
    // The new header is linked behind the last token, on a line of its own. Without a token to
    // link behind, the group record is taken back and the result is 0.
    m2_list* last = m2_list_last(config->tokens);
    Token* br = last ? newToken(M2_CONFIG_LINEBREAK, "\r\n", 2) : nullptr;
    Token* header = br ? newToken(M2_CONFIG_HEADER, group, std::strlen(group)) : nullptr;
    if (header && insertAfter(last, br)) {
        if (insertAfter(last->next, header))
            return 1;
        // Only the line break was linked; unlinking it leaves its token to be freed below.
        config->tokens = m2_list_delete_link_only(config->tokens, last->next);
    }
    if (br)
        freeToken(br, nullptr);
    if (header)
        freeToken(header, nullptr);
    // The record leaves the tree before it is freed, or a later lookup would find freed memory.
    m2_stree_delete(config->groups, group);
    freeGroupRecord(g, nullptr);
    return 0;
}

int m2_config_UnsetKey(m2_config* config, const char* group, const char* key)
{
    Group* g = findGroup(config, group);
    Key* k = findKey(g, key);
    if (!k)
        return 0;
    clearWalks(config);
    m2_stree_delete(g->keys, key);
    _m2_free(k);
    bool inGroup = false;
    bool stopped = false;
    // Goes through the whole list, because a key may have several lines and its group several
    // sections. An earlier line left behind would bring the key back when the saved text is parsed
    // again.
    for (m2_list* n = config->tokens; n;) {
        Token* t = tokenOf(n);
        if (t->type == M2_CONFIG_HEADER) {
            inGroup = std::strcmp(t->text, group) == 0;
            stopped = false;
            n = n->next;
        } else if (inGroup && !stopped && t->type == M2_CONFIG_KEY && std::strcmp(t->text, key) == 0) {
            n = dropKeyLine(config, n, &stopped);
        } else {
            n = n->next;
        }
    }
    return 1;
}

int m2_config_UnsetGroup(m2_config* config, const char* group)
{
    Group* g = findGroup(config, group);
    if (!g)
        return 0;
    clearWalks(config);
    // The caller's name may come from the group walk, and so from the tree, and need not outlast
    // the deletion; the copy is what the loop below compares with.
    char* name = m2_strdup(group);
    if (!name)
        return 0;
    m2_stree_delete(config->groups, name);
    freeGroupRecord(g, nullptr);
    bool inGroup = false;
    for (m2_list* n = config->tokens; n;) {
        if (tokenOf(n)->type == M2_CONFIG_HEADER)
            inGroup = std::strcmp(tokenOf(n)->text, name) == 0;
        // inGroup holds from a header of this group to the next header of another name, so the
        // comments and blanks of the section go as well.
        n = inGroup ? dropToken(config, n) : n->next;
    }
    _m2_free(name);
    return 1;
}

// Renames the headers and moves the group record to the new name. Key records stay as they are,
// since they point at key and value tokens, which do not change. A new name that is already in use
// is refused, so two groups are never merged.
int m2_config_RenameGroup(m2_config* config, const char* old_name, const char* new_name)
{
    if (!config || !old_name || !new_name || !*new_name)
        return 0;
    if (std::strcmp(old_name, new_name) == 0)
        return 1;
    Group* g = findGroup(config, old_name);
    if (!g || findGroup(config, new_name))
        return 0;
    clearWalks(config);
    for (m2_list* n = config->tokens; n; n = n->next) {
        if (!isHeaderOf(n, old_name))
            continue;
        // Each header gets its own copy, because each token frees its own text.
        char* copy = m2_strdup(new_name);
        if (!copy)
            return 0;
        _m2_free(tokenOf(n)->text);
        tokenOf(n)->text = copy;
    }
    m2_stree_delete(config->groups, old_name);
    if (!m2_stree_insert(config->groups, new_name, g)) {
        freeGroupRecord(g, nullptr);
        return 0;
    }
    return 1;
}

char* m2_config_ToString(m2_config* config)
{
    if (!config)
        return nullptr;
    // Measures first and then copies, so the two loops have to agree on the brackets. The 1 is for
    // the terminator: a lone header "g" needs 1 + 1 + 2 = 4 bytes for "[g]". The caller frees the
    // result.
    size_t total = 1;
    for (m2_list* n = config->tokens; n; n = n->next)
        total += std::strlen(tokenOf(n)->text) + (tokenOf(n)->type == M2_CONFIG_HEADER ? 2 : 0);
    auto out = static_cast<char*>(_m2_malloc(total));
    if (!out)
        return nullptr;
    char* w = out;
    for (m2_list* n = config->tokens; n; n = n->next) {
        Token* t = tokenOf(n);
        bool header = t->type == M2_CONFIG_HEADER;
        if (header)
            *w++ = '[';
        size_t len = std::strlen(t->text);
        std::memcpy(w, t->text, len);
        w += len;
        if (header)
            *w++ = ']';
    }
    *w = 0;
    return out;
}

int m2_config_SaveToFile(m2_config* config, const char* path)
{
    // The text is made before the file is opened, so running out of memory here does not touch the
    // file.
    char* text = m2_config_ToString(config);
    if (!text)
        return 0;
    m2_file1* f = m2_file1_open_tx(path);
    int ok = 0;
    if (f) {
        int n = m2_strlen(text);
        // An empty text counts as saved without a write; otherwise a short write is a failure.
        ok = n == 0 || m2_file1_write(f, text, n) == n ? 1 : 0;
        m2_file1_close(f);
    }
    _m2_free(text);
    return ok;
}

void m2_config_GroupRewind(m2_config* config)
{
    if (!config)
        return;
    m2_list_free_all(config->group_walk, nullptr, nullptr);
    config->group_walk = nullptr;
    m2_stree_traverse(config->groups, collectName, &config->group_walk);
}

int m2_config_GroupGetFirst(m2_config* config, const char** name)
{
    m2_config_GroupRewind(config);
    return m2_config_GroupGetNext(config, name);
}

// Takes one name off the list that m2_config_GroupRewind filled, so the walk uses itself up and
// gives 0 at its end. An edit that clears the walks ends it early.
int m2_config_GroupGetNext(m2_config* config, const char** name)
{
    if (!config || !config->group_walk)
        return 0;
    auto n = static_cast<const char*>(takeFirst(&config->group_walk));
    if (name)
        *name = n;
    return 1;
}

// A config has one key walk, so starting it for another group drops the rest of the first. The
// group walk is separate, which allows listing the keys of each group inside a loop over groups.
void m2_config_KeyRewind(m2_config* config, const char* group)
{
    if (!config)
        return;
    m2_list_free_all(config->key_walk, nullptr, nullptr);
    config->key_walk = nullptr;
    Group* g = findGroup(config, group);
    if (g)
        m2_stree_traverse(g->keys, collectKey, &config->key_walk);
}

int m2_config_KeyGetFirst(m2_config* config, const char* group, const char** key, const char** value)
{
    m2_config_KeyRewind(config, group);
    return m2_config_KeyGetNext(config, key, value);
}

int m2_config_KeyGetNext(m2_config* config, const char** key, const char** value)
{
    if (!config || !config->key_walk)
        return 0;
    // The list node is gone after this, but the record stays in its group's tree, so the texts
    // handed out remain owned by the config.
    auto k = static_cast<Key*>(takeFirst(&config->key_walk));
    if (key)
        *key = k->name;
    if (value)
        *value = k->value;
    return 1;
}

// Returns a new copy of the text without its surrounding quotes, or an empty one for null; the
// caller frees it. Blanks, ";" and "," behind the closing quote are cut with it, so a text of
// blank, "a b" in quotes and ";" gives a b. Without quotes the text is copied unchanged, outer
// blanks included.
char* __GetProfileString(const char* text)
{
    if (!text)
        return m2_strdup("");
    const char* begin = text;
    const char* p = text;
    while (isBlank(*p))
        ++p;
    if (*p == '"')
        begin = p + 1;
    const char* end = begin + std::strlen(begin);
    const char* q = end;
    // q only looks for a closing quote; end moves just when one is found, so trailing characters
    // of an unquoted text are kept.
    while (q > begin && (isBlank(q[-1]) || q[-1] == ';' || q[-1] == ','))
        --q;
    if (q > begin && q[-1] == '"')
        end = q - 1;
    return m2_strndup(begin, static_cast<int>(end - begin));
}
