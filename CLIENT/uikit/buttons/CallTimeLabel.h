#pragma once

#include "ControlTimers.h"

#include <QLabel>

// A label that counts the seconds of a call: "通话时间：mm:ss", and h:mm:ss once the call passes an hour.
class CCallTimeLabel : public QLabel {
    Q_OBJECT

public:
    static constexpr UINT_PTR kSecondTimer = 1;
    static constexpr UINT kSecondPeriodMs = 1000;

    explicit CCallTimeLabel(QWidget* parent = nullptr);

    // Counts from zero again.
    void Start();
    // Stops counting and shows the zero time; the count keeps its value until the next start.
    void Stop();

    int Seconds() const { return m_nSeconds; }
    // The label's text for a number of seconds.
    static QString FormatDuration(int seconds);

protected:
    // Escape is taken here, so it does not close the dialog around the label.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_nSeconds = 0;
    CControlTimers m_timers;
};
