/*
 * Plays one event sound at a time through a single shared QSoundEffect: Play stops the current
 * sound, checks the file's header and only then loads and starts it.
 */
#include "QtSoundOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace {

// The effect reports a missing file as an error but keeps loading one that is no wave at all.
bool LooksLikeWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Bytes 0 to 3 must be RIFF and 8 to 11 WAVE; the size field between them is not checked. A
    // shorter file fails.
    const QByteArray header = file.read(12);
    return header.size() == 12 && header.startsWith("RIFF") && header.mid(8) == "WAVE";
}

} // namespace

bool CQtSoundOutput::IsPlaying() const
{
    return m_effect && m_effect->isPlaying();
}

void CQtSoundOutput::Play(const QString& path, bool loop)
{
    QSoundEffect* effect = Effect();
    if (!effect)
        return;
    effect->stop();
    if (!LooksLikeWave(path)) {
        m_report(path.toStdString());
        return;
    }
    effect->setSource(QUrl::fromLocalFile(path));
    effect->setLoopCount(loop ? QSoundEffect::Infinite : 1);
    effect->play();
}

void CQtSoundOutput::Stop()
{
    if (m_effect)
        m_effect->stop();
}

QSoundEffect* CQtSoundOutput::Effect()
{
    if (!m_effect && QCoreApplication::instance()) {
        m_effect = new QSoundEffect(QCoreApplication::instance());
        QObject::connect(m_effect, &QSoundEffect::statusChanged, m_effect,
                         [effect = m_effect.data(), report = m_report] {
                             if (effect->status() == QSoundEffect::Error)
                                 report(effect->source().toLocalFile().toStdString());
                         });
    }
    return m_effect.data();
}
