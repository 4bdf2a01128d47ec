/*
 * Opens microphones and speakers through Qt Multimedia and moves voice in fixed frames of 16-bit
 * mono samples. Pick turns an index into a device, and Open builds the input or output around it
 * and hands it out only if Qt gave it a stream. That check is what lets ReadFrame and WriteFrame
 * use m_io without testing it.
 */
#include "QtVoiceDevices.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QMediaDevices>

#include <cstring>

namespace {

// Two bytes for each 16-bit sample of the single channel.
constexpr qsizetype kFrameBytes = kVoiceFrameSamples * 2;
// A microphone that runs ahead of the kit's clock loses its oldest frames beyond this many, so that the
// delay cannot grow without end.
constexpr qsizetype kMostFramesWaiting = 5;

QAudioFormat VoiceFormat()
{
    QAudioFormat format;
    format.setSampleRate(kVoiceSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

std::vector<std::string> Names(const QList<QAudioDevice>& devices)
{
    std::vector<std::string> names;
    for (const QAudioDevice& device : devices)
        names.push_back(device.description().toStdString());
    return names;
}

// A negative index means the system's default device. One past the end gives a null device, which
// Open turns into nullptr.
QAudioDevice Pick(const QList<QAudioDevice>& devices, int index, const QAudioDevice& fallback)
{
    if (index < 0)
        return fallback;
    return index < devices.size() ? devices.at(index) : QAudioDevice();
}

class CQtVoiceInput final : public IVoiceInput {
public:
    explicit CQtVoiceInput(const QAudioDevice& device) : m_source(device, VoiceFormat()) { m_io = m_source.start(); }
    ~CQtVoiceInput() override { m_source.stop(); }

    bool Opened() const { return m_io != nullptr; }

    bool ReadFrame(std::int16_t* pcm) override
    {
        m_pending.append(m_io->readAll());
        // The excess is rounded up to whole frames, so the cut stays on a frame boundary. With 6.5
        // frames pending it is 1.5 frames, so 2 are dropped and 4.5 remain.
        const qsizetype excess = m_pending.size() - kMostFramesWaiting * kFrameBytes;
        if (excess > 0)
            m_pending.remove(0, (excess + kFrameBytes - 1) / kFrameBytes * kFrameBytes);
        // Less than a frame stays in m_pending for the next call, and pcm is left untouched.
        if (m_pending.size() < kFrameBytes)
            return false;
        std::memcpy(pcm, m_pending.constData(), kFrameBytes);
        m_pending.remove(0, kFrameBytes);
        return true;
    }

    void SetVolume(double volume) override { m_source.setVolume(volume); }

private:
    QAudioSource m_source;
    QIODevice* m_io = nullptr;
    QByteArray m_pending;
};

class CQtVoiceOutput final : public IVoiceOutput {
public:
    explicit CQtVoiceOutput(const QAudioDevice& device) : m_sink(device, VoiceFormat())
    {
        // The size has to be set before start to take effect; it asks for room for eight frames.
        m_sink.setBufferSize(kFrameBytes * 8);
        m_io = m_sink.start();
    }
    ~CQtVoiceOutput() override { m_sink.stop(); }

    bool Opened() const { return m_io != nullptr; }

    // A speaker whose buffer is full skips the frame rather than hold up the kit.
    void WriteFrame(const std::int16_t* pcm) override
    {
        if (m_sink.bytesFree() >= kFrameBytes)
            m_io->write(reinterpret_cast<const char*>(pcm), kFrameBytes);
    }

    void SetVolume(double volume) override { m_sink.setVolume(volume); }

private:
    QAudioSink m_sink;
    QIODevice* m_io = nullptr;
};

// nullptr when the device is missing or does not start.
template <typename Device>
std::unique_ptr<Device> Open(const QAudioDevice& device)
{
    if (device.isNull())
        return nullptr;
    auto opened = std::make_unique<Device>(device);
    if (!opened->Opened())
        return nullptr;
    return opened;
}

} // namespace

std::vector<std::string> CQtVoiceDevices::InputNames()
{
    return Names(QMediaDevices::audioInputs());
}

std::vector<std::string> CQtVoiceDevices::OutputNames()
{
    return Names(QMediaDevices::audioOutputs());
}

std::unique_ptr<IVoiceInput> CQtVoiceDevices::OpenInput(int index)
{
    return Open<CQtVoiceInput>(Pick(QMediaDevices::audioInputs(), index, QMediaDevices::defaultAudioInput()));
}

std::unique_ptr<IVoiceOutput> CQtVoiceDevices::OpenOutput(int index)
{
    return Open<CQtVoiceOutput>(Pick(QMediaDevices::audioOutputs(), index, QMediaDevices::defaultAudioOutput()));
}
