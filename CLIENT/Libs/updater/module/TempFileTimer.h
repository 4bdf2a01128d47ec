#pragma once

#include <QObject>

#include <functional>

namespace updater {

// The data module's 5000 ms pass over the temporary files, on the thread that makes it, through the
// process's timer source (tests move it by hand).
class TTempFileTimer : public QObject {
public:
    explicit TTempFileTimer(std::function<void()> onTimer, unsigned intervalMs = 5000);
    ~TTempFileTimer() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::function<void()> m_onTimer;
    int m_key = 0;
};

} // namespace updater
