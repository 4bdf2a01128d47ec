#pragma once

#include "WinTypes.h"

// The main window's media hub as the chat window's video pages use it: display and audio entries, the
// place of a display entry (the zoom window borrows it), the volumes and the peer's relay session. The
// pages never move media themselves.
class IChatMediaHost {
public:
    enum : int { kNoMicrophone = 1, kNoSpeaker = 2, kNoSoundDevice = 4 };
    virtual ~IChatMediaHost() = default;

    // 1 when the entry went in (and, for the local picture, the camera started).
    virtual int AddAvRelayStream(DWORD roomId, DWORD peerUid, HWND window, const RECT& localRect,
                                 const RECT& remoteRect, DWORD local, DWORD send, DWORD preview) = 0;
    virtual int RemoveAvRelayStream(DWORD roomId, DWORD peerUid, DWORD local) = 0;
    virtual int AddAvRelaySource(DWORD roomId, DWORD peerUid, DWORD send) = 0;
    virtual int RemoveAvRelaySource(DWORD roomId, DWORD peerUid, DWORD send) = 0;
    // The window and rectangles of a display entry; false when there is none.
    virtual bool FindVideoEntry(DWORD roomId, DWORD peerUid, DWORD local, HWND* window, RECT* localRect,
                                RECT* remoteRect) = 0;
    // Moves a display entry into window (0 keeps its window) at the rectangles.
    virtual void SetVideoRect(DWORD roomId, DWORD peerUid, const RECT& localRect, const RECT& remoteRect,
                              DWORD local, HWND window) = 0;
    // Volumes: a position between the bounds, 0 when the line cannot be read.
    virtual DWORD GetMicVolume(DWORD& minimum, DWORD& maximum) = 0;
    virtual DWORD GetSpeakerVolume(DWORD& minimum, DWORD& maximum) = 0;
    virtual int SetMicVolume(DWORD position) = 0;
    virtual int SetSpeakerVolume(DWORD position) = 0;
    // Closes the TCP relay session of the peer's talk, when there is one.
    virtual void CloseMediaRelay(DWORD peerUid) = 0;
    // The sound devices the talks need and could not open: kNoMicrophone, kNoSpeaker, kNoSoundDevice.
    virtual int AudioDeviceTrouble() { return 0; }
};
