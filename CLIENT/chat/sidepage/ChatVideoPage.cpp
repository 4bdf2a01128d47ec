/*
 * Draws the peer's video frame and turns the state codes of a talk into the buttons, sliders and
 * page height that fit them. SetAvState changes flags and places buttons, then UpdateSize derives
 * the small or large size from those flags. Clicks run the other way: a handler tells the owner
 * and the media host first, then applies the new state here and has the side page lay itself out
 * again. The media host is reached through the side page's owner, and either may be null.
 */
#include "ChatVideoPage.h"

#include "BitmapRgnButton.h"
#include "BitmapSliderCtrl.h"
#include "CallTimeLabel.h"
#include "ChatMediaHost.h"
#include "ChatSideOwner.h"
#include "ChatSubPage.h"
#include "EventSound.h"
#include "InterfaceColors.h"
#include "SkinBitmap.h"
#include "SkinIconButton.h"
#include "VideoFrameEntry.h"
#include "ZoomVideoDlg.h"

#include <QPainter>

namespace {

// The frame and its inset on both sides fill the page width exactly: 4 + 130 + 4 = 138, which is
// kWidth.
constexpr int kFrameInset = 4;
constexpr int kFrameWidth = 130;
constexpr int kFrameHeight = 98;
constexpr int kZoomSize = 20;
constexpr unsigned kMicIcon = 926;
constexpr unsigned kSpeakerIcon = 927;
constexpr COLORREF kSliderMargin = 0xC0C0C0;
constexpr COLORREF kSliderMarginSelected = 0xDADADA;

} // namespace

CChatVideoPage::CChatVideoPage(CChatSubPage* sidePage, QWidget* parent) : QWidget(parent), m_pSidePage(sidePage)
{
    setObjectName(QStringLiteral("peerVideoPage"));
    // The large size must be in force before CreateControls, which places the zoom button from
    // width(): 138 - 24 = 114, leaving 4 pixels to the right of a 20 pixel button.
    m_largeSize = QSize(kWidth, kLargeHeight);
    resize(m_largeSize);
    m_rcVideo = QRect(kFrameInset, kFrameInset, kFrameWidth, kFrameHeight);
    CreateControls();
    InitSliders();
    // The page shows only the video frame until a talk asks for its buttons.
    m_smallSize = QSize(kWidth, m_rcVideo.bottom() + 1 + 3);
    // QRect::bottom() is the last row inside, 4 + 98 - 1 = 101, so the small height is 101 + 1 + 3
    // = 105. The controls start at y 108 or lower and are thus cut off in this size.
    resize(m_smallSize);
}

CChatVideoPage::~CChatVideoPage()
{
    ::KillTimer(GetSafeHwnd(), TIMER_RING);
    if (m_bVoiceRinging)
        StopEventSound();
    // The zoom window was handed this page when it was made, so it must not outlive it.
    CloseZoom();
}

// All positions are those of the large page. The buttons, the zoom button and the call time start
// hidden and wait for a state code, a video or the call timer.
void CChatVideoPage::CreateControls()
{
    m_stcCallTime = new CCallTimeLabel(this);
    m_stcCallTime->setObjectName(QStringLiteral("static1539"));
    m_stcCallTime->setText(QStringLiteral("通话时间：00:00"));
    m_stcCallTime->setGeometry(kFrameInset, 108, 110, 16);
    m_stcCallTime->hide();

    // Pictures: normal, pressed, hover.
    const auto makeButton = [this](int id, UINT normal, const QString& tip, const QRect& home) {
        auto* button = new CBitmapRgnButton(this);
        button->setObjectName(QStringLiteral("button%1").arg(id));
        // The picture numbers follow from the first one: the answer button passes 897, 899, 898
        // and 897 again.
        button->LoadBitmaps(normal, normal + 2, normal + 1, normal, 0, CBitmapRgnButton::kImageStretched);
        button->SetTooltipText(tip);
        button->setGeometry(home);
        button->hide();
        return button;
    };
    m_btnAnswer = makeButton(IDC_ANSWER, 897, QStringLiteral("接听语音电话"), QRect(4, 128, 50, 22));
    m_btnHangUp = makeButton(IDC_HANG_UP, 894, QStringLiteral("挂断语音电话"), QRect(58, 128, 50, 22));
    m_btnStopVideo = makeButton(IDC_STOP_VIDEO, 900, QStringLiteral("停止视频"), QRect(58, 156, 50, 22));
    // The homes are kept because SetAvState moves the buttons. Each shift starts from a home and
    // not from the current place, so repeated states do not add up.
    m_rcHangUpHome = m_btnHangUp->geometry();
    m_rcStopVideoHome = m_btnStopVideo->geometry();
    connect(m_btnAnswer, &QAbstractButton::clicked, this, &CChatVideoPage::OnAnswer);
    connect(m_btnHangUp, &QAbstractButton::clicked, this, &CChatVideoPage::OnHangUp);
    connect(m_btnStopVideo, &QAbstractButton::clicked, this, &CChatVideoPage::OnStopVideo);

    m_btnZoom = new CSkinIconButton(this);
    m_btnZoom->setObjectName(QStringLiteral("button1542"));
    m_btnZoom->SetIcon(917);
    m_btnZoom->SetTooltipText(QStringLiteral("放大视频窗口"));
    m_btnZoom->SetBkColor(InterfaceColors::Get(InterfaceColors::kChatSidePage));
    m_btnZoom->setGeometry(width() - 24, 139, kZoomSize, kZoomSize);
    m_btnZoom->hide();
    connect(m_btnZoom, &QAbstractButton::clicked, this, &CChatVideoPage::OnZoom);

    m_sliderMic = new CBitmapSliderCtrl(Qt::Horizontal, this);
    m_sliderMic->setObjectName(QStringLiteral("slider1383"));
    m_sliderMic->setGeometry(22, 182, 110, 14);
    m_sliderSpeaker = new CBitmapSliderCtrl(Qt::Horizontal, this);
    m_sliderSpeaker->setObjectName(QStringLiteral("slider1384"));
    m_sliderSpeaker->setGeometry(22, 198, 110, 14);
}

// Takes range and position from the media host. Without a host the sliders run from 0 to 100 and
// stand at 0.
void CChatVideoPage::InitSliders()
{
    IChatMediaHost* media = m_pSidePage && m_pSidePage->Owner() ? m_pSidePage->Owner()->MediaHost() : nullptr;
    const auto init = [media](CBitmapSliderCtrl* slider, bool mic) {
        slider->SetThumbColors(kSliderMargin, kSliderMarginSelected);
        slider->ResetBackground(true);
        DWORD minimum = 0;
        DWORD maximum = 100;
        DWORD position = 0;
        if (media != nullptr)
            position = mic ? media->GetMicVolume(minimum, maximum) : media->GetSpeakerVolume(minimum, maximum);
        // An empty or reversed range, such as 0 to 0, would leave nothing to slide over. The
        // position is kept and QSlider clamps it: 300 would end up as 100.
        if (maximum <= minimum) {
            minimum = 0;
            maximum = 100;
        }
        slider->setRange(static_cast<int>(minimum), static_cast<int>(maximum));
        slider->setValue(static_cast<int>(position));
    };
    init(m_sliderMic, true);
    init(m_sliderSpeaker, false);
    // Connected only after the starting values are set, so filling the sliders does not write the
    // volume back to the host. The host is looked up again at each change instead of being kept.
    connect(m_sliderMic, &QSlider::valueChanged, this, [this](int value) {
        if (IChatMediaHost* host = m_pSidePage->Owner() ? m_pSidePage->Owner()->MediaHost() : nullptr)
            host->SetMicVolume(static_cast<DWORD>(value));
    });
    connect(m_sliderSpeaker, &QSlider::valueChanged, this, [this](int value) {
        if (IChatMediaHost* host = m_pSidePage->Owner() ? m_pSidePage->Owner()->MediaHost() : nullptr)
            host->SetSpeakerVolume(static_cast<DWORD>(value));
    });
    ShowSliders(false);
}

void CChatVideoPage::ShowSliders(bool show)
{
    // paintEvent reads this flag to decide on the volume icons. They belong to the page and not to
    // the sliders, hence the repaint below.
    m_bSlidersShown = show ? 1 : 0;
    m_sliderMic->setVisible(show);
    m_sliderSpeaker->setVisible(show);
    update();
}

// Enables the button as well, because OnStopVideo disables it on a click and a later talk needs it
// again. With the home at y 156, a dy of -5 puts it at 151.
void CChatVideoPage::PlaceButton(QWidget* button, const QRect& home, int dy)
{
    button->setGeometry(home.translated(0, dy));
    button->setEnabled(true);
    button->show();
}

// Ends the sound and its time limit but leaves m_bVoiceRinging set. That lets the peer's call
// still be answered or refused after the ring has timed out; callers that end the ringing state
// clear the flag themselves.
void CChatVideoPage::StopRinging()
{
    ::KillTimer(GetSafeHwnd(), TIMER_RING);
    StopEventSound();
}

// A code touches only the flags of its own kind of talk, so voice and video can be under way
// together. An unknown code changes no flag. Laying out the side page after a change of height is
// left to the caller.
void CChatVideoPage::SetAvState(int code)
{
    switch (code) {
    case kPeerAsksVoice:
        ShowSliders(false);
        // Here hang-up stands in its own home, beside the answer button at y 128. The other states
        // that show it use the stop-video home, as no answer button has to share the row or the
        // page is only waiting.
        PlaceButton(m_btnHangUp, m_rcHangUpHome, 0);
        m_btnAnswer->show();
        ::SetTimer(GetSafeHwnd(), TIMER_RING, kRingLimitMs);
        m_bVoiceRinging = 1;
        break;
    case kPeerAsksVideo:
        PlaceButton(m_btnStopVideo, m_rcStopVideoHome, 0);
        m_btnAnswer->hide();
        // While this is set, OnStopVideo refuses the request instead of ending running media.
        m_bVideoRequested = 1;
        m_bVideoOn = 0;
        break;
    case kVoiceOn:
        PlaceButton(m_btnHangUp, m_rcStopVideoHome, -5);
        m_btnAnswer->hide();
        ShowSliders(true);
        // Needed here too, since this state can be set without passing through OnAnswer. Clearing
        // the ringing flag next makes a later hang-up end the media rather than refuse a call.
        StopRinging();
        m_bVoiceRinging = 0;
        m_bVoiceOn = 1;
        break;
    case kVideoOn:
        PlaceButton(m_btnStopVideo, m_rcStopVideoHome, -6);
        ShowSliders(true);
        m_btnAnswer->hide();
        m_bVideoRequested = 0;
        m_bVideoOn = 1;
        break;
    case kVoiceEnded:
        ShowSliders(false);
        m_btnHangUp->hide();
        m_btnAnswer->hide();
        // Only the voice flags go. If a video is still on, UpdateSize finds the page active and
        // keeps it large.
        m_bVoiceRinging = m_bVoiceOn = m_bOwnVoiceRequest = 0;
        break;
    case kVideoEnded:
        m_btnStopVideo->hide();
        ShowSliders(false);
        m_bVideoRequested = m_bVideoOn = m_bOwnVideoRequest = 0;
        break;
    case kOwnVoiceRequest:
        ShowSliders(false);
        PlaceButton(m_btnHangUp, m_rcStopVideoHome, 2);
        m_btnAnswer->hide();
        m_bOwnVoiceRequest = 1;
        break;
    case kVoiceWaitingWithAnswer:
        ShowSliders(false);
        PlaceButton(m_btnHangUp, m_rcStopVideoHome, -5);
        StopRinging();
        m_btnAnswer->show();
        m_bOwnVoiceRequest = 1;
        break;
    case kOwnVideoRequest:
        PlaceButton(m_btnStopVideo, m_rcStopVideoHome, 0);
        m_btnAnswer->hide();
        m_bOwnVideoRequest = 1;
        break;
    default:
        break;
    }
    UpdateSize();
}

// The page is large while at least one of the six flags is set. m_bEnlarged remembers the present
// size, so a resize happens only on a real change: when voice ends during video the height stays
// 214, and when video ends too it drops to 105.
void CChatVideoPage::UpdateSize()
{
    const bool active = m_bVoiceRinging || m_bVideoRequested || m_bVoiceOn || m_bVideoOn || m_bOwnVoiceRequest
        || m_bOwnVideoRequest;
    if (!active && m_bEnlarged) {
        resize(m_smallSize);
        m_bEnlarged = 0;
    } else if (active && !m_bEnlarged) {
        resize(m_largeSize);
        m_bEnlarged = 1;
    }
    update();
}

// Returns 0 without a media host, otherwise the result of the registration. On removal the zoom
// window is closed first.
int CChatVideoPage::ShowVideo(std::uint32_t a, std::uint32_t b, int kind, int remove)
{
    IChatMediaHost* media = m_pSidePage->Owner() ? m_pSidePage->Owner()->MediaHost() : nullptr;
    if (media == nullptr)
        return 0;
    if (remove)
        CloseZoom();
    const int result = RegisterVideoFrame(media, GetSafeHwnd(), m_rcVideo, a, b, kind, remove);
    m_btnZoom->setVisible(!remove);
    if (remove) {
        // paintEvent fills the frame with black, so this repaint wipes the last picture left in
        // it.
        update(m_rcVideo);
        m_pSidePage->update();
    }
    return result;
}

// Passes the source on to the media host and changes nothing on the page; 0 is also the answer
// when there is no host.
int CChatVideoPage::SetAudio(std::uint32_t a, std::uint32_t b, int kind, int remove)
{
    IChatMediaHost* media = m_pSidePage->Owner() ? m_pSidePage->Owner()->MediaHost() : nullptr;
    if (media == nullptr)
        return 0;
    return remove ? media->RemoveAvRelaySource(a, b, static_cast<DWORD>(kind))
                  : media->AddAvRelaySource(a, b, static_cast<DWORD>(kind));
}

void CChatVideoPage::StartCallTimer()
{
    m_stcCallTime->Start();
    m_stcCallTime->show();
}

// Hides the zoom button too, so ending a talk by a click leaves no way to open the zoom window.
void CChatVideoPage::StopCallTimer()
{
    m_stcCallTime->Stop();
    m_stcCallTime->hide();
    m_btnZoom->hide();
}

void CChatVideoPage::OnAnswer()
{
    if (!m_bVoiceRinging)
        return;
    StopRinging();
    // The first argument is 0 for voice and 1 for video, the second 1 to accept and 0 to refuse;
    // compare the calls in OnHangUp and OnStopVideo.
    if (IChatSideOwner* owner = m_pSidePage->Owner())
        owner->AnswerShare(0, 1);
    SetAvState(kVoiceOn);
    m_pSidePage->UpdateLayout();
}

// Shared end of a running voice or video talk. Video first drops both of its relay streams; both
// kinds then drop their sources, and the peer's relay is closed last. The flags and buttons stay
// as they are, so the caller must follow with SetAvState. Without an owner nothing happens, and
// the call timer keeps its state.
void CChatVideoPage::EndCallMedia(bool video)
{
    IChatSideOwner* owner = m_pSidePage->Owner();
    if (owner == nullptr)
        return;
    owner->StopShare(video ? 1 : 0);
    if (IChatMediaHost* media = owner->MediaHost()) {
        if (video) {
            media->RemoveAvRelayStream(0, m_nPeerUid, 1);
            media->RemoveAvRelayStream(0, m_nPeerUid, 0);
        }
        media->RemoveAvRelaySource(0, m_nPeerUid, 1);
        media->RemoveAvRelaySource(0, m_nPeerUid, 0);
        media->CloseMediaRelay(m_nPeerUid);
    }
    if (video) {
        update(m_rcVideo);
        m_pSidePage->update();
    }
    StopCallTimer();
}

void CChatVideoPage::OnHangUp()
{
    StopRinging();
    ShowSliders(false);
    IChatSideOwner* owner = m_pSidePage->Owner();
    // Must be read before SetAvState(kVoiceEnded) clears the flag, because the last step depends
    // on it: a refused call is not reported through OnCallEnded, a running one is.
    const bool ringing = m_bVoiceRinging != 0;
    if (ringing) {
        if (owner)
            owner->AnswerShare(0, 0);
    } else {
        EndCallMedia(false);
    }
    SetAvState(kVoiceEnded);
    m_pSidePage->UpdateLayout();
    if (!ringing && owner)
        owner->OnCallEnded();
}

void CChatVideoPage::OnStopVideo()
{
    // Blocks a second click while the video is being ended. PlaceButton enables the button again
    // when a state next shows it.
    m_btnStopVideo->setEnabled(false);
    IChatSideOwner* owner = m_pSidePage->Owner();
    // Only a request from the peer counts here. The user's own pending request goes through
    // EndCallMedia like a running video.
    const bool requested = m_bVideoRequested != 0;
    if (requested) {
        if (owner)
            owner->AnswerShare(1, 0);
    } else {
        EndCallMedia(true);
    }
    SetAvState(kVideoEnded);
    m_pSidePage->UpdateLayout();
    if (!requested && owner)
        owner->OnCallEnded();
}

void CChatVideoPage::OnZoom()
{
    IChatSideOwner* owner = m_pSidePage->Owner();
    if (owner == nullptr || owner->IsBroadcastWindow() || m_pZoomDlg)
        return;
    IChatMediaHost* media = owner->MediaHost();
    if (media == nullptr)
        return;
    auto* zoom = new CZoomVideoDlg(this, media, owner->OwnUid(), m_nPeerUid);
    // Without an entry there is nothing to zoom. The dialog is deleted before it is stored, so
    // m_pZoomDlg stays null and a later click can try again.
    if (!zoom->TakeEntry()) {
        delete zoom;
        return;
    }
    m_pZoomDlg = zoom;
    zoom->Open();
    owner->KeepVideoWindow(m_nPeerUid, zoom);
    update();
}

CZoomVideoDlg* CChatVideoPage::ZoomWindow() const
{
    return m_pZoomDlg.data();
}

void CChatVideoPage::OnZoomClosed()
{
    // QPointer clears itself only when the window is destroyed. Clearing it here lets OnZoom open
    // a new window at once.
    m_pZoomDlg = nullptr;
}

void CChatVideoPage::CloseZoom()
{
    if (m_pZoomDlg)
        delete m_pZoomDlg.data();
    m_pZoomDlg = nullptr;
}

// No message is handled. The registration still matters, as its handle carries the ring timer and
// identifies the page to the media host.
LRESULT CChatVideoPage::OnWindowMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void CChatVideoPage::OnTimer(UINT_PTR id)
{
    // The ring ends after a minute; the answer button stays.
    if (id == TIMER_RING)
        StopRinging();
}

void CChatVideoPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(InterfaceColors::Color(InterfaceColors::kFrame));
    p.setBrush(InterfaceColors::Color(InterfaceColors::kChatSidePage));
    // QPainter draws the outline one pixel past the width and height given, so the rectangle is
    // reduced to keep the right and bottom edges visible.
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 4, 4);
    p.fillRect(m_rcVideo, Qt::black);
    if (!m_bSlidersShown)
        return;
    // The volume icons stand left of their sliders.
    const QRect mic = m_sliderMic->geometry();
    const QRect speaker = m_sliderSpeaker->geometry();
    // With the sliders at x 22, the microphone icon lands at (7, 180) and the speaker icon at (4,
    // 196).
    p.drawImage(QPoint(mic.left() - 15, mic.top() - 2), LoadSkinResource(kMicIcon));
    p.drawImage(QPoint(speaker.left() - 18, speaker.top() - 2), LoadSkinResource(kSpeakerIcon));
}
