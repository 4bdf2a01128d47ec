/*
 * Writes login messages to a trace category when both the program's switch and the category allow
 * it. ServerTraceMessage checks this first and only then copies the message and masks its password
 * values.
 */
#include "ServerTrace.h"

#include "DebugTrace.h"

#include <atomic>
#include <string>

VOR_TRACE_CATEGORY(lcServerTrace, "vorlan.trace.server")

namespace {

std::atomic<bool> g_on{false};

// Replaces the quoted value behind every "-passwd" key, keeping the quotes and the length.
std::string MaskPasswords(std::string text)
{
    static const std::string key = "-passwd";
    std::size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        std::size_t i = at + key.size();
        at = i;
        while (i < text.size() && text[i] == ' ')
            ++i;
        // A key without a quoted value is passed over, and the search goes on behind it.
        if (i >= text.size() || text[i] != '\'')
            continue;
        for (++i; i < text.size(); ++i) {
            if (text[i] == '\'') {
                // A doubled quote belongs to the value and does not end it: 'a''b' becomes '****'.
                // A value without a closing quote is masked to the end of the text.
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    text[i] = text[i + 1] = '*';
                    ++i;
                    continue;
                }
                break;
            }
            text[i] = '*';
        }
        at = i;
    }
    return text;
}

} // namespace

void SetServerTraceOn(bool on)
{
    g_on = on;
}

bool ServerTraceEnabled()
{
    return g_on && TraceWanted(lcServerTrace());
}

void ServerTraceMessage(int dataCode, const char* msg, int length)
{
    if (!msg || length < 0 || !ServerTraceEnabled())
        return;
    TraceLogin(lcServerTrace(), static_cast<DWORD>(dataCode),
               MaskPasswords(std::string(msg, static_cast<std::size_t>(length))).c_str());
}

void ServerTraceText(int dataCode, const char* text)
{
    if (text && ServerTraceEnabled())
        TraceLogin(lcServerTrace(), static_cast<DWORD>(dataCode), text);
}
