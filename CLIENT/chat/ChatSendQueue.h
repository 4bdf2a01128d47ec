#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The chat texts a window has sent, in their wire form, until the server answers for them.
//
// A text that gets no answer in time is not dropped: it moves to the unconfirmed texts, which the
// window marks for the user, and a late acknowledgement still finds it there. Ages are measured on
// the tick count, so a text sent just before midnight ages like any other.
class CChatSendQueue {
public:
    // Waiting this long or longer without an answer makes a text unconfirmed.
    static constexpr DWORD kAnswerWait = 2000;

    struct Taken {
        std::string wire;
        bool wasUnconfirmed = false;
    };

    // Appends a text; false (nothing kept) when it has no tid.
    bool Append(const char* wire, DWORD now);
    // Takes the first text whose tid equals tid from the waiting texts, else from the unconfirmed ones;
    // the others keep their order.
    std::optional<Taken> Take(const char* tid);
    // Moves the texts that have waited kAnswerWait or longer to the unconfirmed ones and returns them.
    std::vector<std::string> MarkOverdue(DWORD now);

    int Waiting() const;
    int Unconfirmed() const;
    // The unconfirmed texts, oldest first.
    std::vector<std::string> UnconfirmedTexts() const;

private:
    struct Entry {
        std::string tid;
        std::string wire;
        DWORD queuedAt = 0;
    };

    static std::optional<Taken> TakeFrom(std::deque<Entry>& entries, const char* tid, bool unconfirmed);

    mutable std::mutex m_mutex;
    std::deque<Entry> m_waiting;
    std::deque<Entry> m_unconfirmed;
};
