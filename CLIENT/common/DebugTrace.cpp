#include "DebugTrace.h"

#include "CopyData.h"
#include "GbkText.h"
#include "UserSettings.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

QString ViewerTitle() { return QString::fromUtf8(kDebugWindowTitle); }

void SendTrace(DWORD code, const char* text, int length)
{
    if (length < 0)
        return;
    const std::size_t cut = GbkSafeLength(text, static_cast<std::size_t>(length), kMaxTraceBytes);
    // A viewer that hangs must not stall the tracing thread for long.
    SendCopyData(ViewerTitle(), code, QByteArray(text, static_cast<qsizetype>(cut)), nullptr, 1000);
}

} // namespace

bool DebugViewerListening()
{
    return CopyDataWindowExists(ViewerTitle());
}

void DebugWindowTrace(DWORD code, const char* format, ...)
{
    if (!format || !DebugViewerListening())
        return;
    char text[kMaxTraceBytes + 2];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SendTrace(code, text, std::min(length, static_cast<int>(sizeof text) - 1));
}

void DebugWindowTraceLogin(DWORD code, const char* text)
{
    if (!DebugViewerListening())
        return;
    DebugWindowTrace(code, "login_uid=[%lu],%s", static_cast<unsigned long>(g_dwLoginUid), text ? text : "");
}
