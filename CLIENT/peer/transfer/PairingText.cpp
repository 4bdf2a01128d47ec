/*
 * Makes the random letters, the random number and the clock-based prefix of pairing texts. Both
 * random functions draw on one helper that either fills the whole buffer from the kernel or aborts
 * the process, so they have no failure to report to their callers.
 */
#include "PairingText.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void FillRandom(void* bytes, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        // getrandom may give fewer bytes than asked for or be interrupted by a signal, so the loop
        // asks for the rest.
        const ssize_t n = ::getrandom(out + done, size - done, 0);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            std::abort(); // no source of randomness: no safe pairing text can be made
    }
}

} // namespace

void AppendRandomLetters(std::string& text, int count)
{
    while (count > 0) {
        unsigned char bytes[64];
        FillRandom(bytes, sizeof bytes);
        for (unsigned char b : bytes) {
            // 240 = 4 x 60: values at and above it would make the first letters likelier.
            if (b >= 240 || count == 0)
                continue;
            // The range runs from 'A' to '|', so punctuation such as '[' can occur.
            text.push_back(static_cast<char>('A' + b % 60));
            --count;
        }
    }
}

int RandomValue()
{
    unsigned int value = 0;
    FillRandom(&value, sizeof value);
    return static_cast<int>(value % (static_cast<unsigned int>(RAND_MAX) + 1u));
}

std::string PairingPrefix(std::uint32_t own, std::uint32_t peer)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    // Nothing is padded: 9 minutes, 5 seconds and 7 ms end the prefix in 957.
    std::snprintf(text, sizeof text, "%lu-%lu-%d%d%d", static_cast<unsigned long>(own),
                  static_cast<unsigned long>(peer), local.tm_min, local.tm_sec, static_cast<int>(ms));
    return text;
}
