// libFuzzer target: the HTTP head and form parsers on arbitrary text; a head that parses must
// print back to a head that parses again.
#include "m2_alloc.h"
#include "orb_http_table.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    orb_http_table* t = orb_http_table_ParseHeaderStr(text.c_str());
    if (t) {
        char* head = orb_http_table_GetHeaderStr(t);
        if (head) {
            orb_http_table* again = orb_http_table_ParseHeaderStr(head);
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
    return 0;
}
