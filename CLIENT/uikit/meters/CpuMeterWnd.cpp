/*
 * Shows processor load as a bar with a percentage over it. StartSampling starts a timer whose
 * callback runs Sample and then requests a repaint. Sample updates the percentage, its text and
 * the previous reading; paintEvent only reads them.
 */
#include "CpuMeterWnd.h"

#include "ToolkitFont.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>

#include <cstdio>

CCpuMeterWnd::CCpuMeterWnd(QWidget* parent)
    : QWidget(parent), m_font(ToolkitFont(12, QFont::DemiBold)),
      m_timers(*this, [this](UINT_PTR) {
          Sample();
          update();
      })
{
    std::snprintf(m_text, sizeof m_text, "%d%%", m_percentage);
}

bool CCpuMeterWnd::Create(const QRect& rect, QWidget* parent, int id)
{
    if (!parent)
        return false;
    setParent(parent);
    m_id = id;
    setGeometry(rect);
    // Qt hides a widget when its parent is set, so it has to be shown again.
    show();
    return true;
}

void CCpuMeterWnd::StartSampling(UINT milliseconds)
{
    m_interval = milliseconds;
    m_timers.Start(kSampleTimer, m_interval);
}

void CCpuMeterWnd::Sample()
{
    QFile file(m_statPath);
    const std::optional<CpuTimes> now =
        file.open(QIODevice::ReadOnly) ? ParseProcStat(file.readAll()) : std::nullopt;
    if (!now) {
        // Said once per run of failures; the meter keeps showing its last value.
        if (!m_failureLogged)
            qWarning("cpu meter: %s cannot be read or has no cpu line; the load stays at %d%%",
                qPrintable(m_statPath), m_percentage);
        m_failureLogged = true;
        return;
    }
    m_failureLogged = false;
    // The counters run on since boot, so only differences tell the current load: 100 more ticks in
    // all, 75 of them idle, give 25 %.
    if (m_previous) {
        // Two readings without time between them say nothing new.
        if (const std::optional<int> load = CpuLoadPercent(*m_previous, *now))
            m_percentage = *load;
    }
    // A failed reading returns earlier and keeps the old times, so the next good one averages over
    // the whole gap.
    m_previous = now;
    std::snprintf(m_text, sizeof m_text, "%d%%", m_percentage);
}

int CCpuMeterWnd::BarLength() const
{
    // In single precision, as the bar always was: 100 % of 120 pixels draws 119.
    return static_cast<int>(static_cast<float>(m_barWidth) * 0.01f * static_cast<float>(m_percentage));
}

void CCpuMeterWnd::paintEvent(QPaintEvent*)
{
    const QColor back(240, 243, 250);
    const int right = width();
    const int bottom = height();
    QPainter p(this);
    p.fillRect(0, 0, right - 1, bottom - 1, back);
    p.setPen(Qt::black);
    p.drawLine(0, 0, right - 1, 0);
    p.drawLine(right - 1, 0, right - 1, bottom - 1);
    p.drawLine(right - 1, bottom - 1, 0, bottom - 1);
    p.drawLine(0, bottom - 1, 0, 0);
    // Drawn after the frame and over the full height, so the bar covers the border along its
    // length.
    p.fillRect(0, 0, BarLength(), bottom, ColorRefToQColor(m_barColor));
    p.setFont(m_font);
    p.setPen(ColorRefToQColor(m_textColor));
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(back);
    const QFontMetrics metrics(m_font);
    // drawText expects the baseline; adding the ascent puts the top of the text 13 pixels above
    // the bottom edge.
    p.drawText(QPoint(right / 2 - 7, bottom - 13 + metrics.ascent()), QString::fromLatin1(m_text));
}
