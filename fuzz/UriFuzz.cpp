// libFuzzer target: the URI parser (plain and keeping escapes), writing, request targets,
// resolution and relativising against a fixed base, and path normalising on arbitrary text.
#include "m2_alloc.h"
#include "orb_uri.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* base = "http://a/b/c/d;p?q";
    for (int raw = 0; raw < 2; ++raw) {
        orb_uri* u = orb_uri_mallocx(text.c_str(), raw);
        if (!u)
            continue;
        char* written = orb_uri_GetURIString(u);
        // What the writer gives must parse again.
        orb_uri* again = orb_uri_mallocx(written, raw);
        if (!again)
            __builtin_trap();
        orb_uri_free(again);
        _m2_free(written);
        _m2_free(orb_uri_GetURIRequest(u));
        orb_uri* copy = orb_uri_clone(u);
        orb_uri_free(copy);
        orb_uri_free(u);
    }
    _m2_free(orb_uri_BuildURI(text.c_str(), base));
    _m2_free(orb_uri_BuildRelativeURI(text.c_str(), base));
    _m2_free(orb_uri_CanonicPath(text.c_str()));
    _m2_free(orb_uri_PathToURI(text.c_str()));
    std::string path = text;
    orb_uri_NormalizeURIPath(path.data());
    return 0;
}
