/*
 * Lets the chat windows' video pages work with relay streams, video rectangles, volumes and device
 * trouble through IChatMediaHost instead of through CMainDlg. The adapter stores nothing but a
 * reference to the main window, so streams, entries and volumes are not kept here.
 */
#pragma once

#include "ChatMediaHost.h"

class CMainDlg;

// The main window's media hub and volumes as the chat windows' video pages see them.
class CMainChatMedia final : public IChatMediaHost {
public:
    // Explicit, so that a CMainDlg is not silently turned into a media host.
    explicit CMainChatMedia(CMainDlg& main) : m_main(main) {}

    int AddAvRelayStream(DWORD roomId, DWORD peerUid, HWND window, const RECT& localRect, const RECT& remoteRect,
                         DWORD local, DWORD send, DWORD preview) override;
    int RemoveAvRelayStream(DWORD roomId, DWORD peerUid, DWORD local) override;
    int AddAvRelaySource(DWORD roomId, DWORD peerUid, DWORD send) override;
    int RemoveAvRelaySource(DWORD roomId, DWORD peerUid, DWORD send) override;
    bool FindVideoEntry(DWORD roomId, DWORD peerUid, DWORD local, HWND* window, RECT* localRect,
                        RECT* remoteRect) override;
    void SetVideoRect(DWORD roomId, DWORD peerUid, const RECT& localRect, const RECT& remoteRect, DWORD local,
                      HWND window) override;
    DWORD GetMicVolume(DWORD& minimum, DWORD& maximum) override;
    DWORD GetSpeakerVolume(DWORD& minimum, DWORD& maximum) override;
    int SetMicVolume(DWORD position) override;
    int SetSpeakerVolume(DWORD position) override;
    void CloseMediaRelay(DWORD peerUid) override;
    int AudioDeviceTrouble() override;

private:
    // Not owned: the window has to outlive this object.
    CMainDlg& m_main;
};
