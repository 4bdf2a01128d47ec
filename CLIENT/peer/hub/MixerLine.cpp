/*
 * Reads and sets the speaker and microphone volumes through either a system mixer or the voice
 * kit. MixerOpen opens the mixer, hands it with the kit to two process-wide lines and lets
 * FindControl decide which of the two a line uses. The free functions then forward to the line
 * they name, whose volume calls convert between the 0 to 65535 scale and the kit's 0 to 255. The
 * lines hold plain pointers, so the mixer owned here must outlive their use of it.
 */
#include "MixerLine.h"

#include "VoiceKit.h"

#include <algorithm>
#include <memory>

namespace {

constexpr unsigned kKitLevelMax = 255;

// Owns the mixer that both lines point to; it is empty before MixerOpen and after MixerClose.
std::unique_ptr<ISystemMixer>& OpenSystem()
{
    static std::unique_ptr<ISystemMixer> system;
    return system;
}

} // namespace

// Forgets the device found before, so reads and writes fail until FindControl succeeds again.
int CMixerLine::Open(CVoiceKit* kit, ISystemMixer* system)
{
    m_kit = kit;
    m_system = system;
    m_onSystem = false;
    m_lineName.clear();
    m_controlName.clear();
    return 1;
}

void CMixerLine::Close()
{
    Open(nullptr);
}

int CMixerLine::FindControl(int speaker)
{
    // Cleared first, so that a search that finds nothing leaves a line on which reads and writes
    // return 0.
    m_lineName.clear();
    m_controlName.clear();
    m_onSystem = false;
    m_speaker = speaker != 0;
    if (m_system != nullptr) {
        const std::string device = m_system->FindDestination(m_speaker);
        const std::string control = device.empty() ? std::string() : m_system->FindSource(device, m_speaker);
        // A mixer device without a volume control is not enough: the search then goes on to the
        // kit.
        if (!control.empty()) {
            m_lineName = device;
            m_controlName = control;
            m_onSystem = true;
            return 1;
        }
    }
    if (m_kit == nullptr)
        return 0;
    IVoiceDevices& devices = m_kit->Devices();
    const auto names = speaker ? devices.OutputNames() : devices.InputNames();
    if (names.empty())
        return 0;
    m_speaker = speaker != 0;
    m_lineName = names.front();
    // Here the name only marks the line as found: the volume calls test it for empty and then use
    // the kit's level.
    m_controlName = m_speaker ? "Wave" : "Microphone";
    return 1;
}

int CMixerLine::GetVolume(DWORD& value) const
{
    if (m_lineName.empty() || m_controlName.empty())
        return 0;
    // m_onSystem is set only after m_system has answered, so the pointer needs no test of its own.
    if (m_onSystem)
        return m_system->GetVolume(m_lineName, m_speaker, value) ? 1 : 0;
    if (m_kit == nullptr)
        return 0;
    const int level = m_speaker ? m_kit->GIPSVE_GetSpeakerVolume() : m_kit->GIPSVE_GetMicVolume();
    if (level < 0)
        return 0;
    const DWORD span = m_maximum - m_minimum;
    // Half the divisor is added to round to the nearest value: level 128 gives 128 * 65535 / 255 =
    // 32896.
    value = m_minimum + static_cast<DWORD>((static_cast<unsigned long long>(level) * span + kKitLevelMax / 2)
                                           / kKitLevelMax);
    return 1;
}

int CMixerLine::SetVolume(DWORD value)
{
    if (m_lineName.empty() || m_controlName.empty())
        return 0;
    const DWORD clamped = std::clamp(value, m_minimum, m_maximum);
    if (m_onSystem)
        return m_system->SetVolume(m_lineName, m_speaker, clamped) ? 1 : 0;
    if (m_kit == nullptr)
        return 0;
    const DWORD span = m_maximum - m_minimum;
    // Rounded the same way: 32768 becomes level 128, which converts back to 32896, so a value set
    // on a kit line can read back slightly changed.
    const auto level = static_cast<unsigned>(
        (static_cast<unsigned long long>(clamped - m_minimum) * kKitLevelMax + span / 2) / span);
    const int result = m_speaker ? m_kit->GIPSVE_SetSpeakerVolume(level) : m_kit->GIPSVE_SetMicVolume(level);
    return result == 0 ? 1 : 0;
}

int CMixerLine::GetMute(bool& muted) const
{
    // On a kit line this returns 0 and leaves muted as it was.
    return m_onSystem && m_system->GetMute(m_lineName, m_speaker, muted) ? 1 : 0;
}

int CMixerLine::SetMute(bool muted)
{
    return m_onSystem && m_system->SetMute(m_lineName, m_speaker, muted) ? 1 : 0;
}

CMixerLine& MixerSpeakerLine()
{
    static CMixerLine line;
    return line;
}

CMixerLine& MixerMicLine()
{
    static CMixerLine line;
    return line;
}

int MixerOpen(CVoiceKit* kit)
{
    CVoiceKit* used = kit != nullptr ? kit : &GetVoiceKit();
    // This destroys the mixer of an earlier MixerOpen while the lines still point to it, so both
    // must be reopened below before anything uses them.
    OpenSystem() = OpenSystemMixer(SystemMixerChoiceInUse());
    MixerSpeakerLine().Open(used, OpenSystem().get());
    MixerSpeakerLine().FindControl(1);
    MixerMicLine().Open(used, OpenSystem().get());
    MixerMicLine().FindControl(0);
    return 1;
}

void MixerClose()
{
    // The lines let go of the mixer before it is destroyed.
    MixerSpeakerLine().Close();
    MixerMicLine().Close();
    OpenSystem().reset();
}

namespace {

int GetLine(const CMixerLine& line, DWORD& value, DWORD& minimum, DWORD& maximum)
{
    // The range is filled in even when reading the volume fails.
    minimum = line.Minimum();
    maximum = line.Maximum();
    return line.GetVolume(value);
}

} // namespace

int MixerGetSpeakerVolume(DWORD& value, DWORD& minimum, DWORD& maximum)
{
    return GetLine(MixerSpeakerLine(), value, minimum, maximum);
}

int MixerGetMicVolume(DWORD& value, DWORD& minimum, DWORD& maximum)
{
    return GetLine(MixerMicLine(), value, minimum, maximum);
}

int MixerSetSpeakerVolume(DWORD value)
{
    return MixerSpeakerLine().SetVolume(value);
}

int MixerSetMicVolume(DWORD value)
{
    return MixerMicLine().SetVolume(value);
}

int MixerSetVolume(int line, DWORD value)
{
    return line == MIXER_LINE_SPEAKER ? MixerSetSpeakerVolume(value) : MixerSetMicVolume(value);
}

int MixerGetVolume(int line, DWORD& value, DWORD& minimum, DWORD& maximum)
{
    return line == MIXER_LINE_SPEAKER ? MixerGetSpeakerVolume(value, minimum, maximum)
                                      : MixerGetMicVolume(value, minimum, maximum);
}

int MixerGetMute(int line, bool& muted)
{
    return (line == MIXER_LINE_SPEAKER ? MixerSpeakerLine() : MixerMicLine()).GetMute(muted);
}

int MixerSetMute(int line, bool muted)
{
    return (line == MIXER_LINE_SPEAKER ? MixerSpeakerLine() : MixerMicLine()).SetMute(muted);
}
