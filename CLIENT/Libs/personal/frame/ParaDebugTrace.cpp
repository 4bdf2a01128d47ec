/*
 * Formats a trace line into a fixed buffer and passes it on, but only when the logging category is
 * on or the environment switch is set and a debug viewer listens.
 */
#include "ParaDebugTrace.h"

#include "DebugTrace.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

VOR_TRACE_CATEGORY(lcParaTrace, "vorlan.trace.para")

bool ParaTraceEnabled()
{
    return qEnvironmentVariable("VORLAN_PARA_TRACE") == QLatin1String("1");
}

void ParaDebugTrace(DWORD code, const char* format, ...)
{
    if (!format)
        return;
    const bool wanted = lcParaTrace().isDebugEnabled() || (ParaTraceEnabled() && DebugViewerListening());
    if (!wanted)
        return;
    char line[kParaTraceBufferSize];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    // vsnprintf returns the untruncated length, so 2000 is capped at the 1027 bytes the buffer
    // holds.
    TraceText(lcParaTrace(), code, line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
}
