/*
 * Hands a stored text out through a caller's fixed-size buffer.
 */
#include "StoreText.h"

#include "GbkText.h"

#include <cstdio>

bool CopyStoredText(std::string_view value, char* out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    if (value.empty()) {
        out[0] = '\0';
        return true;
    }
    // A copy shorter than the text is logged but still counts as success.
    const std::size_t copied = GbkSafeCopy(out, outSize, value);
    if (copied < value.size())
        std::fprintf(stderr, "error: store: a stored text of %zu bytes was cut to %zu for its buffer\n",
                     value.size(), copied);
    return true;
}
