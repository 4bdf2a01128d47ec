#include "ServerTrace.h"

#include <string>
#include <utility>

namespace {

ServerTraceSink& Sink()
{
    static ServerTraceSink sink;
    return sink;
}

ServerTraceGate& Gate()
{
    static ServerTraceGate gate;
    return gate;
}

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
        if (i >= text.size() || text[i] != '\'')
            continue;
        for (++i; i < text.size(); ++i) {
            if (text[i] == '\'') {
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

void SetServerTraceSink(ServerTraceSink sink, ServerTraceGate gate)
{
    Sink() = std::move(sink);
    Gate() = std::move(gate);
}

bool ServerTraceEnabled()
{
    return Sink() && (!Gate() || Gate()());
}

void ServerTraceMessage(int dataCode, const char* msg, int length)
{
    if (!msg || length < 0 || !ServerTraceEnabled())
        return;
    Sink()(dataCode, MaskPasswords(std::string(msg, static_cast<std::size_t>(length))).c_str());
}

void ServerTraceText(int dataCode, const char* text)
{
    if (text && ServerTraceEnabled())
        Sink()(dataCode, text);
}
