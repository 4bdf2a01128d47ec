#pragma once

#include "WindowTable.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>

class CChatSubPage;

// The user's own half of the side page's "视频" tab: the local camera picture under a "本地视频" title
// strip, drawn by the main window's media hub into the page's video frame.
class CMyVideoPage : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    enum : int { IDC_VIDEO_FRAME = 1388, IDC_TITLE = 1519 };
    static constexpr int kWidth = 138;
    static constexpr int kHeight = 143;

    explicit CMyVideoPage(CChatSubPage* sidePage, QWidget* parent = nullptr);
    ~CMyVideoPage() override;

    void SetPeerUid(std::uint32_t uid) { m_nPeerUid = uid; }
    int ShowVideo(std::uint32_t a, std::uint32_t b, int kind, int remove);
    void SetPortrait(const char*) {}
    // Paints the frame again (the video ended).
    void RepaintVideoFrame();

    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }
    QRect VideoFrameRect() const { return m_rcVideo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CChatSubPage* m_pSidePage;
    std::uint32_t m_nPeerUid = 0;
    QRect m_rcVideo;
    QRect m_rcTitle;
    QImage m_bmpTitle;
    QFont m_fontLabel;
    CWindowRegistration m_registration{*this, *this};
};
