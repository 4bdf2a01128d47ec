/*
 * Shows a running call time, adding one second per timer expiry and rewriting the text. The count
 * follows the expiries rather than a clock, so a delayed or merged tick is not made up.
 */
#include "CallTimeLabel.h"

#include <QKeyEvent>

CCallTimeLabel::CCallTimeLabel(QWidget* parent)
    : QLabel(parent), m_timers(*this, [this](UINT_PTR id) {
          if (id != kSecondTimer)
              return;
          ++m_nSeconds;
          setText(FormatDuration(m_nSeconds));
      })
{
    setText(FormatDuration(0));
}

QString CCallTimeLabel::FormatDuration(int seconds)
{
    // 3725 seconds give s 5, m 2 and h 1, shown as 1:02:05; below 3600 the hour is left out.
    const int s = seconds % 60;
    const int m = (seconds / 60) % 60;
    const int h = seconds / 3600;
    const QString mmss = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    if (h < 1)
        return QStringLiteral("通话时间：") + mmss;
    return QStringLiteral("通话时间：%1:").arg(h) + mmss;
}

void CCallTimeLabel::Start()
{
    m_nSeconds = 0;
    m_timers.Stop(kSecondTimer);
    m_timers.Start(kSecondTimer, kSecondPeriodMs);
}

void CCallTimeLabel::Stop()
{
    m_timers.Stop(kSecondTimer);
    setText(FormatDuration(0));
}

void CCallTimeLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}
