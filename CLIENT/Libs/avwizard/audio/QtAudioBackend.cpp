/*
 * Lists, opens and plays sound devices through Qt Multimedia and picks the backend in use. Devices
 * are looked up by id anew at each open, so a stream for one unplugged since it was listed comes
 * back null. Streams are returned already started and stop when their owner destroys them; the
 * looping sound belongs to the backend, which holds one at a time.
 */
#include "QtAudioBackend.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <optional>
#include <utility>

namespace {

QAudioFormat TestFormat()
{
    QAudioFormat format;
    format.setSampleRate(kTestSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

std::vector<AudioDeviceEntry> Entries(const QList<QAudioDevice>& devices)
{
    std::vector<AudioDeviceEntry> entries;
    for (const QAudioDevice& device : devices)
        entries.push_back({ device.id().toStdString(), device.description() });
    return entries;
}

// An id that no present device has gives nullopt, which the callers turn into null or the default
// device.
std::optional<QAudioDevice> Find(const QList<QAudioDevice>& devices, const std::string& id)
{
    for (const QAudioDevice& device : devices) {
        if (device.id().toStdString() == id)
            return device;
    }
    return std::nullopt;
}

class CQtCapture final : public IAudioCapture {
public:
    CQtCapture(const QAudioDevice& device, std::function<void(const QByteArray&)> data, std::function<void()> lost)
        : m_source(device, TestFormat()), m_data(std::move(data)), m_lost(std::move(lost))
    {
    }
    ~CQtCapture() override
    {
        // Stopping changes the state; disconnected first, the source cannot call into an object
        // being destroyed.
        QObject::disconnect(&m_source, nullptr, nullptr, nullptr);
        m_source.stop();
    }

    bool Start()
    {
        m_io = m_source.start();
        // A start that fails is told by the return value alone: the signals are connected only
        // afterwards, so lost is not called.
        if (!m_io || m_source.error() != QAudio::NoError)
            return false;
        QObject::connect(m_io, &QIODevice::readyRead, m_io, [this] { m_data(m_io->readAll()); });
        QObject::connect(&m_source, &QAudioSource::stateChanged, &m_source, [this](QAudio::State state) {
            // A stop without an error is no loss. The exchange empties m_lost before the call, so
            // a second report finds nothing to call.
            if (state == QAudio::StoppedState && m_source.error() != QAudio::NoError && m_lost)
                std::exchange(m_lost, nullptr)();
        });
        return true;
    }

    void SetVolume(double volume) override { m_source.setVolume(volume); }

private:
    QAudioSource m_source;
    // Owned by m_source, so it is not deleted here.
    QIODevice* m_io = nullptr;
    std::function<void(const QByteArray&)> m_data;
    std::function<void()> m_lost;
};

class CQtPlayback final : public IAudioPlayback {
public:
    explicit CQtPlayback(const QAudioDevice& device) : m_sink(device, TestFormat()) {}
    ~CQtPlayback() override { m_sink.stop(); }

    bool Start()
    {
        m_io = m_sink.start();
        return m_io && m_sink.error() == QAudio::NoError;
    }

    void Write(const QByteArray& samples) override
    {
        if (m_io)
            m_io->write(samples);
    }

    void SetVolume(double volume) override { m_sink.setVolume(volume); }

private:
    QAudioSink m_sink;
    QIODevice* m_io = nullptr;
};

} // namespace

CQtAudioBackend::CQtAudioBackend() = default;
CQtAudioBackend::~CQtAudioBackend() = default;

std::vector<AudioDeviceEntry> CQtAudioBackend::Inputs()
{
    return Entries(QMediaDevices::audioInputs());
}

std::vector<AudioDeviceEntry> CQtAudioBackend::Outputs()
{
    return Entries(QMediaDevices::audioOutputs());
}

std::unique_ptr<IAudioCapture> CQtAudioBackend::OpenCapture(const std::string& id,
                                                            std::function<void(const QByteArray&)> data,
                                                            std::function<void()> lost)
{
    const std::optional<QAudioDevice> device = Find(QMediaDevices::audioInputs(), id);
    // A device that does not take 8000 Hz mono 16-bit samples is refused, since nothing here
    // converts them.
    if (!device || !device->isFormatSupported(TestFormat()))
        return nullptr;
    auto capture = std::make_unique<CQtCapture>(*device, std::move(data), std::move(lost));
    if (!capture->Start())
        return nullptr;
    return capture;
}

std::unique_ptr<IAudioPlayback> CQtAudioBackend::OpenPlayback(const std::string& id)
{
    const std::optional<QAudioDevice> device = Find(QMediaDevices::audioOutputs(), id);
    if (!device || !device->isFormatSupported(TestFormat()))
        return nullptr;
    auto playback = std::make_unique<CQtPlayback>(*device);
    if (!playback->Start())
        return nullptr;
    return playback;
}

bool CQtAudioBackend::PlayLoop(const QString& path, const std::string& outputId, double volume)
{
    const std::optional<QAudioDevice> device = Find(QMediaDevices::audioOutputs(), outputId);
    // An id that matches no output falls back to the default one. Replacing m_sound destroys the
    // effect that played before, which ends its sound.
    m_sound = std::make_unique<QSoundEffect>(device.value_or(QMediaDevices::defaultAudioOutput()));
    m_sound->setSource(QUrl::fromLocalFile(path));
    m_sound->setLoopCount(QSoundEffect::Infinite);
    m_sound->setVolume(static_cast<float>(volume));
    m_sound->play();
    // Loading may still be under way, so true means only that no error is known yet.
    return m_sound->status() != QSoundEffect::Error;
}

bool CQtAudioBackend::StopLoop()
{
    if (m_sound)
        m_sound->stop();
    m_sound.reset();
    return true;
}

namespace {

// Not owned: whoever installs a backend keeps it alive while it is in use.
IAudioBackend* g_installed = nullptr;

} // namespace

IAudioBackend& CurrentAudioBackend()
{
    if (g_installed)
        return *g_installed;
    // Built on the first call that finds no installed backend, and kept until the process ends.
    static CQtAudioBackend system;
    return system;
}

IAudioBackend* SetAudioBackend(IAudioBackend* backend)
{
    return std::exchange(g_installed, backend);
}
