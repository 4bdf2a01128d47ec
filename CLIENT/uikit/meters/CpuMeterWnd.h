#pragma once

#include "ControlTimers.h"
#include "InterfaceColors.h"
#include "ProcStat.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

// A small bar with the machine's processor load written over it, sampled on a timer.
class CCpuMeterWnd : public QWidget {
    Q_OBJECT

public:
    static constexpr UINT_PTR kSampleTimer = 1;

    explicit CCpuMeterWnd(QWidget* parent = nullptr);

    // Places the meter in parent at rect and shows it; false without a parent.
    bool Create(const QRect& rect, QWidget* parent, int id);
    // Bar length in pixels at 100 %.
    void SetBarWidth(int pixels) { m_barWidth = pixels; }
    // Kept for the owner; the drawing does not read it.
    void SetExtent(int value) { m_extent = value; }
    void StartSampling(UINT milliseconds);
    // Where the processor times are read; tests hand canned texts.
    void SetStatPath(const QString& path) { m_statPath = path; }

    int Percentage() const { return m_percentage; }
    int BarLength() const;
    QString Text() const { return QString::fromLatin1(m_text); }
    int Extent() const { return m_extent; }
    int Id() const { return m_id; }

    // One reading; the first only keeps the times, so the load shows from the second on.
    void Sample();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char m_text[12] = {};
    QFont m_font;
    COLORREF m_textColor = MakeColorRef(255, 0, 0);
    COLORREF m_barColor = MakeColorRef(0, 140, 0);
    int m_extent = 120;
    int m_barWidth = 120;
    UINT m_interval = 10;
    int m_percentage = 0;
    std::optional<CpuTimes> m_previous;
    bool m_failureLogged = false;
    QString m_statPath = QStringLiteral("/proc/stat");
    int m_id = 0;
    CControlTimers m_timers;
};
