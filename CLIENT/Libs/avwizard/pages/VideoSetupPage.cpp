/*
 * Lets the user choose camera, picture size and frame rate, and tests them with a live preview.
 * Stored settings are restored first, then the cameras are listed and the stored one selected.
 * OnTestVideo saves the choices and starts the engine, which calls back with local pictures for
 * the left box and encoded frames that are decoded into the right box or the enlarged view. The
 * callbacks read atomics that the user-interface thread changes, so starting publishes the decoder
 * before the sink is set, and stopping ends the capture before the decoder is closed.
 */
#include "VideoSetupPage.h"

#include "CameraBackend.h"
#include "MyButton.h"
#include "Prompter.h"
#include "StoredChoices.h"
#include "VideoZoomDialog.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>

namespace avwizard {

namespace {

// The first four rates belong to the four frame buttons, so a button's index is also an index here
// and in the frame list. The speeds match their buttons one to one.
constexpr int kFrameRates[] = { 3, 6, 9, 12, 15, 18, 20, 25, 30 };
constexpr int kSpeeds[] = { 64, 128, 256, 512 };

// Right and bottom are exclusive: kLocalRect (18, 139, 193, 272) becomes 175 by 133 pixels at (18,
// 139).
QRect Rect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The frame is one pixel larger on each side, so its line lies outside the area the engine draws
// into. It lets mouse events through, because the page itself must receive the click that enlarges
// the picture.
QWidget* PreviewBox(QWidget* parent, const RECT& r)
{
    auto* box = new QFrame(parent);
    box->setFrameShape(QFrame::Box);
    box->setGeometry(Rect(r).adjusted(-1, -1, 1, 1));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

} // namespace

VideoSetupPage::VideoSetupPage(QWidget* parent) : WizardPageDialog(parent)
{
    AddLabel(QString::fromUtf8("视频设置"), 16, 10);
    QLabel* device = AddLabel(QString::fromUtf8("设备名称(&V):"), 16, 38);
    m_devices = new QComboBox(this);
    m_devices->setGeometry(100, 34, 180, 24);
    device->setBuddy(m_devices);
    m_refresh = new IconButton(QString::fromUtf8("刷新设备(&R)"), this);
    m_refresh->setGeometry(290, 34, 84, 24);
    AddLabel(QString::fromUtf8("大小:"), 16, 70);
    m_sizes = new QComboBox(this);
    m_sizes->setGeometry(100, 66, 120, 24);
    for (const VideoSize& size : kVideoSizes)
        m_sizes->addItem(QString::fromUtf8("%1×%2").arg(size.width).arg(size.height));

    auto* framesGroup = new QGroupBox(QString::fromUtf8("帧数"), this);
    framesGroup->setGeometry(16, 94, 260, 40);
    const char* const frameTexts[] = { "3帧", "6帧", "9帧", "12帧" };
    for (int i = 0; i < 4; ++i) {
        m_frameButtons[i] = new IconButton(QString::fromUtf8(frameTexts[i]), framesGroup, BS_CHECKBOX);
        m_frameButtons[i]->setGeometry(8 + 62 * i, 14, 56, 22);
        connect(m_frameButtons[i], &QPushButton::clicked, this, [this, i] { OnFrameButton(i); });
    }
    m_framesList = new QComboBox(this);
    for (int rate : kFrameRates)
        m_framesList->addItem(QString::fromUtf8("%1帧").arg(rate));
    // The hidden list still takes part: ReadStoredSettings sets its entry, and an activated entry
    // changes m_frames.
    m_framesList->hide();

    auto* speedGroup = new QGroupBox(QString::fromUtf8("速度(kbps)"), this);
    speedGroup->setGeometry(16, 94, 260, 40);
    for (int i = 0; i < 4; ++i) {
        m_speedButtons[i] = new IconButton(QString::number(kSpeeds[i]), speedGroup, BS_CHECKBOX);
        m_speedButtons[i]->setGeometry(8 + 62 * i, 14, 56, 22);
        connect(m_speedButtons[i], &QPushButton::clicked, this, [this, i] { OnSpeedButton(i); });
    }
    // This group covers the same rectangle as the frame group, so the two cannot be shown
    // together. The speed is still restored and saved while the group is hidden.
    speedGroup->hide();
    auto* codecLabel = AddLabel(QString::fromUtf8("编解码:"), 230, 70);
    codecLabel->hide();
    m_codecs = new QComboBox(this);
    m_codecs->addItems({ "XVID", "H264", "H263P" });
    // Although hidden, this list supplies the codec for the preview and for the stored choice.
    m_codecs->hide();

    m_test = new IconButton(QString::fromUtf8("测试视频"), this);
    m_test->setGeometry(290, 70, 84, 24);
    m_source = new IconButton(QString::fromUtf8("视频调节"), this);
    m_source->setGeometry(290, 102, 84, 24);
    m_source->setEnabled(false);

    m_localBox = PreviewBox(this, kLocalRect);
    m_remoteBox = PreviewBox(this, kRemoteRect);
    AddLabel(QString::fromUtf8("视频采集预览"), 60, 278);
    AddLabel(QString::fromUtf8("视频编解码后预览"), 236, 278);
    AddLabel(QString::fromUtf8("双击看放大效果"), 240, 298);

    for (IconButton* button : m_frameButtons)
        button->DrawTransparent();
    for (IconButton* button : m_speedButtons)
        button->DrawTransparent();
    for (IconButton* button : { m_test, m_refresh }) {
        button->SetFlat(false);
        button->DrawTransparent();
    }
    ReadStoredSettings();
    // The button stays disabled until EnumerateCaptureDevices, the last step here, has found a
    // camera.
    m_test->setEnabled(false);

    connect(m_refresh, &QPushButton::clicked, this, [this] { OnRefreshDevices(); });
    connect(m_test, &QPushButton::clicked, this, [this] { OnTestVideo(); });
    connect(m_framesList, &QComboBox::activated, this, [this](int entry) { OnFramesListChanged(entry); });

    EnumerateCaptureDevices();
}

// A running engine would go on calling this page as its sink after the page is gone.
VideoSetupPage::~VideoSetupPage()
{
    StopPreview();
}

// An index outside 0 to 3, such as -1, clears the whole group.
void VideoSetupPage::CheckOnly(IconButton* const (&group)[4], int index)
{
    for (int i = 0; i < 4; ++i)
        group[i]->SetCheck(i == index ? 1 : 0);
}

void VideoSetupPage::ReadStoredSettings()
{
    // With nothing stored, the members keep their initial 128 and 3, so just the matching buttons
    // need checking.
    if (!ChoicesKeyExists()) {
        CheckOnly(m_speedButtons, 1);
        CheckOnly(m_frameButtons, 0);
        return;
    }
    if (const std::optional<int> width = ReadChoice(kVideoWidth)) {
        // A width that is not in the list selects the first size.
        const int entry = SizeEntryOfWidth(*width);
        m_sizes->setCurrentIndex(entry < 0 ? 0 : entry);
    }
    const std::optional<int> speed = ReadChoice(kVideoSpeed);
    // A missing speed and an unknown one both end as 4, one past the last entry, and fall back to
    // entry 1. A stored 256 gives entry 2, while 300 gives 4 and so 128.
    const int speedEntry = speed ? static_cast<int>(std::find(std::begin(kSpeeds), std::end(kSpeeds), *speed) - kSpeeds) : 4;
    OnSpeedButton(speedEntry < 4 ? speedEntry : 1);
    const std::optional<int> frames = ReadChoice(kVideoFrames);
    const int framesEntry =
        frames ? static_cast<int>(std::find(std::begin(kFrameRates), std::end(kFrameRates), *frames) - kFrameRates) : 9;
    if (frames && framesEntry == 9)
        qInfo("the stored frame rate %d is none of the list's; 3 is taken", *frames);
    // A stored 15 is entry 4: m_frames becomes 15, and no button is checked because the buttons
    // stop at entry 3. A stored 10 is not in the list, so 3 is used and the first button checked.
    m_frames = framesEntry < 9 ? kFrameRates[framesEntry] : 3;
    m_framesList->setCurrentIndex(framesEntry < 9 ? framesEntry : 0);
    CheckOnly(m_frameButtons, framesEntry < 4 ? framesEntry : (framesEntry < 9 ? -1 : 0));
    const std::optional<int> codec = ReadChoice(kVideoCodec);
    m_codec = codec && (*codec == 1 || *codec == 2) ? *codec : 0;
    m_codecs->setCurrentIndex(m_codec);
}

// Rows of the list and entries of m_deviceIds correspond one to one, except for the "no device"
// text, which has no id. Whether a camera exists must therefore be asked of m_deviceIds, not of
// the list's count.
void VideoSetupPage::EnumerateCaptureDevices()
{
    m_devices->clear();
    m_deviceIds.clear();
    for (const std::string& name : CurrentVideoCameraBackend()->DeviceNames()) {
        m_devices->addItem(QString::fromStdString(name));
        m_deviceIds.push_back(name);
    }
    if (m_deviceIds.empty()) {
        qInfo("no camera found");
        m_devices->addItem(QString::fromUtf8("没有视频采集设备"));
        // Adding the first item to an empty combo box selects it, so the selection is taken back.
        m_devices->setCurrentIndex(-1);
        m_test->setEnabled(false);
        return;
    }
    m_test->setEnabled(true);
    SelectStoredDevice();
}

void VideoSetupPage::SelectStoredDevice()
{
    if (m_deviceIds.empty())
        return;
    if (!ChoicesKeyExists()) {
        m_devices->setCurrentIndex(0);
        return;
    }
    m_devices->setCurrentIndex(ChooseStoredDevice(ReadChoice(kVideoDevice), ReadChoiceText(kVideoDeviceId), m_deviceIds));
}

// The selection returns to the stored camera, so a choice that has not been saved yet is lost.
void VideoSetupPage::OnRefreshDevices()
{
    StopPreview();
    EnumerateCaptureDevices();
}

// The choices are stored before the capture starts; StartCapture itself receives size, rate and
// codec, but no camera.
void VideoSetupPage::OnTestVideo()
{
    SaveVideoSettings();
    StartPreview();
}

void VideoSetupPage::StartPreview()
{
    m_engine = VideoEngineGet();
    m_source->setEnabled(false);
    // A running preview ends before its replacement starts. m_engine is set first because
    // StopPreview works through it.
    StopPreview();
    const VideoSize size = SizeOfEntry(m_sizes->currentIndex());
    const int codec = m_codecs->currentIndex() == 1 || m_codecs->currentIndex() == 2 ? m_codecs->currentIndex() : 0;
    if (!m_engine->StartCapture(size.width, size.height, m_frames, codec, hwnd())) {
        // A capture that failed to start stays in the engine until stopped, and would refuse the next start.
        m_engine->StopCapture();
        qWarning("the camera \"%s\" cannot be opened", qPrintable(m_devices->currentText()));
        Prompter().MessageBox(this, QString::fromUtf8("打开视频设备失败！"), QString::fromUtf8("提示信息"), MB_OK);
        return;
    }
    m_decoder = m_engine->OpenRemote(size.width, size.height, codec, hwnd());
    m_previewing = true;
    // The sink is set last, so the first frame finds the decoder open and m_previewing true;
    // OnEncodedFrame and OnLocalFrame drop frames while that flag is false.
    m_engine->SetSink(this);
}

void VideoSetupPage::StopPreview()
{
    if (m_zoom) {
        // The window handle and the flag are cleared before the dialog goes. Its destructor sends
        // WM_VIDEO_ZOOM_CLOSED, and if that leads to OnZoomClosed, the cleared flag makes it
        // return at once.
        m_zoomWindow = 0;
        m_enlarged = false;
        m_zoom.reset();
    }
    if (!m_previewing)
        return;
    // Clearing the flag first makes callbacks that arrive from now on drop their frames.
    m_previewing = false;
    // The capture stops before the decoder goes: a frame on its way on the capture thread still uses it.
    m_engine->StopCapture();
    m_engine->SetSink(nullptr);
    m_engine->CloseRemote(m_decoder.exchange(nullptr));
    m_source->setEnabled(false);
}

void VideoSetupPage::SaveVideoSettings()
{
    // Without a camera, -1 and an empty id are stored, whatever row the list shows.
    const int device = m_deviceIds.empty() ? -1 : m_devices->currentIndex();
    WriteChoice(kVideoDevice, device);
    WriteChoiceText(kVideoDeviceId, device < 0 ? std::string() : m_deviceIds[device]);
    const VideoSize size = SizeOfEntry(m_sizes->currentIndex());
    WriteChoice(kVideoWidth, size.width);
    WriteChoice(kVideoHeight, size.height);
    WriteChoice(kVideoFrames, m_frames);
    WriteChoice(kVideoSpeed, m_speed);
    // With no current entry, the codec restored earlier is kept and written back.
    if (m_codecs->currentIndex() >= 0)
        m_codec = m_codecs->currentIndex();
    WriteChoice(kVideoCodec, m_codec);
}

void VideoSetupPage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && Rect(kRemoteRect).contains(event->position().toPoint()))
        OnZoom();
    WizardPageDialog::mousePressEvent(event);
}

// The dialog is created on first use and afterwards just hidden, until StopPreview destroys it.
// The top-level window's handle receives the closing message; it is 0 if that window is not a
// WizardPageDialog.
void VideoSetupPage::OnZoom()
{
    if (!m_previewing)
        return;
    if (!m_zoom) {
        const WizardPageDialog* frame = dynamic_cast<const WizardPageDialog*>(window());
        m_zoom = std::make_unique<VideoZoomDialog>(window(), frame ? frame->hwnd() : 0);
        // The handle is published before m_enlarged, so a frame that sees the flag also finds a
        // window to draw into.
        m_zoomWindow = m_zoom->hwnd();
    }
    m_zoom->showMaximized();
    m_enlarged = true;
}

// The dialog can report its end more than once, so a repeated call does nothing. Hiding it keeps
// m_zoomWindow valid for the next OnZoom.
void VideoSetupPage::OnZoomClosed()
{
    if (!m_enlarged || !m_zoom)
        return;
    m_zoom->hide();
    m_enlarged = false;
}

void VideoSetupPage::OnFramesListChanged(int entry)
{
    // Entry 0 and values outside the list give 3, which is also the rate of entry 0; entry 5 gives
    // 18.
    m_frames = entry >= 1 && entry <= 8 ? kFrameRates[entry] : 3;
}

void VideoSetupPage::OnFrameButton(int index)
{
    // Setting the checks anew keeps a button checked when it is clicked a second time, so the four
    // act as one choice.
    CheckOnly(m_frameButtons, index);
    m_frames = kFrameRates[index];
}

void VideoSetupPage::OnSpeedButton(int index)
{
    CheckOnly(m_speedButtons, index);
    m_speed = kSpeeds[index];
}

void VideoSetupPage::OnEncodedFrame(const BYTE* bytes, int length, int)
{
    RemoteVideoContext* decoder = m_decoder;
    if (!m_previewing || !m_engine)
        return;
    if (!m_enlarged) {
        m_engine->ShowRemoteFrame(decoder, hwnd(), kRemoteRect, bytes, length, 0);
        return;
    }
    // A zero handle means the view is not there, and the frame is dropped.
    if (const HWND zoom = m_zoomWindow)
        m_engine->ShowRemoteFrame(decoder, zoom, kRemoteRect, bytes, length, 1);
}

void VideoSetupPage::OnLocalFrame(const BYTE* picture)
{
    // The local picture is not drawn while the enlarged view is open.
    if (m_previewing && !m_enlarged && m_engine)
        m_engine->ShowLocal(picture, hwnd(), kLocalRect);
}

} // namespace avwizard
