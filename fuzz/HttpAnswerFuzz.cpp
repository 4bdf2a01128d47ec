// libFuzzer target: what the HTTP client reads from a server, fed in parts of a size the input chooses to
// a response filter with a small limit, each result taken as the client takes it (one per read, or all
// that wait); and the answer of a proxy to the tunnel's CONNECT.
#include "FuzzInput.h"
#include "m2_alloc.h"
#include "orb_http_filter.h"
#include "orb_proxy_http.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Takes one result, or every one that waits; false when none came out.
bool Take(orb_http_filter* filter, bool all)
{
    bool any = false;
    do {
        m2_jitter* body = nullptr;
        int state = 0;
        orb_http_table* head = orb_http_filter_response_get(filter, &body, &state);
        if (!head)
            return any;
        any = true;
        orb_http_table_free(head);
        m2_jitter_free(body);
    } while (all);
    return any;
}

void ResponseFilter(const std::string& stream, size_t slice, int32_t limit, bool all)
{
    orb_http_filter* filter = orb_http_filter_response_make();
    orbx_http_filter_SetLimit(filter, limit);
    for (size_t at = 0; at < stream.size(); at += slice) {
        const int n = static_cast<int>(std::min(slice, stream.size() - at));
        if (!orb_http_filter_response_input(filter, stream.data() + at, n))
            break;
        Take(filter, all);
    }
    orb_http_filter_response_free(filter);
}

void ProxyAnswer(const std::string& stream, size_t slice)
{
    char answer[ORB_PROXY_HTTP_ANSWER_LIMIT + 1] = {};
    int32_t length = 0;
    for (size_t at = 0; at < stream.size(); at += slice) {
        const int n = static_cast<int>(std::min(slice, stream.size() - at));
        int used = 0;
        const int result = orbx_proxy_http_AnswerInput(answer, &length, stream.data() + at, n, &used);
        if (used < 0 || used > n || length >= ORB_PROXY_HTTP_ANSWER_LIMIT)
            __builtin_trap();
        if (result != 0)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const size_t slice = 1 + input.Byte() * 23;
    const int32_t limit = 1 + input.Word();
    const bool all = input.Byte() & 1;
    const std::string stream = input.Rest();
    ResponseFilter(stream, slice, limit, all);
    ProxyAnswer(stream, slice);
    return 0;
}
