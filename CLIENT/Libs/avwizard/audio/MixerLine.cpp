/*
 * Keeps two volumes for the whole process behind one mutex and spreads each change made through
 * SetValue. The calling thread first runs the listeners, then posts a message to the windows. A
 * line object needs Open and then SelectLine before its value can be read or set.
 */
#include "MixerLine.h"

#include "WindowTable.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace {

struct Mixer {
    std::mutex mutex;
    DWORD values[2] = { 65535, 65535 };
    // A multiset, since several line objects may open the same window and each removes only its
    // own entry.
    std::multiset<HWND> windows;
    std::map<int, std::function<void(int, double)>> listeners;
    int nextKey = 1;
};

Mixer& TheMixer()
{
    static Mixer mixer;
    return mixer;
}

void Announce(int which, DWORD value)
{
    Mixer& mixer = TheMixer();
    // Copies are taken under the lock and used without it: a listener that asks for MixerVolume
    // would otherwise block on the mutex its own thread holds. The set gives a window opened twice
    // a single message.
    std::set<HWND> windows;
    std::map<int, std::function<void(int, double)>> listeners;
    {
        std::lock_guard lock(mixer.mutex);
        windows.insert(mixer.windows.begin(), mixer.windows.end());
        listeners = mixer.listeners;
    }
    for (const auto& [key, listener] : listeners)
        listener(which, value / 65535.0);
    for (HWND window : windows)
        PostMessage(window, MM_MIXM_CONTROL_CHANGE, 1, static_cast<LPARAM>(which + 1));
}

} // namespace

CMixerLine::~CMixerLine()
{
    if (!m_window)
        return;
    Mixer& mixer = TheMixer();
    std::lock_guard lock(mixer.mutex);
    // Erasing by iterator takes one entry; erasing by value would also drop those of other lines
    // on this window.
    mixer.windows.erase(mixer.windows.find(m_window));
}

bool CMixerLine::Open(HWND window)
{
    if (m_open)
        return true;
    m_open = true;
    m_window = window;
    if (window) {
        Mixer& mixer = TheMixer();
        std::lock_guard lock(mixer.mutex);
        mixer.windows.insert(window);
    }
    return true;
}

bool CMixerLine::SelectLine(int which)
{
    if (!m_open || (which != kMixerRecordingLine && which != kMixerSpeakerLine))
        return false;
    m_line = which;
    return true;
}

bool CMixerLine::GetValue(DWORD* value) const
{
    if (m_line < 0 || !value)
        return false;
    Mixer& mixer = TheMixer();
    std::lock_guard lock(mixer.mutex);
    *value = mixer.values[m_line];
    return true;
}

bool CMixerLine::SetValue(DWORD value)
{
    if (m_line < 0)
        return false;
    value = std::min<DWORD>(value, 65535);
    {
        Mixer& mixer = TheMixer();
        std::lock_guard lock(mixer.mutex);
        // An unchanged value is not announced, so a receiver that sets the same value back starts
        // no endless exchange.
        if (mixer.values[m_line] == value)
            return true;
        mixer.values[m_line] = value;
    }
    Announce(m_line, value);
    return true;
}

double MixerVolume(int which)
{
    if (which != kMixerRecordingLine && which != kMixerSpeakerLine)
        return 0.0;
    Mixer& mixer = TheMixer();
    std::lock_guard lock(mixer.mutex);
    return mixer.values[which] / 65535.0;
}

int AddMixerListener(std::function<void(int which, double volume)> listener)
{
    Mixer& mixer = TheMixer();
    std::lock_guard lock(mixer.mutex);
    const int key = mixer.nextKey++;
    mixer.listeners.emplace(key, std::move(listener));
    return key;
}

void RemoveMixerListener(int key)
{
    Mixer& mixer = TheMixer();
    std::lock_guard lock(mixer.mutex);
    mixer.listeners.erase(key);
}

// Silent: neither listeners nor windows hear of this change.
void ResetMixerVolumes()
{
    Mixer& mixer = TheMixer();
    std::lock_guard lock(mixer.mutex);
    mixer.values[0] = mixer.values[1] = 65535;
}
