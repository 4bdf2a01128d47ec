#include "AnimationTimer.h"

#include "TimerSource.h"

#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class TimerTarget final : public QObject {
protected:
    void timerEvent(QTimerEvent* event) override { AnimationTimer::TimerProc(event->timerId()); }
};

struct TimerState {
    std::vector<std::unique_ptr<AnimationTimerEntry>> entries;
    // Entries removed while a tick runs: the tick may still hold their addresses.
    std::vector<std::unique_ptr<AnimationTimerEntry>> retired;
    int tickDepth = 0;
    int timerId = 0;
    // Lives as long as the process (or the plug-in): it only receives the timer's events.
    std::unique_ptr<TimerTarget> target;
};

TimerState& State()
{
    static TimerState state;
    return state;
}

} // namespace

AnimationTimerEntry* AnimationTimer::Add(FacePicture* owner, AnimationCallback callback, UINT periodMs)
{
    if (!callback)
        return nullptr;
    TimerState& state = State();
    auto entry = std::make_unique<AnimationTimerEntry>();
    entry->owner = owner;
    entry->callback = callback;
    if (state.entries.empty()) {
        if (!state.target)
            state.target = std::make_unique<TimerTarget>();
        state.timerId = CurrentTimerSource().StartTimer(*state.target, periodMs);
        if (state.timerId == 0)
            return nullptr;
        entry->serial = 0;
    } else {
        entry->serial = state.entries.back()->serial + 1;
    }
    entry->timerId = state.timerId;
    state.entries.push_back(std::move(entry));
    return state.entries.back().get();
}

int AnimationTimer::Remove(AnimationTimerEntry* entry)
{
    TimerState& state = State();
    if (state.entries.empty())
        return 0;
    const auto found = std::find_if(state.entries.rbegin(), state.entries.rend(),
                                    [entry](const auto& held) { return held.get() == entry; });
    if (found != state.entries.rend()) {
        auto taken = std::move(*found);
        state.entries.erase(std::next(found).base());
        if (state.tickDepth > 0) {
            taken->removed = true;
            state.retired.push_back(std::move(taken));
        }
    }
    if (!state.entries.empty())
        return 1;
    CurrentTimerSource().StopTimer(*state.target, state.timerId);
    state.timerId = 0;
    return 1;
}

void AnimationTimer::TimerProc(int timerId)
{
    TimerState& state = State();
    if (timerId != state.timerId)
        return;
    std::vector<AnimationTimerEntry*> tick;
    tick.reserve(state.entries.size());
    for (const auto& entry : state.entries)
        tick.push_back(entry.get());
    ++state.tickDepth;
    for (AnimationTimerEntry* entry : tick) {
        if (!entry->removed)
            entry->callback(entry->owner);
    }
    if (--state.tickDepth == 0)
        state.retired.clear();
}

std::size_t AnimationTimer::EntryCount()
{
    return State().entries.size();
}

bool AnimationTimer::IsRunning()
{
    return State().timerId != 0;
}
