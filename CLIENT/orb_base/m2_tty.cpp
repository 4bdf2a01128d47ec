/*
 * Reads one line from standard input key by key, echoing a login name as typed and a password as
 * stars. Both public calls print their prompt and hand over to readKeys, which holds the console
 * in raw mode for its own duration, edits the keys in a local array, then copies the result out,
 * cut to fit and zero-terminated.
 */
#include "m2_tty.h"

#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kMaxKeys = 128;

// Puts the console into key-by-key mode without echo for as long as it lives.
class RawConsole {
public:
    RawConsole()
    {
        // When standard input is no terminal, nothing is switched and m_active stays false, so the
        // destructor has nothing to restore.
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios raw = m_saved;
        // With ISIG off, Ctrl-C arrives as byte 3 instead of raising a signal; readKeys ends on
        // it, so the destructor still restores the console.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        m_active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawConsole()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    }
    RawConsole(const RawConsole&) = delete;
    RawConsole& operator=(const RawConsole&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

void put(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void readKeys(char* buffer, int size, bool secret)
{
    char typed[kMaxKeys + 2] = {};
    int kept = 0;
    int keys = size < kMaxKeys ? size : kMaxKeys;
    RawConsole console;
    for (int k = 0; k < keys; ++k) {
        unsigned char key = 0;
        if (read(STDIN_FILENO, &key, 1) != 1)
            break;
        if (key == '\r' || key == '\n' || key == 3)
            break;
        if (key == 8 || key == 127) {
            if (kept > 0) {
                --kept;
                put("\b \b");
            }
            continue;
        }
        if (key < 32 || kept > kMaxKeys)
            continue;
        typed[kept++] = static_cast<char>(key);
        char echo[2] = {secret ? '*' : static_cast<char>(key), 0};
        put(echo);
    }
    while (kept > 0 && (typed[kept - 1] == ' ' || typed[kept - 1] == '\t'))
        --kept;
    if (!buffer || size < 1)
        return;
    // One byte is left for the terminator: a size of 8 copies at most 7 characters.
    int n = kept < size - 1 ? kept : size - 1;
    std::memcpy(buffer, typed, static_cast<size_t>(n));
    buffer[n] = 0;
}

} // namespace

void m2_TTY_GetLoginName(const char* prompt, char* buffer, int size)
{
    if (prompt)
        put(prompt);
    readKeys(buffer, size, false);
}

void m2_TTY_GetPassword(char* buffer, int size)
{
    put("Enter password:");
    readKeys(buffer, size, true);
    put("\n");
    put("\n");
}
