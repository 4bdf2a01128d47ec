#pragma once

#include "EventSound.h"

#include <QPointer>

#include <string>

class QSoundEffect;

// Event sounds through Qt Multimedia: one effect for all of them, made at the first sound and owned by the
// application object (it outlives the output). A file that is missing or does not decode goes to report.
class CQtSoundOutput final : public IEventSoundOutput {
public:
    using Report = void (*)(const std::string& path);

    explicit CQtSoundOutput(Report report) : m_report(report) {}

    bool IsPlaying() const override;
    void Play(const QString& path, bool loop) override;
    void Stop() override;

private:
    QSoundEffect* Effect();

    Report m_report;
    QPointer<QSoundEffect> m_effect;
};
