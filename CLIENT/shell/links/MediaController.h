#pragma once

#include "AudioLevels.h"
#include "KeyedPtrList.h"
#include "WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

class CScreenCaptureCtrl;
class CUserLists;
class IGroupLibrary;
class IPeerServices;
class QObject;
class QWidget;
struct MediaRouteSnapshot;

// The media of chat and conference windows through the peer services' media hub (0 without a hub), the
// routes its senders read, the call windows' volumes and the screen capture owner.
class CMediaController final : public IAudioLevels {
public:
    struct Hooks {
        // Whether the login is done, and whether the main window has ended.
        std::function<bool()> loginDone;
        std::function<bool()> ended;
        // Adds the open rooms and the conference links.
        std::function<void(MediaRouteSnapshot& snapshot)> conferenceRoutes;
    };

    // windows is the main window's list of chat and other side windows; context runs the queued
    // publications; captureTarget takes the screen captures.
    CMediaController(const CUserLists& users, const KeyedPtrList<QWidget>& windows, IPeerServices& peers,
                     IGroupLibrary& groups, QObject* context, HWND captureTarget, Hooks hooks);
    ~CMediaController();

    // AddAvRelayVideo returns 1 when the camera started.
    int AddAvRelayVideo(DWORD roomId, DWORD peerUid, HWND window, const RECT& localRect, const RECT& remoteRect,
                        DWORD local, DWORD send, DWORD preview);
    int RemoveAvRelayVideo(DWORD roomId, DWORD peerUid, DWORD local);
    int UpdateAvRelayStream(DWORD roomId, DWORD peerUid, const RECT& localRect, const RECT& remoteRect, DWORD local);
    DWORD TakeAvRelayVideoBytes(DWORD roomId, DWORD peerUid, DWORD send);
    int AddAvRelayAudio(DWORD roomId, DWORD peerUid, DWORD send);
    int RemoveAvRelayAudio(DWORD roomId, DWORD peerUid, DWORD send);
    // The media senders run on the hub's and the voice kit's threads: they see the users, windows and links
    // only as published here on every change (and once a second for the users' direct paths).
    void PublishMediaRoutes();
    // A publication once the current handler has returned, for changes that come in bursts.
    void RequestMediaRoutes();
    void ForgetMediaRoute(std::uint32_t uid);
    int SendMediaToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count, int index);
    int SendVoiceToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length);
    int SendDataToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count, int index);
    // Makes sure a direct peer link to the user at the address exists before a conference stream to it
    // starts (stream type 11 audio, 12 video, 14 screen; mode 6): the link's id, or 0. The stream takes
    // the conference link until the direct one is up, and again when it fails.
    DWORD SendMcuData(DWORD uid, int type, DWORD address, int port, int mode);
    // The shared screens: direction 1 sends the local screen to the peer (or room with uid 0), 0 shows
    // the peer's in window.
    int AddScreenReceiver(DWORD roomId, DWORD peerUid, HWND window, const RECT& rect, DWORD direction);
    int RemoveScreenReceiver(DWORD roomId, DWORD peerUid, DWORD direction);
    int UpdateScreenReceiver(DWORD roomId, DWORD peerUid, const RECT& rect, DWORD direction);
    void SetScreenReceiverValue(DWORD roomId, DWORD peerUid, DWORD send, DWORD value);
    int CallScreenReceiverSink(DWORD roomId, DWORD peerUid, int value);
    // A relay media session's state (2 to 5) for the chat window of the peer; other codes do nothing.
    void OnRelayAvEvent(int code, std::uint32_t peerUid);
    // A conference recording started or stopped: the hub takes note of nothing (0).
    int ForwardRecordData(DWORD roomId, DWORD peerUid, int on, const char* path, const char* name);
    // The audio and video setup wizard over parent; the hub's devices close for it while media run.
    int OpenAvWizard(QWidget* parent);
    // The call windows' volume sliders: a position between the bounds, 0 when the line cannot be read.
    DWORD GetSpeakerVolume(DWORD& minimum, DWORD& maximum) override;
    int SetSpeakerVolume(DWORD position) override;
    DWORD GetMicVolume(DWORD& minimum, DWORD& maximum) override;
    int SetMicVolume(DWORD position) override;

    // The screen capture owner: made after login, gone with the window.
    void CreateScreenCapture();
    void DestroyScreenCapture();
    CScreenCaptureCtrl* ScreenCapture() const { return m_screenCapture.get(); }
    // The capture hot key: the picture comes back to the main window, which hands it to a chat window.
    void StartScreenCapture();
    // WM_INSERT_PICTURE sent to the main window goes on to the first chat window with a user that is not
    // minimised.
    void ForwardInsertPicture(WPARAM wParam, LPARAM lParam);

private:
    const CUserLists& m_users;
    const KeyedPtrList<QWidget>& m_windows;
    IPeerServices& m_peers;
    IGroupLibrary& m_groups;
    QObject* m_context;
    HWND m_captureTarget;
    Hooks m_hooks;
    std::unique_ptr<CScreenCaptureCtrl> m_screenCapture;
    bool m_routesQueued = false;
};
