/*
 * Reads and sets volume and mute of PulseAudio devices by turning the asynchronous client API into
 * blocking calls. Each request starts an operation whose callback writes into a local variable of
 * the caller, and Finish turns the main loop until the operation ends or the time is up. No thread
 * runs the loop in between, so callbacks arrive only during these calls. Connect must have
 * succeeded before the other methods can be used, as they rely on its context and loop.
 */
#include "PulseMixer.h"

#include <QLoggingCategory>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(lcPulseMixer, "vorlan.media.pulse")

namespace {

// A server that does not answer within this time counts as gone; the call window must not freeze.
constexpr auto kAnswerTime = std::chrono::milliseconds(2000);
constexpr int kPollMicroseconds = 10000;
constexpr DWORD kScaleMax = 65535;

// One turn of the loop, waiting at most a poll interval for the server.
bool Turn(pa_mainloop* loop)
{
    // The main loop demands this order for each turn: prepare sets the timeout, poll waits,
    // dispatch runs the callbacks. A negative result from one of them ends the turn as failed.
    return pa_mainloop_prepare(loop, kPollMicroseconds) >= 0 && pa_mainloop_poll(loop) >= 0
           && pa_mainloop_dispatch(loop) >= 0;
}

// The server calls this once with the device and once more with eol set to close the list; an
// unknown name brings just a negative eol, so found stays false. The strings are copied because
// info lives only as long as the callback.
template <typename Info>
void KeepDevice(const Info* info, int eol, void* state)
{
    if (eol != 0 || info == nullptr)
        return;
    auto& device = *static_cast<CPulseMixer::DeviceState*>(state);
    device.found = true;
    device.description = info->description ? info->description : "";
    device.channels = info->volume.channels;
    device.volume = pa_cvolume_avg(&info->volume);
    device.muted = info->mute != 0;
}

void KeepSink(pa_context*, const pa_sink_info* info, int eol, void* state)
{
    KeepDevice(info, eol, state);
}

void KeepSource(pa_context*, const pa_source_info* info, int eol, void* state)
{
    KeepDevice(info, eol, state);
}

struct Defaults {
    std::string sink;
    std::string source;
};

void KeepDefaults(pa_context*, const pa_server_info* info, void* out)
{
    if (info == nullptr)
        return;
    auto& defaults = *static_cast<Defaults*>(out);
    defaults.sink = info->default_sink_name ? info->default_sink_name : "";
    defaults.source = info->default_source_name ? info->default_source_name : "";
}

// An operation can finish although the server refused the change, so the setters check this flag
// besides the result of Finish.
void KeepSuccess(pa_context*, int success, void* out)
{
    *static_cast<bool*>(out) = success != 0;
}

} // namespace

CPulseMixer::~CPulseMixer()
{
    // The context uses the loop's API and has to go before the loop. Either pointer may be null
    // when Connect gave up halfway.
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_mainloop_free(m_loop);
}

std::unique_ptr<CPulseMixer> CPulseMixer::Connect(const std::string& server)
{
    std::unique_ptr<CPulseMixer> mixer(new CPulseMixer);
    mixer->m_loop = pa_mainloop_new();
    if (!mixer->m_loop)
        return nullptr;
    mixer->m_context = pa_context_new(pa_mainloop_get_api(mixer->m_loop), "Vorlan");
    if (!mixer->m_context)
        return nullptr;
    const char* address = server.empty() ? nullptr : server.c_str();
    if (pa_context_connect(mixer->m_context, address, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || !mixer->WaitReady()) {
        qCInfo(lcPulseMixer) << "no PulseAudio server" << QString::fromStdString(server) << "answers";
        return nullptr;
    }
    return mixer;
}

// Connecting goes through several good states before READY, so the loop is turned until that
// state, a failed state or the deadline comes.
bool CPulseMixer::WaitReady()
{
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    while (std::chrono::steady_clock::now() < deadline) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state) || !Turn(m_loop))
            return false;
    }
    return false;
}

// Takes over the caller's reference to the operation and releases it on every path past the null
// check. A lost connection ends the wait early instead of using up the whole time.
bool CPulseMixer::Finish(pa_operation* operation)
{
    if (!operation)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    bool done = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const pa_operation_state_t state = pa_operation_get_state(operation);
        if (state != PA_OPERATION_RUNNING) {
            done = state == PA_OPERATION_DONE;
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) || !Turn(m_loop))
            break;
    }
    // Cancelling keeps a late answer from calling back with a pointer to a local variable that is
    // gone by then.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!done)
        qCWarning(lcPulseMixer) << "the PulseAudio server did not answer";
    return done;
}

bool CPulseMixer::Query(const std::string& device, bool speaker, DeviceState& state)
{
    // Clears what an earlier query may have left, above all found, which the callback only ever
    // sets to true.
    state = DeviceState{};
    pa_operation* operation = speaker
        ? pa_context_get_sink_info_by_name(m_context, device.c_str(), KeepSink, &state)
        : pa_context_get_source_info_by_name(m_context, device.c_str(), KeepSource, &state);
    return Finish(operation) && state.found;
}

std::string CPulseMixer::FindDestination(bool speaker)
{
    Defaults defaults;
    if (!Finish(pa_context_get_server_info(m_context, KeepDefaults, &defaults)))
        return {};
    return speaker ? defaults.sink : defaults.source;
}

std::string CPulseMixer::FindSource(const std::string& device, bool speaker)
{
    DeviceState state;
    if (device.empty() || !Query(device, speaker, state) || state.channels == 0)
        return {};
    // A device without a description is shown under its own name.
    return state.description.empty() ? device : state.description;
}

bool CPulseMixer::GetVolume(const std::string& device, bool speaker, DWORD& value)
{
    DeviceState state;
    if (!Query(device, speaker, state))
        return false;
    // PulseAudio allows levels above PA_VOLUME_NORM (65536); they are reported as full scale.
    // Adding half the divisor rounds to nearest: level 32768 gives 32768, and level 65536 gives
    // 65535.
    const auto level = static_cast<unsigned long long>(std::min<unsigned>(state.volume, PA_VOLUME_NORM));
    value = static_cast<DWORD>((level * kScaleMax + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM);
    return true;
}

bool CPulseMixer::SetVolume(const std::string& device, bool speaker, DWORD value)
{
    DeviceState state;
    if (!Query(device, speaker, state))
        return false;
    const DWORD clamped = std::min(value, kScaleMax);
    pa_cvolume volume;
    // All channels get the same level, and the queried channel count makes the volume fit the
    // device. The rounding mirrors GetVolume: 32768 is stored as 32769, which GetVolume reads back
    // as 32768.
    pa_cvolume_set(&volume, state.channels,
                   static_cast<pa_volume_t>((static_cast<unsigned long long>(clamped) * PA_VOLUME_NORM + kScaleMax / 2)
                                            / kScaleMax));
    bool accepted = false;
    pa_operation* operation = speaker
        ? pa_context_set_sink_volume_by_name(m_context, device.c_str(), &volume, KeepSuccess, &accepted)
        : pa_context_set_source_volume_by_name(m_context, device.c_str(), &volume, KeepSuccess, &accepted);
    return Finish(operation) && accepted;
}

bool CPulseMixer::GetMute(const std::string& device, bool speaker, bool& muted)
{
    DeviceState state;
    if (!Query(device, speaker, state))
        return false;
    muted = state.muted;
    return true;
}

bool CPulseMixer::SetMute(const std::string& device, bool speaker, bool muted)
{
    bool accepted = false;
    pa_operation* operation = speaker
        ? pa_context_set_sink_mute_by_name(m_context, device.c_str(), muted ? 1 : 0, KeepSuccess, &accepted)
        : pa_context_set_source_mute_by_name(m_context, device.c_str(), muted ? 1 : 0, KeepSuccess, &accepted);
    return Finish(operation) && accepted;
}
