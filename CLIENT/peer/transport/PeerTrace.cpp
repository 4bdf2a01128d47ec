/*
 * Formats a printf-style line of the peer transport and hands it to the warning log, the trace
 * category or both, as its code decides.
 */
#include "PeerTrace.h"

#include "DebugTrace.h"

#include <QLoggingCategory>

#include <cstdarg>
#include <cstdio>

Q_LOGGING_CATEGORY(lcPeer, "vorlan.peer")
VOR_TRACE_CATEGORY(lcPeerTrace, "vorlan.trace.peer")

void PeerTrace(int code, const char* format, ...)
{
    const bool failure = code <= PEER_TRACE_FAILURE;
    if (!format || (!failure && !TraceWanted(lcPeerTrace())))
        return;
    // Longer lines are cut to 1023 characters.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (failure)
        qCWarning(lcPeer, "%s", text);
    if (TraceWanted(lcPeerTrace()))
        TraceLogin(lcPeerTrace(), static_cast<DWORD>(code), text);
}
