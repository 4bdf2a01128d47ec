#pragma once

#include "WindowTable.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>

class CBitmapRgnButton;
class CBitmapSliderCtrl;
class CCallTimeLabel;
class CChatSubPage;
class CSkinIconButton;
class CZoomVideoDlg;

// The peer's half of the side page's "视频" tab: the peer's video frame, the answer, hang-up and
// stop-video buttons of a talk, the call time, the volume sliders and a button that opens the peer's
// video in a zoom window. The chat window drives it with state codes; its clicks go back to the window.
// Media are drawn by the main window's media hub into the video frame.
class CChatVideoPage : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    enum : int {
        IDC_VIDEO_FRAME = 1387,
        IDC_ANSWER = 1987,
        IDC_STOP_VIDEO = 1391,
        IDC_HANG_UP = 1385,
        IDC_MIC_SLIDER = 1383,
        IDC_SPEAKER_SLIDER = 1384,
        IDC_CALL_TIME = 1539,
        IDC_ZOOM = 1542,
    };
    // The state codes of the chat window.
    enum : int {
        kPeerAsksVoice = 1,
        kPeerAsksVideo = 2,
        kVoiceOn = 4,
        kVideoOn = 8,
        kVoiceEnded = 16,
        kVideoEnded = 32,
        kOwnVoiceRequest = 40,
        kVoiceWaitingWithAnswer = 64,
        kOwnVideoRequest = 128,
    };
    static constexpr UINT_PTR TIMER_RING = 1;
    static constexpr UINT kRingLimitMs = 60000;
    static constexpr int kWidth = 138;
    static constexpr int kLargeHeight = 214;

    explicit CChatVideoPage(CChatSubPage* sidePage, QWidget* parent = nullptr);
    ~CChatVideoPage() override;

    void SetPeerUid(std::uint32_t uid) { m_nPeerUid = uid; }
    void SetAvState(int code);
    // Registers (remove 0) or removes a display entry of the hub for this page's video frame.
    int ShowVideo(std::uint32_t a, std::uint32_t b, int kind, int remove);
    int SetAudio(std::uint32_t a, std::uint32_t b, int kind, int remove);
    void StartCallTimer();
    void StopCallTimer();
    // Portraits stay off: no option of the main window switches them on.
    void SetPortrait(const char*) {}

    void OnAnswer();
    void OnHangUp();
    void OnStopVideo();
    void OnZoom();
    // The zoom window went.
    void OnZoomClosed();

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    QRect VideoFrameRect() const { return m_rcVideo; }
    bool IsEnlarged() const { return m_bEnlarged != 0; }
    bool IsRinging() const { return m_bVoiceRinging != 0; }
    bool SlidersShown() const { return m_bSlidersShown != 0; }
    CBitmapRgnButton* AnswerButton() const { return m_btnAnswer; }
    CBitmapRgnButton* HangUpButton() const { return m_btnHangUp; }
    CBitmapRgnButton* StopVideoButton() const { return m_btnStopVideo; }
    CSkinIconButton* ZoomButton() const { return m_btnZoom; }
    CBitmapSliderCtrl* MicSlider() const { return m_sliderMic; }
    CBitmapSliderCtrl* SpeakerSlider() const { return m_sliderSpeaker; }
    CCallTimeLabel* CallTime() const { return m_stcCallTime; }
    CZoomVideoDlg* ZoomWindow() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateControls();
    void InitSliders();
    void ShowSliders(bool show);
    void PlaceButton(QWidget* button, const QRect& home, int dy);
    void UpdateSize();
    void StopRinging();
    void CloseZoom();
    void EndCallMedia(bool video);

    CChatSubPage* m_pSidePage;
    std::uint32_t m_nPeerUid = 0;
    QRect m_rcVideo;
    int m_bVoiceRinging = 0;
    int m_bVideoRequested = 0;
    int m_bVoiceOn = 0;
    int m_bVideoOn = 0;
    int m_bOwnVoiceRequest = 0;
    int m_bOwnVideoRequest = 0;
    int m_bEnlarged = 0;
    QSize m_smallSize;
    QSize m_largeSize;
    QRect m_rcHangUpHome;
    QRect m_rcStopVideoHome;
    int m_bSlidersShown = 0;
    QPointer<CZoomVideoDlg> m_pZoomDlg;

    CSkinIconButton* m_btnZoom = nullptr;
    CCallTimeLabel* m_stcCallTime = nullptr;
    CBitmapRgnButton* m_btnAnswer = nullptr;
    CBitmapRgnButton* m_btnStopVideo = nullptr;
    CBitmapRgnButton* m_btnHangUp = nullptr;
    CBitmapSliderCtrl* m_sliderMic = nullptr;
    CBitmapSliderCtrl* m_sliderSpeaker = nullptr;
    CWindowRegistration m_registration{*this, *this};
};
