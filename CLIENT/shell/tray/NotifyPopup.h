#pragma once

#include "MainWindowEffects.h"
#include "WindowTable.h"

#include <QFont>
#include <QWidget>

// The small top-most window that rises at the bottom right of the work area to announce an event. It never
// takes the focus, stays 8 s once up, and a click hands its content to the click handler and hides it.
// A new announcement replaces the current one: callers hide it first, then show the new content.
class CNotifyPopup final : public QWidget, public INotifyPopup, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr int kWidth = 170;
    static constexpr int kHeight = 120;
    static constexpr UINT_PTR kSlideTimer = 1;
    static constexpr UINT_PTR kStayTimer = 2;
    static constexpr UINT kSlidePeriod = 25;
    static constexpr UINT kStayPeriod = 8000;
    static constexpr int kSlideStep = 8;

    explicit CNotifyPopup(PopupClickHandler onClick);
    ~CNotifyPopup() override;

    void Hide() override;
    // activate is not honoured: the popup never takes the focus from the window the user types in.
    void Show(const PopupContent& content, bool activate) override;

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    const PopupContent& Content() const { return m_content; }
    int Offset() const { return m_offset; }
    bool Sliding() const { return m_slideTimer != 0; }
    bool Staying() const { return m_stayTimer != 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void StopTimers();
    void PlaceAtOffset();

    CWindowRegistration m_registration{*this, *this};
    PopupClickHandler m_onClick;
    PopupContent m_content;
    QFont m_titleFont;
    QFont m_bodyFont;
    QRect m_area;
    int m_offset = 0;
    UINT_PTR m_slideTimer = 0;
    UINT_PTR m_stayTimer = 0;
};
