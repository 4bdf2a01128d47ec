#pragma once

#include "CScreenShareChannel.h"

#include <QByteArray>

#include <map>
#include <memory>

class QImage;
class QTimer;

// The screen engine over Qt: the primary screen grabbed on a timer of the user-interface thread,
// scaled into the capture area and compressed as JPEG below the channel's frame limit; received frames
// decoded and drawn into the display's window.
class CQtScreenEngine final : public IScreenEngine {
public:
    explicit CQtScreenEngine(int intervalMs = 500);
    ~CQtScreenEngine() override;

    void SetFrameSink(int capture, CScreenShareChannel* channel) override;
    int StartCapture(HWND parent, const RECT& area) override;
    ScreenDisplay* OpenDisplay(HWND window, const RECT& rect) override;
    void MoveDisplay(ScreenDisplay* display, const RECT& rect) override;
    void ShowFrame(ScreenDisplay* display, HWND window, const BYTE* bytes, int length, const RECT& rect) override;
    void StopCapture(int capture, HWND parent) override;
    void CloseDisplay(ScreenDisplay* display) override;
    int Query(ScreenDisplay* display, int value) override;

    // Grabs and hands over one frame now (the timer does the same); false without a capture or screen.
    bool CaptureNow();

private:
    int m_intervalMs;
    int m_capture = 0;
    int m_nextCapture = 0;
    RECT m_area{};
    CScreenShareChannel* m_sink = nullptr;
    std::unique_ptr<QTimer> m_timer;
    std::map<ScreenDisplay*, std::unique_ptr<ScreenDisplay>> m_displays;
};

// A JPEG of the image below limit bytes (the quality steps down until it fits); empty when none does.
QByteArray ScreenFrameJpeg(const QImage& image, int limit);
