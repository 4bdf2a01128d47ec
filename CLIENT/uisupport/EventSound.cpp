#include "EventSound.h"

#include "AppFolder.h"
#include "ClientSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace {

constexpr const char* kSoundFiles[kEventSoundCount] = {
    "sound/startup.wav", "sound/sendmsg.wav", "sound/msgcoming.wav", "sound/folder.wav",
    "sound/somelink.wav", "sound/online.wav", "sound/ring.wav", "sound/call.wav",
};

// The effect reports a missing file as an error but keeps loading one that is no wave at all.
bool LooksLikeWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(12);
    return header.size() == 12 && header.startsWith("RIFF") && header.mid(8) == "WAVE";
}

// One effect for all event sounds, made on first use and owned by the application object.
class CQtSoundOutput final : public IEventSoundOutput {
public:
    bool IsPlaying() const override { return m_effect && m_effect->isPlaying(); }

    void Play(const QString& path, bool loop) override
    {
        QSoundEffect* effect = Effect();
        if (!effect)
            return;
        effect->stop();
        if (!LooksLikeWave(path)) {
            ReportUnreadableDataFile(path.toStdString());
            return;
        }
        effect->setSource(QUrl::fromLocalFile(path));
        effect->setLoopCount(loop ? QSoundEffect::Infinite : 1);
        effect->play();
    }

    void Stop() override
    {
        if (m_effect)
            m_effect->stop();
    }

private:
    QSoundEffect* Effect()
    {
        if (!m_effect && QCoreApplication::instance()) {
            m_effect = new QSoundEffect(QCoreApplication::instance());
            QObject::connect(m_effect, &QSoundEffect::statusChanged, m_effect, [effect = m_effect.data()] {
                if (effect->status() == QSoundEffect::Error)
                    ReportUnreadableDataFile(effect->source().toLocalFile().toStdString());
            });
        }
        return m_effect.data();
    }

    QPointer<QSoundEffect> m_effect;
};

CQtSoundOutput& QtOutput()
{
    static CQtSoundOutput output;
    return output;
}

IEventSoundOutput*& InstalledOutput()
{
    static IEventSoundOutput* output = nullptr;
    return output;
}

IEventSoundOutput& Output()
{
    IEventSoundOutput* installed = InstalledOutput();
    return installed ? *installed : QtOutput();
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
    const bool loop = index >= 6;
    if (loop && Output().IsPlaying())
        return;
    Output().Play(EventSoundPath(index), loop);
}

void StopEventSound() { Output().Stop(); }
