/*
 * Writes printf-style text to two kinds of target: log records that each own a file, a lock and a
 * text buffer, and a single process-wide console file. A call formats into the buffer under the
 * lock, then writes and flushes before unlocking, so threads do not mix their text. The console
 * makes its lock and buffer on first use. Once it is turned off, or its file fails to open,
 * console printing is silent until a later setup opens a file.
 */
#include "m2_log.h"

#include "m2_alloc.h"
#include "m2_string.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

namespace {

// Counts characters without the NUL, so the buffers are allocated one byte larger.
constexpr int kLogText = 102400;
constexpr int kConsoleText = 20480;
constexpr int kPathChars = 259;

// Formats into buffer of capacity + 1 bytes; returns the characters kept.
int formatInto(char* buffer, int capacity, const char* format, va_list args)
{
    // vsnprintf returns the length the full text would have had, not what was stored: 30000
    // characters into a capacity of 20480 return 30000, which is cut to 20480 below.
    int n = std::vsnprintf(buffer, static_cast<size_t>(capacity) + 1, format, args);
    // A negative result is a formatting error; emptying the buffer keeps the previous text from
    // being written again.
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return n > capacity ? capacity : n;
}

void writeLine(m2_log* log, const char* level, const char* format, va_list args)
{
    // The lock is tried last, so none of these early returns leaves it held.
    if (!log || !log->file || !log->buffer || !m2_sem_lock(&log->lock))
        return;
    time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    int head = std::snprintf(log->buffer, kLogText + 1, "%d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d %s", local.tm_year + 1900,
                             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, level);
    // The message gets what the prefix left over: after a 28-character prefix it may use 102372
    // characters, which with the NUL ends exactly at the buffer's end. No newline is added, so the
    // caller's format must bring one.
    if (head > 0 && head < kLogText)
        formatInto(log->buffer + head, kLogText - head, format, args);
    std::fprintf(log->file, "%s", log->buffer);
    std::fflush(log->file);
    m2_sem_unlock(&log->lock);
}

struct Console {
    // Starts at 1 with no file, which lets the first print through to open the default file.
    int state = 1;
    char path[kPathChars + 1] = {};
    FILE* file = nullptr;
    m2_sem* lock = nullptr;
    char* buffer = nullptr;
};

Console g_console;

// Made on first use; the library has no start-up call that could make them earlier.
bool consoleReady()
{
    if (!g_console.lock)
        g_console.lock = m2_sem_malloc();
    if (!g_console.buffer)
        g_console.buffer = static_cast<char*>(_m2_malloc(kConsoleText + 1));
    return g_console.lock && g_console.buffer;
}

void closeConsoleFile()
{
    if (g_console.file)
        std::fclose(g_console.file);
    g_console.file = nullptr;
}

void openConsole(const char* path)
{
    m2_strncpy(g_console.path, path ? path : "m2_console.txt", kPathChars);
    // Mode "wb" empties an existing file, unlike the log records, which append.
    g_console.file = std::fopen(g_console.path, "wb");
    // On failure the state stays 0 when setup calls this, so later prints return at once instead
    // of retrying the open.
    if (g_console.file)
        g_console.state = 1;
}

} // namespace

int m2_log_init(m2_log* log, const char* path)
{
    if (!log || !path)
        return 0;
    m2_strncpy(log->path, path, kPathChars);
    log->buffer = nullptr;
    log->file = std::fopen(log->path, "ab");
    if (!log->file)
        return 0;
    log->buffer = static_cast<char*>(_m2_malloc(kLogText + 1));
    if (!log->buffer) {
        std::fclose(log->file);
        log->file = nullptr;
        return 0;
    }
    // Made last, so the failure paths above have no lock to undo.
    m2_sem_init(&log->lock);
    return 1;
}

m2_log* m2_log_malloc(const char* path)
{
    auto log = static_cast<m2_log*>(_m2_malloc(sizeof(m2_log)));
    if (!log)
        return nullptr;
    // A failed init has already closed its file, so only the record itself is left to free.
    if (!m2_log_init(log, path)) {
        _m2_free(log);
        return nullptr;
    }
    return log;
}

// Releases what the record holds but not the record, which suits one set up by m2_log_init in the
// caller's own storage; m2_log_free is the partner of m2_log_malloc.
void m2_log_destroy(m2_log* log)
{
    if (!log)
        return;
    if (log->file)
        std::fclose(log->file);
    log->file = nullptr;
    _m2_free(log->buffer);
    log->buffer = nullptr;
    m2_sem_destroy(&log->lock);
}

void m2_log_free(m2_log* log)
{
    if (!log)
        return;
    m2_log_destroy(log);
    _m2_free(log);
}

// Writes the text alone, without time stamp or level.
void m2_log_printf(m2_log* log, const char* format, ...)
{
    if (!log || !log->file || !log->buffer || !m2_sem_lock(&log->lock))
        return;
    va_list args;
    va_start(args, format);
    int n = formatInto(log->buffer, kLogText, format, args);
    va_end(args);
    std::fwrite(log->buffer, 1, static_cast<size_t>(n), log->file);
    std::fflush(log->file);
    m2_sem_unlock(&log->lock);
}

void m2_log_notice(m2_log* log, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(log, "notice: ", format, args);
    va_end(args);
}

void m2_log_warn(m2_log* log, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(log, "warn: ", format, args);
    va_end(args);
}

void m2_log_error(m2_log* log, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(log, "error: ", format, args);
    va_end(args);
}

void m2_console_Setup(const char* path)
{
    if (!consoleReady() || !m2_sem_lock(g_console.lock))
        return;
    // An open console is closed and drops to 0, so the next test opens the new path; calling setup
    // again therefore switches files.
    if (g_console.state == 1) {
        closeConsoleFile();
        g_console.state = 0;
    }
    if (g_console.state == 0)
        openConsole(path);
    m2_sem_unlock(g_console.lock);
}

void m2_console_Free()
{
    if (!consoleReady() || !m2_sem_lock(g_console.lock))
        return;
    g_console.state = 0;
    closeConsoleFile();
    m2_sem_unlock(g_console.lock);
}

// Also gives up the lock and buffer, which m2_console_Free keeps; a later setup makes them anew.
void m2_console_Shutdown()
{
    g_console.state = 0;
    closeConsoleFile();
    m2_sem_free(g_console.lock);
    g_console.lock = nullptr;
    _m2_free(g_console.buffer);
    g_console.buffer = nullptr;
}

void m2_console_printf(const char* format, ...)
{
    // Testing the state first keeps a print after shutdown from creating the lock and buffer
    // again.
    if (g_console.state == 0 || !consoleReady() || !m2_sem_lock(g_console.lock))
        return;
    if (!g_console.file)
        m2_console_Setup(nullptr);
    if (g_console.file) {
        va_list args;
        va_start(args, format);
        int n = formatInto(g_console.buffer, kConsoleText, format, args);
        va_end(args);
        std::fwrite(g_console.buffer, 1, static_cast<size_t>(n), g_console.file);
        std::fflush(g_console.file);
    }
    m2_sem_unlock(g_console.lock);
}
