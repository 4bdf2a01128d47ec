#include "ParaDebugTrace.h"

#include "CopyData.h"
#include "GbkText.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

bool ParaTraceEnabled()
{
    return qEnvironmentVariable("VORLAN_PARA_TRACE") == QLatin1String("1");
}

void ParaDebugTrace(DWORD code, const char* format, ...)
{
    const QString viewer = QString::fromUtf8(kParaDebugWindowTitle);
    if (!format || !ParaTraceEnabled() || !CopyDataWindowExists(viewer))
        return;
    char line[kParaTraceBufferSize];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    const std::size_t written = std::min(static_cast<std::size_t>(length), sizeof line - 1);
    const std::size_t cut = GbkSafeLength(line, written, sizeof line - 1);
    // A viewer that hangs must not stall the window that traces for long.
    SendCopyData(viewer, code, QByteArray(line, static_cast<qsizetype>(cut)), nullptr, 1000);
}
