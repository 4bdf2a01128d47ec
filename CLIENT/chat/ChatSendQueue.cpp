/*
 * Keeps sent texts in two deques behind one mutex: Append adds to m_waiting, MarkOverdue moves
 * aged texts on to m_unconfirmed, and Take removes a text from whichever deque holds it. The
 * public methods lock the mutex themselves and it is not recursive, so they must not call one
 * another under the lock; TakeFrom relies on its caller holding it.
 */
#include "ChatSendQueue.h"

#include "CommandMessage.h"

#include <algorithm>
#include <cstring>

bool CChatSendQueue::Append(const char* wire, DWORD now)
{
    char tid[CMD_MSG_VALUE_BUFFER_SIZE];
    if (!wire || !CommandMessageGetField(wire, "tid", tid, sizeof tid))
        return false;
    const std::lock_guard lock(m_mutex);
    m_waiting.push_back({tid, wire, now});
    return true;
}

std::optional<CChatSendQueue::Taken> CChatSendQueue::TakeFrom(std::deque<Entry>& entries, const char* tid,
                                                              bool unconfirmed)
{
    const auto it = std::find_if(entries.begin(), entries.end(), [tid](const Entry& e) { return e.tid == tid; });
    if (it == entries.end())
        return std::nullopt;
    // The wire text is moved out first, because erase destroys the entry.
    Taken taken{std::move(it->wire), unconfirmed};
    entries.erase(it);
    return taken;
}

std::optional<CChatSendQueue::Taken> CChatSendQueue::Take(const char* tid)
{
    if (!tid || !*tid)
        return std::nullopt;
    const std::lock_guard lock(m_mutex);
    if (auto taken = TakeFrom(m_waiting, tid, false))
        return taken;
    return TakeFrom(m_unconfirmed, tid, true);
}

std::vector<std::string> CChatSendQueue::MarkOverdue(DWORD now)
{
    const std::lock_guard lock(m_mutex);
    // The unsigned difference survives a wrap of the tick count: queued at 0xFFFFFF00 and checked
    // at 0x6D0 gives 0x7D0, which is 2000 and just overdue.
    std::vector<std::string> overdue;
    // Texts wait in the order they were sent, so the overdue ones are at the front.
    while (!m_waiting.empty() && static_cast<DWORD>(now - m_waiting.front().queuedAt) >= kAnswerWait) {
        // Copied for the caller before the next line moves the entry away.
        overdue.push_back(m_waiting.front().wire);
        m_unconfirmed.push_back(std::move(m_waiting.front()));
        m_waiting.pop_front();
    }
    return overdue;
}

int CChatSendQueue::Waiting() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_waiting.size());
}

int CChatSendQueue::Unconfirmed() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_unconfirmed.size());
}

std::vector<std::string> CChatSendQueue::UnconfirmedTexts() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const Entry& e : m_unconfirmed)
        texts.push_back(e.wire);
    return texts;
}
