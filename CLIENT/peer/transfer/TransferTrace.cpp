#include "TransferTrace.h"

#include <QLoggingCategory>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

// Progress lines come once per datagram: off unless asked for.
Q_LOGGING_CATEGORY(lcTransfer, "vorlan.transfer", QtInfoMsg)

namespace {

std::mutex g_sinkLock;
TransferTraceSink g_sink;
std::atomic<bool> g_hasSink{ false };

void Emit(int code, const char* prefix, const char* format, va_list args)
{
    if (code > TRANSFER_TRACE_FAILURE && !g_hasSink && !lcTransfer().isDebugEnabled())
        return;
    char body[1024];
    std::vsnprintf(body, sizeof body, format, args);
    char text[1100];
    std::snprintf(text, sizeof text, "%s%s", prefix, body);
    if (code <= TRANSFER_TRACE_FAILURE)
        qCWarning(lcTransfer, "%s", text);
    else
        qCDebug(lcTransfer, "%s", text);
    TransferTraceSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkLock);
        sink = g_sink;
    }
    if (sink)
        sink(code, text);
}

} // namespace

void SetTransferTraceSink(TransferTraceSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = std::move(sink);
    g_hasSink = static_cast<bool>(g_sink);
}

void TransferTrace(int code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Emit(code, "新传输文件:", format, args);
    va_end(args);
}

void AvRelayTrace(int code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Emit(code, "TCP中转视音频：", format, args);
    va_end(args);
}
