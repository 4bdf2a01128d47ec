#pragma once

#include "AvStreamEntries.h"
#include "CScreenShareChannel.h"
#include "MediaRoutes.h"
#include "RepeatedCondition.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CAvRelay;
class CQtScreenEngine;
class CTcpSwhAv;
class CVoiceKit;
class IVideoEngine;
struct PeerLinkDatagram;

// Adds a display (or pure sending) entry to hub, opening the decoder the entry draws with; 0 without a hub.
int AddHubVideoStream(CAvRelay* hub, DWORD roomId, DWORD peerUid, HWND window, const RECT& localRect,
                      const RECT& remoteRect, DWORD local, DWORD send, DWORD preview);

// The main window's media hub and screen share channel with the paths its slices and voice packets take, as
// the main window's last published routes say: the peer's connected direct link, the link to the
// conference server (which passes them on to the other members) or the TCP relay session with the peer.
class CMediaHubLink final : public IAvRelayOwner, public IScreenShareOwner {
public:
    CMediaHubLink();
    ~CMediaHubLink();
    CMediaHubLink(const CMediaHubLink&) = delete;
    CMediaHubLink& operator=(const CMediaHubLink&) = delete;

    // The process's engine and voice kit unless others are given.
    void Init(HWND owner, IVideoEngine* engine = nullptr, CVoiceKit* kit = nullptr);
    void Delete();
    void SetOwnUid(std::uint32_t uid) { m_ownUid = uid; }
    // The relay sessions media fall back to; null for none. It must outlive its use here.
    void SetRelay(CTcpSwhAv* relay) { m_relay = relay; }
    // Published by the user-interface thread, read by the sender threads.
    CMediaRoutes& Routes() { return m_routes; }
    // Null before Init and after Delete.
    CAvRelay* Hub() const { return m_hub.get(); }
    CScreenShareChannel* Screens() const { return m_screens.get(); }

    // A media datagram of the peer's direct link (audio 11 and 31, video 12 and 32, screen 14 and 34); false
    // for other types.
    bool OnLinkDatagram(const PeerLinkDatagram& datagram);
    // Hands the media of the peer's relay session (once it exists) to OnRelayFrame, on the session's thread.
    void UseRelaySession(std::uint32_t peerUid);
    // Media that came through the relay: the frame kind of the relay and its data. Video shorter than its
    // slice header or longer than a slice, and empty voice, are refused.
    void OnRelayFrame(std::uint32_t peerUid, int kind, const char* data, int length);

    DWORD AvOwnUid() override { return m_ownUid; }
    HWND AvWindowHandle() override { return m_owner; }
    int SendMediaToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                        int index) override;
    int SendVoiceToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length) override;
    // A screen slice; byte 3 of its header marks a slice for the whole room.
    int SendDataToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                       int index) override;

private:
    int SendSlice(MediaFlow kind, DWORD roomId, DWORD peerUid, const BYTE* header, const BYTE* bytes, int length);
    int SendOnLink(MediaFlow kind, std::uint32_t connId, const BYTE* header, const BYTE* bytes, int length,
                   int conference);
    int SendOnRelay(MediaFlow kind, DWORD peerUid, const BYTE* header, const BYTE* bytes, int length);

    CMediaRoutes m_routes;
    std::atomic<std::uint32_t> m_ownUid{0};
    HWND m_owner = 0;
    std::atomic<CTcpSwhAv*> m_relay{nullptr};
    std::unique_ptr<CAvRelay> m_hub;
    std::unique_ptr<CQtScreenEngine> m_screenEngine;
    std::unique_ptr<CScreenShareChannel> m_screens;
    // A stream's slices that find no path are logged once, then counted until a path comes.
    CRepeatedCondition m_noPath;
};
