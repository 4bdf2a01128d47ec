#pragma once

#include "VideoEngine.h"
#include "WizardPageDialog.h"

#include <atomic>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;

namespace avwizard {

class IconButton;
class VideoZoomDialog;

// Control ids of the video page.
inline constexpr int IDC_VIDEO_DEVICE = 16012;
inline constexpr int IDC_VIDEO_SIZE = 16013;
inline constexpr int IDC_VIDEO_REFRESH = 16009;
inline constexpr int IDC_VIDEO_TEST = 16010;
inline constexpr int IDC_VIDEO_SOURCE = 16211;
inline constexpr int IDC_VIDEO_FRAMES_LIST = 16021;
inline constexpr int IDC_VIDEO_CODEC = 16020;

// Page 3: camera, picture size and frame rate, and a test that shows the camera's picture (left box)
// beside the same picture after a round trip through the encoder and decoder (right box), which a click
// enlarges. The choices are stored when the test starts and when the wizard finishes.
class VideoSetupPage final : public WizardPageDialog, private IVideoSink {
public:
    // Preview rectangles in page pixels.
    static constexpr RECT kLocalRect{ 18, 139, 193, 272 };
    static constexpr RECT kRemoteRect{ 198, 139, 373, 272 };

    explicit VideoSetupPage(QWidget* parent);
    ~VideoSetupPage() override;

    void EnumerateCaptureDevices();
    void SelectStoredDevice();
    void OnRefreshDevices();
    void OnTestVideo();
    void StartPreview();
    void StopPreview();
    void SaveVideoSettings();
    void OnZoom();
    void OnZoomClosed();
    void OnFramesListChanged(int entry);

    bool IsPreviewing() const { return m_previewing; }
    bool IsEnlarged() const { return m_enlarged; }
    int Frames() const { return m_frames; }
    int Speed() const { return m_speed; }
    int Codec() const { return m_codec; }
    QComboBox* DeviceList() const { return m_devices; }
    QComboBox* SizeList() const { return m_sizes; }
    QComboBox* FramesList() const { return m_framesList; }
    QComboBox* CodecList() const { return m_codecs; }
    IconButton* TestButton() const { return m_test; }
    IconButton* RefreshButton() const { return m_refresh; }
    IconButton* SourceButton() const { return m_source; }
    // The frame-rate buttons "3帧" .. "12帧" and the speed buttons "64" .. "512".
    IconButton* FrameButton(int index) const { return m_frameButtons[index]; }
    IconButton* SpeedButton(int index) const { return m_speedButtons[index]; }
    VideoZoomDialog* ZoomDialog() const { return m_zoom.get(); }
    QWidget* RemoteBox() const { return m_remoteBox; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnEncodedFrame(const BYTE* bytes, int length, int reserved) override;
    void OnLocalFrame(const BYTE* picture) override;

    void ReadStoredSettings();
    void CheckOnly(IconButton* const (&group)[4], int index);
    void OnFrameButton(int index);
    void OnSpeedButton(int index);

    QComboBox* m_devices;
    QComboBox* m_sizes;
    QComboBox* m_framesList;
    QComboBox* m_codecs;
    IconButton* m_frameButtons[4];
    IconButton* m_speedButtons[4];
    IconButton* m_refresh;
    IconButton* m_test;
    IconButton* m_source;
    QWidget* m_localBox;
    QWidget* m_remoteBox;
    std::vector<std::string> m_deviceIds;

    int m_frames = 3;
    int m_speed = 128;
    int m_codec = 0;
    IVideoEngine* m_engine = nullptr;
    // Read by the engine's capture thread; changed on the user-interface thread only.
    std::atomic<RemoteVideoContext*> m_decoder{ nullptr };
    std::atomic<bool> m_previewing{ false };
    std::atomic<bool> m_enlarged{ false };
    std::atomic<HWND> m_zoomWindow{ 0 };
    std::unique_ptr<VideoZoomDialog> m_zoom;
};

} // namespace avwizard
