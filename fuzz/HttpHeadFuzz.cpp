// libFuzzer target: the HTTP head and form parsers on arbitrary text (a head that parses must
// print back to a head that parses again), and the response and request stream filters fed the
// same bytes in two parts.
#include "m2_alloc.h"
#include "orb_http_filter.h"
#include "orb_http_table.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Runs the text parsers first, then a response filter and a request filter over the raw bytes. The
// parsers take C strings and so stop at the first zero byte, while the filters get the full size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    orb_http_table* t = orb_http_table_ParseHeaderStr(text.c_str());
    if (t) {
        char* head = orb_http_table_GetHeaderStr(t);
        if (head) {
            orb_http_table* again = orb_http_table_ParseHeaderStr(head);
            // Only a failed second parse traps; the two tables are not compared.
            if (!again)
                __builtin_trap();
            orb_http_table_free(again);
        }
        _m2_free(head);
        orb_http_table* copy = orb_http_table_clone(t);
        orb_http_table_free(copy);
        orb_http_table_free(t);
    }
    orb_http_table* form = orb_http_table_ParseFormStr(text.c_str());
    _m2_free(orb_http_table_GetFormStr(form));
    orb_http_table_free(form);
    // The first byte picks the cut, from 0 to size inclusive, so either part may be empty. With 10
    // bytes and a first byte of 25, 25 % 11 gives parts of 3 and 7.
    size_t cut = size ? data[0] % (size + 1) : 0;
    for (int request = 0; request < 2; ++request) {
        orb_http_filter* f = request ? orb_http_filter_request_make() : orb_http_filter_response_make();
        int ok = request ? orb_http_filter_request_input(f, data, static_cast<int>(cut))
                         : orb_http_filter_response_input(f, data, static_cast<int>(cut));
        // The second part is fed only if the filter accepted the first.
        if (ok)
            ok = request ? orb_http_filter_request_input(f, data + cut, static_cast<int>(size - cut))
                         : orb_http_filter_response_input(f, data + cut, static_cast<int>(size - cut));
        // Drains the results even after refused input; each head and body taken is freed here.
        for (;;) {
            m2_jitter* body = nullptr;
            int state = 0;
            orb_http_table* head = request ? orb_http_filter_request_get(f, &body, &state)
                                           : orb_http_filter_response_get(f, &body, &state);
            if (!head)
                break;
            orb_http_table_free(head);
            m2_jitter_free(body);
        }
        orb_http_filter_response_free(f);
    }
    return 0;
}
