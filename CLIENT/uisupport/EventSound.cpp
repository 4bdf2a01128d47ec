/*
 * Plays short sounds by index through a replaceable output. Every play and stop goes through
 * Output(), which picks the installed output if there is one and otherwise the media library's.
 * That one is created lazily, so stopping or asking whether something plays does not load the
 * library.
 */
#include "EventSound.h"

#include "AppFolder.h"
#include "ClientSettings.h"
#include "MediaModule.h"

#include <memory>

namespace {

constexpr const char* kSoundFiles[kEventSoundCount] = {
    "sound/startup.wav", "sound/sendmsg.wav", "sound/msgcoming.wav", "sound/folder.wav",
    "sound/somelink.wav", "sound/online.wav", "sound/ring.wav", "sound/call.wav",
};

// The media library's output, loaded at the first sound played: nothing is loaded for a sound that is only
// stopped or asked about. Without the library nothing plays.
class CSystemSoundOutput final : public IEventSoundOutput {
public:
    bool IsPlaying() const override { return m_output && m_output->IsPlaying(); }

    void Play(const QString& path, bool loop) override
    {
        if (IEventSoundOutput* output = Loaded())
            output->Play(path, loop);
    }

    void Stop() override
    {
        if (m_output)
            m_output->Stop();
    }

private:
    IEventSoundOutput* Loaded()
    {
        if (m_tried)
            return m_output.get();
        // Set before the attempt, so a failed load is not repeated: later sounds return null here
        // and stay silent.
        m_tried = true;
        const auto create =
            reinterpret_cast<PFN_CreateEventSoundOutput>(MediaModuleExport(kCreateEventSoundOutputExport));
        if (create)
            m_output.reset(create(ReportUnreadableDataFile));
        return m_output.get();
    }

    bool m_tried = false;
    std::unique_ptr<IEventSoundOutput> m_output;
};

CSystemSoundOutput& SystemOutput()
{
    static CSystemSoundOutput output;
    return output;
}

// Returns a reference to the pointer so that SetEventSoundOutput can assign it. The output is not
// owned: whoever installs it must keep it alive until it is replaced.
IEventSoundOutput*& InstalledOutput()
{
    static IEventSoundOutput* output = nullptr;
    return output;
}

IEventSoundOutput& Output()
{
    IEventSoundOutput* installed = InstalledOutput();
    return installed ? *installed : SystemOutput();
}

} // namespace

IEventSoundOutput* SetEventSoundOutput(IEventSoundOutput* output)
{
    IEventSoundOutput* previous = InstalledOutput();
    InstalledOutput() = output;
    return previous;
}

QString EventSoundPath(int index)
{
    if (index < 0 || index >= kEventSoundCount)
        return {};
    return QString::fromStdString(GetAppPath(kSoundFiles[index]));
}

void PlayEventSound(int index)
{
    if (!g_Settings.bSoundOn || index < 0 || index >= kEventSoundCount)
        return;
    // Indexes 6 and 7 repeat until stopped. They yield to a sound already playing, so a second
    // ring does not restart the first; 0 to 5 skip that check, so sound 2 cuts off a looping 6.
    const bool loop = index >= 6;
    if (loop && Output().IsPlaying())
        return;
    Output().Play(EventSoundPath(index), loop);
}

// Does not look at bSoundOn, so a loop begun before the option was turned off can still be ended.
void StopEventSound() { Output().Stop(); }
