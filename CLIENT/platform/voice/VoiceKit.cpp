/*
 * Runs voice channels over one microphone and one speaker in 20 ms steps. The GIPSVE_ calls mostly
 * just change settings and channel state under m_mutex; a step picks these up, opens or closes
 * devices to match, and then captures and plays one frame. A captured frame is encoded for each
 * sending channel and handed to the transports after m_mutex is released, under m_deliveryMutex.
 * Playing channels are mixed into m_played, which also serves as the echo reference for the next
 * capture.
 */
#include "VoiceKit.h"

#include "SystemVoiceDevices.h"
#include "VoiceCapturePath.h"
#include "VoiceKitChannel.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimerEvent>
#include <QtGlobal>

#include <algorithm>

// Drives the kit's audio every 20 ms on the kit's own thread.
class CVoiceKitTicker final : public QObject {
public:
    explicit CVoiceKitTicker(CVoiceKit& kit) : m_kit(kit) {}

    // Must run on the ticker's own thread, as Qt starts and kills timers only there. The interval
    // is 20 ms, the length of one frame.
    void Start() { m_timer = startTimer(1000 / 50, Qt::PreciseTimer); }
    void Stop()
    {
        if (m_timer != 0)
            killTimer(m_timer);
        m_timer = 0;
    }

protected:
    void timerEvent(QTimerEvent*) override { m_kit.ProcessFrame(); }

private:
    CVoiceKit& m_kit;
    int m_timer = 0;
};

namespace {

// Maps 0..255 to 0.0..1.0, so 128 gives about 0.5.
double VolumeFactor(unsigned int level)
{
    return std::min(level, 255U) / 255.0;
}

} // namespace

CVoiceKit::CVoiceKit(std::shared_ptr<IVoiceDevices> devices, Clock clock)
    : m_devices(std::move(devices)), m_clock(clock), m_played(kVoiceFrameSamples, 0)
{
}

CVoiceKit::~CVoiceKit()
{
    GIPSVE_Terminate();
}

// Returns -1 so that callers can store the error and leave in one statement.
int CVoiceKit::Fail(int error)
{
    m_lastError = error;
    return -1;
}

// The action runs with m_mutex held, so the channel cannot be deleted under it. It must not wait
// for delivery: a transport call in progress may itself need m_mutex.
template <typename Action>
int CVoiceKit::OnChannel(int channel, Action action)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_channels.find(channel);
    return it == m_channels.end() ? Fail(kVoiceErrBadChannel) : action(*it->second);
}

int CVoiceKit::GIPSVE_Init()
{
    std::lock_guard lock(m_mutex);
    if (m_initialised)
        return 0;
    // One direction is enough: a machine with speakers but no microphone still initialises. On
    // failure m_initialised stays false, so a later call tries again.
    m_noDevices = !m_devices || (m_devices->InputNames().empty() && m_devices->OutputNames().empty());
    if (m_noDevices)
        return Fail(kVoiceErrNoAudioDevice);
    m_initialised = true;
    // With any other clock no thread is made, and steps happen only when ProcessFrame is called
    // from outside.
    if (m_clock == Clock::OwnThread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("voice kit"));
        m_ticker = new CVoiceKitTicker(*this);
        m_ticker->moveToThread(m_thread.get());
        // Naming the ticker as context makes Start run on the kit's thread, to which the ticker
        // has just been moved.
        QObject::connect(m_thread.get(), &QThread::started, m_ticker, [ticker = m_ticker] { ticker->Start(); });
        m_thread->start();
    }
    return 0;
}

int CVoiceKit::GIPSVE_Terminate()
{
    // The kit's thread cannot end itself: the blocking call and the wait below would wait for the
    // very thread they run on.
    if (m_thread && QThread::currentThread() == m_thread.get())
        return Fail(kVoiceErrBadArgument);
    {
        // Clearing the channels first leaves later steps nothing to send or play. The lock ends
        // with this block, so a transport call still running can finish.
        std::lock_guard lock(m_mutex);
        m_initialised = false;
        m_channels.clear();
    }
    WaitForDelivery();
    if (!m_thread) {
        CloseDevices();
        return 0;
    }
    // Devices are closed on the thread that opened them, and the blocking call returns only when
    // the timer is stopped too.
    QMetaObject::invokeMethod(
        m_ticker,
        [this] {
            m_ticker->Stop();
            CloseDevices();
        },
        Qt::BlockingQueuedConnection);
    // The ticker may be deleted from here only once its thread has ended. Resetting m_thread lets
    // a later Init start afresh.
    m_thread->quit();
    m_thread->wait();
    delete m_ticker;
    m_ticker = nullptr;
    m_thread.reset();
    return 0;
}

int CVoiceKit::GIPSVE_SetAGCStatus(int mode)
{
    std::lock_guard lock(m_mutex);
    m_automaticGain = mode != 0;
    return 0;
}

// The kit has no network of its own: every channel uses the program's transport.
int CVoiceKit::GIPSVE_SetNetworkStatus(int type)
{
    return type == 0 ? 0 : Fail(kVoiceErrBadArgument);
}

int CVoiceKit::GIPSVE_SetECStatus(int on)
{
    std::lock_guard lock(m_mutex);
    m_echoControl = on != 0;
    return 0;
}

int CVoiceKit::GIPSVE_SetSoundDevices(int waveIn, int waveOut, int)
{
    // The device lists are read before m_mutex is taken, so a slow query does not hold up a step.
    // With two microphones, -1, 0 and 1 are accepted.
    const int inputs = m_devices ? static_cast<int>(m_devices->InputNames().size()) : 0;
    const int outputs = m_devices ? static_cast<int>(m_devices->OutputNames().size()) : 0;
    if (waveIn < -1 || waveIn >= inputs || waveOut < -1 || waveOut >= outputs)
        return Fail(kVoiceErrBadDevice);
    std::lock_guard lock(m_mutex);
    // Only the choice is stored; the next step sees that it differs from the open device and
    // reopens.
    m_inputDevice = waveIn;
    m_outputDevice = waveOut;
    return 0;
}

int CVoiceKit::GIPSVE_SetSpeakerVolume(unsigned int level)
{
    if (level > 255)
        return Fail(kVoiceErrBadArgument);
    std::lock_guard lock(m_mutex);
    m_speakerVolume = level;
    return 0;
}

int CVoiceKit::GIPSVE_GetSpeakerVolume()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_speakerVolume);
}

int CVoiceKit::GIPSVE_SetMicVolume(unsigned int level)
{
    if (level > 255)
        return Fail(kVoiceErrBadArgument);
    std::lock_guard lock(m_mutex);
    m_micVolume = level;
    return 0;
}

int CVoiceKit::GIPSVE_GetMicVolume()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_micVolume);
}

int CVoiceKit::GIPSVE_GetInputLevel()
{
    return m_inputLevel;
}

int CVoiceKit::GIPSVE_CreateChannel()
{
    std::lock_guard lock(m_mutex);
    if (!m_initialised)
        return Fail(kVoiceErrNotInitialised);
    // Numbers keep rising after deletions and restarts, so a stale one is not mistaken for a newer
    // channel.
    const int channel = m_nextChannel++;
    m_channels.emplace(channel, std::make_unique<CVoiceKitChannel>());
    return channel;
}

int CVoiceKit::GIPSVE_DeleteChannel(int channel)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_channels.erase(channel) == 0)
            return Fail(kVoiceErrBadChannel);
    }
    // Waits with m_mutex released. Unless called from within a transport call, no packet of this
    // channel is still being sent on return.
    WaitForDelivery();
    return 0;
}

int CVoiceKit::GIPSVE_EnableRTCP(int channel, int on)
{
    return OnChannel(channel, [&](CVoiceKitChannel& ch) {
        ch.rtcp = on != 0;
        return 0;
    });
}

int CVoiceKit::GIPSVE_SetSendTransport(int channel, CVoiceTransport& transport)
{
    return OnChannel(channel, [&](CVoiceKitChannel& ch) {
        // Only the address is kept: the transport must live until the channel has stopped sending
        // or is deleted.
        ch.transport = &transport;
        return 0;
    });
}

int CVoiceKit::GIPSVE_GetNofCodecs()
{
    return VoiceCodecCount();
}

int CVoiceKit::GIPSVE_GetCodec(int index, VoiceCodecInst& codec)
{
    return VoiceCodecAt(index, codec) ? 0 : Fail(kVoiceErrBadArgument);
}

int CVoiceKit::GIPSVE_SetSendCodec(int channel, const VoiceCodecInst& codec)
{
    return OnChannel(channel, [&](CVoiceKitChannel& ch) {
        return ch.SetSendCodec(codec) ? 0 : Fail(kVoiceErrCodecRefused);
    });
}

int CVoiceKit::GIPSVE_StartSend(int channel)
{
    return OnChannel(channel, [&](CVoiceKitChannel& ch) {
        // A codec and a transport must both be set before sending starts; lacking either gives the
        // same error.
        if (!ch.HasSendCodec() || !ch.transport)
            return Fail(kVoiceErrNoSendCodec);
        ch.sending = true;
        return 0;
    });
}

int CVoiceKit::GIPSVE_StopSend(int channel)
{
    const int result = OnChannel(channel, [](CVoiceKitChannel& ch) {
        ch.sending = false;
        return 0;
    });
    // Clearing the flag keeps the channel out of later batches; the wait covers a batch already
    // collected.
    if (result == 0)
        WaitForDelivery();
    return result;
}

int CVoiceKit::GIPSVE_StartPlayout(int channel)
{
    return OnChannel(channel, [](CVoiceKitChannel& ch) {
        ch.playing = true;
        return 0;
    });
}

int CVoiceKit::GIPSVE_StopPlayout(int channel)
{
    // Needs no wait, because mixing happens entirely under m_mutex.
    return OnChannel(channel, [](CVoiceKitChannel& ch) {
        ch.playing = false;
        return 0;
    });
}

int CVoiceKit::GIPSVE_ReceivedRTPPacket(int channel, const void* data, int length)
{
    return OnChannel(channel, [&](CVoiceKitChannel& ch) {
        return ch.Receive(static_cast<const std::uint8_t*>(data), length) ? 0 : Fail(kVoiceErrBadPacket);
    });
}

int CVoiceKit::GIPSVE_GetOutputLevel(int channel)
{
    return OnChannel(channel, [](CVoiceKitChannel& ch) { return ch.OutputLevel(); });
}

// A transport call may itself stop its channel; waiting for its own delivery would never end.
void CVoiceKit::WaitForDelivery()
{
    if (m_deliveringThread.load() == std::this_thread::get_id())
        return;
    // Taken and released at once: getting the lock just proves that the batch in progress is out.
    std::lock_guard delivery(m_deliveryMutex);
}

// The order matters: UpdateDevices creates the capture path that Capture uses, and Capture needs
// m_played before Playout overwrites it with the new frame.
void CVoiceKit::ProcessFrame()
{
    UpdateDevices();
    Capture();
    Playout();
}

void CVoiceKit::UpdateDevices()
{
    bool wantInput = false;
    bool wantOutput = false;
    int inputDevice = -1;
    int outputDevice = -1;
    double micVolume = 0.0;
    double speakerVolume = 0.0;
    bool echoControl = false;
    bool automaticGain = false;
    {
        // Copies all settings in one go, so that opening a device below does not block callers on
        // m_mutex.
        std::lock_guard lock(m_mutex);
        for (const auto& [id, ch] : m_channels) {
            wantInput = wantInput || ch->sending;
            wantOutput = wantOutput || ch->playing;
        }
        wantInput = wantInput && m_initialised;
        wantOutput = wantOutput && m_initialised;
        inputDevice = m_inputDevice;
        outputDevice = m_outputDevice;
        micVolume = VolumeFactor(m_micVolume);
        speakerVolume = VolumeFactor(m_speakerVolume);
        echoControl = m_echoControl;
        automaticGain = m_automaticGain;
    }
    if (!wantInput || inputDevice != m_openInput) {
        m_input.reset();
        // -2 stands for nothing open, since -1 already names the default device.
        m_openInput = -2;
    }
    if (!wantOutput || outputDevice != m_openOutput) {
        m_output.reset();
        m_openOutput = -2;
    }
    if (wantInput && !m_input && m_devices) {
        m_input = m_devices->OpenInput(inputDevice);
        m_openInput = inputDevice;
        // No volume factor is negative, so this forces the volume to be set on the new device.
        m_appliedMicVolume = -1.0;
        // Tried again every step, told once.
        if (!m_input && !m_inputFailed)
            qWarning("voice kit: microphone %d cannot be opened", inputDevice);
    }
    if (wantOutput && !m_output && m_devices) {
        m_output = m_devices->OpenOutput(outputDevice);
        m_openOutput = outputDevice;
        m_appliedSpeakerVolume = -1.0;
        if (!m_output && !m_outputFailed)
            qWarning("voice kit: speaker %d cannot be opened", outputDevice);
    }
    // Updated after the warnings above, so a failure is reported again only if the device had
    // opened or was not wanted in between.
    m_inputFailed = wantInput && !m_input;
    m_outputFailed = wantOutput && !m_output;
    if (m_input && micVolume != m_appliedMicVolume) {
        m_input->SetVolume(micVolume);
        m_appliedMicVolume = micVolume;
    }
    if (m_output && speakerVolume != m_appliedSpeakerVolume) {
        m_output->SetVolume(speakerVolume);
        m_appliedSpeakerVolume = speakerVolume;
    }
    if (!m_capturePath)
        m_capturePath = std::make_unique<CVoiceCapturePath>();
    m_capturePath->SetEchoControl(echoControl);
    m_capturePath->SetAutomaticGain(automaticGain);
}

VoiceDeviceTrouble CVoiceKit::DeviceTrouble() const
{
    VoiceDeviceTrouble trouble;
    trouble.microphone = m_inputFailed;
    trouble.speaker = m_outputFailed;
    trouble.none = m_noDevices;
    return trouble;
}

void CVoiceKit::CloseDevices()
{
    m_inputFailed = false;
    m_outputFailed = false;
    m_input.reset();
    m_output.reset();
    m_openInput = -2;
    m_openOutput = -2;
    m_inputLevel = 0;
}

void CVoiceKit::Capture()
{
    std::int16_t pcm[kVoiceFrameSamples];
    // A microphone with no whole frame ready keeps its last level; a missing one shows zero.
    if (!m_input || !m_input->ReadFrame(pcm)) {
        if (!m_input)
            m_inputLevel = 0;
        return;
    }
    // Measured before echo removal and gain, so the level shows the microphone's raw input.
    m_inputLevel = VoiceLevel(pcm, kVoiceFrameSamples);
    m_capturePath->Process(pcm, m_played.data());

    // Each entry carries its own transport, number and bytes, so sending does not touch a channel
    // that may be deleted meanwhile.
    std::vector<OutgoingPacket> outgoing;
    std::unique_lock table(m_mutex);
    for (const auto& [id, ch] : m_channels) {
        if (!ch->sending || !ch->transport)
            continue;
        std::vector<std::uint8_t> packet = ch->EncodeFrame(pcm);
        if (!packet.empty())
            outgoing.push_back({ ch->transport, id, std::move(packet) });
    }
    // The delivery lock is taken before the table is let go: a channel stopped from now on waits until
    // these packets are out, and one stopped earlier is not among them.
    std::lock_guard delivery(m_deliveryMutex);
    // Released before sending, so a transport can call back into the kit.
    table.unlock();
    // Lets WaitForDelivery recognise a call made from inside SendPacket on this thread.
    m_deliveringThread = std::this_thread::get_id();
    for (const OutgoingPacket& packet : outgoing)
        packet.transport->SendPacket(packet.channel, packet.bytes.data(), static_cast<int>(packet.bytes.size()));
    m_deliveringThread = std::thread::id();
}

void CVoiceKit::Playout()
{
    // Cleared even without a speaker, so the next capture gets silence as its echo reference and
    // not an old frame.
    std::fill(m_played.begin(), m_played.end(), std::int16_t{ 0 });
    if (!m_output)
        return;
    // Summed in int and clamped afterwards: 30000 + 10000 becomes 32767, where 16 bits would wrap
    // to a negative value.
    int mix[kVoiceFrameSamples] = {};
    {
        std::lock_guard lock(m_mutex);
        std::int16_t pcm[kVoiceFrameSamples];
        for (const auto& [id, ch] : m_channels) {
            if (!ch->playing)
                continue;
            ch->PlayoutFrame(pcm);
            for (int i = 0; i < kVoiceFrameSamples; ++i)
                mix[i] += pcm[i];
        }
    }
    for (int i = 0; i < kVoiceFrameSamples; ++i)
        m_played[i] = static_cast<std::int16_t>(std::clamp(mix[i], -32768, 32767));
    m_output->WriteFrame(m_played.data());
}

namespace {

std::mutex g_kitMutex;
std::shared_ptr<IVoiceDevices> g_kitDevices;

} // namespace

// Has an effect only before the first GetVoiceKit call, which fixes the devices for the rest of
// the run.
void SetVoiceKitDevices(std::shared_ptr<IVoiceDevices> devices)
{
    std::lock_guard lock(g_kitMutex);
    g_kitDevices = std::move(devices);
}

CVoiceKit& GetVoiceKit()
{
    // Built once, on first use; without devices set beforehand, the system's are taken.
    static CVoiceKit kit([] {
        std::lock_guard lock(g_kitMutex);
        return g_kitDevices ? g_kitDevices : SystemVoiceDevices();
    }());
    return kit;
}
