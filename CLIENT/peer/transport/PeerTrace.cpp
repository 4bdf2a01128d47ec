#include "PeerTrace.h"

#include <QLoggingCategory>

#include <cstdarg>
#include <cstdio>
#include <mutex>

Q_LOGGING_CATEGORY(lcPeer, "vorlan.peer")

namespace {

std::mutex g_sinkLock;
PeerTraceSink g_sink;

} // namespace

void SetPeerTraceSink(PeerTraceSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = std::move(sink);
}

void PeerTrace(int code, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (code <= PEER_TRACE_FAILURE)
        qCWarning(lcPeer, "%s", text);
    else
        qCInfo(lcPeer, "%s", text);
    PeerTraceSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkLock);
        sink = g_sink;
    }
    if (sink)
        sink(code, text);
}
