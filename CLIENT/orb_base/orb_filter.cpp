/*
 * Looks for forbidden words in a text. Rule words are stripped of blanks and punctuation when
 * inserted, and the text is stripped the same way into the filter's work buffer before a plain
 * substring search. The work buffer and the last hit live in the filter, so a search changes it.
 */
#include "orb_filter.h"

#include "m2_alloc.h"

#include <cstring>

namespace {

constexpr int kWordChars = 64;
constexpr int kTextChars = 100;
constexpr int kWorkChars = 10240;

bool dropped(unsigned char c)
{
    static const char kDropped[] = " \r\n\"`-=_/|*&~+,.;':@[]{}%^$!()\\<>?";
    // strchr would also find the terminating NUL of the list, so zero is ruled out first.
    return c != 0 && std::strchr(kDropped, c) != nullptr;
}

// Copies at most max source characters of in, without the dropped ones; out holds max + 1 bytes.
void normalise(char* out, const char* in, int max)
{
    int n = 0;
    for (int i = 0; i < max && in[i]; ++i) {
        auto c = static_cast<unsigned char>(in[i]);
        if (!dropped(c))
            out[n++] = static_cast<char>(c);
    }
    out[n] = 0;
}

void freeRule(void* data, void*)
{
    _m2_free(data);
}

} // namespace

orb_filter* orb_filter_malloc()
{
    auto f = static_cast<orb_filter*>(_m2_malloc(sizeof(orb_filter)));
    if (!f)
        return nullptr;
    std::memset(f, 0, sizeof *f);
    return f;
}

void orb_filter_free(orb_filter* f)
{
    if (!f)
        return;
    m2_list_free_all(f->rules, freeRule, nullptr);
    _m2_free(f);
}

int orbx_filter_insert(orb_filter* f, const char* word, const char* text, int value)
{
    if (!f)
        return 0;
    auto r = static_cast<orb_filter_rule*>(_m2_malloc(sizeof(orb_filter_rule)));
    m2_list* node = r ? m2_list_new() : nullptr;
    // Both allocations are settled before the list is touched, so a failure leaves the rules
    // unchanged.
    if (!node) {
        _m2_free(r);
        return 0;
    }
    std::memset(r, 0, sizeof *r);
    normalise(r->word, word ? word : "", kWordChars);
    // The memset above supplies the NUL when text fills all 100 characters.
    if (text)
        std::strncpy(r->text, text, kTextChars);
    r->value = value;
    node->data = r;
    f->rules = m2_list_concat(f->rules, node);
    return 1;
}

int orb_filter_insert(orb_filter* f, const char* word, const char* text)
{
    return orbx_filter_insert(f, word, text, 0);
}

int orbx_filter_IsHit(orb_filter* f, const char* text, const char** word, const char** rule_text, int* value)
{
    if (!f || !text)
        return 0;
    f->hit = 0;
    normalise(f->work, text, kWorkChars);
    for (m2_list* n = f->rules; n; n = n->next) {
        auto r = static_cast<orb_filter_rule*>(n->data);
        // A word made only of dropped characters is stored empty; strstr would find it in every
        // text, so it is skipped.
        if (!r->word[0] || !std::strstr(f->work, r->word))
            continue;
        f->hit = 1;
        // These pointers lead into the rule and last until the filter is freed. A miss resets only
        // hit, so read them only while hit is 1.
        f->hit_word = r->word;
        f->hit_text = r->text;
        f->hit_value = r->value;
        if (word)
            *word = r->word;
        if (rule_text)
            *rule_text = r->text;
        if (value)
            *value = r->value;
        return 1;
    }
    return 0;
}

int orb_filter_IsHit(orb_filter* f, const char* text)
{
    return orbx_filter_IsHit(f, text, nullptr, nullptr, nullptr);
}
