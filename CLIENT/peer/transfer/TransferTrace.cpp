#include "TransferTrace.h"

#include "DebugTrace.h"
#include "GbkText.h"

#include <QLoggingCategory>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

Q_LOGGING_CATEGORY(lcTransfer, "vorlan.transfer")
// Progress lines come once per datagram: formatted only when someone reads them.
VOR_TRACE_CATEGORY(lcTransferTrace, "vorlan.trace.transfer")

namespace {

// A viewer that starts listening gets the lines from at most this long after.
constexpr std::int64_t kViewerLookupMs = 250;

__attribute__((format(printf, 3, 0))) void Emit(int code, const char* prefix, const char* format, va_list args)
{
    const bool failure = code <= TRANSFER_TRACE_FAILURE;
    if (!format || (!failure && !TransferTraceWanted()))
        return;
    char body[1024];
    std::vsnprintf(body, sizeof body, format, args);
    char text[1100];
    std::snprintf(text, sizeof text, "%s%s", prefix, body);
    if (failure)
        qCWarning(lcTransfer, "%s", text);
    if (!TransferTraceWanted())
        return;
    // The lines are written in UTF-8; trace lines are GBK like the messages around them.
    const std::string line = Utf8ToGbk(text);
    TraceText(lcTransferTrace(), static_cast<DWORD>(code), line.data(), line.size());
}

} // namespace

bool TransferTraceWanted()
{
    if (lcTransferTrace().isDebugEnabled())
        return true;
    // Looking for the viewer takes a few system calls: a transfer asks many times a millisecond.
    static std::atomic<std::int64_t> nextLookup{0};
    static std::atomic<bool> listening{false};
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    if (now >= nextLookup.load(std::memory_order_relaxed)) {
        listening = DebugViewerListening();
        nextLookup = now + kViewerLookupMs;
    }
    return listening;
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
