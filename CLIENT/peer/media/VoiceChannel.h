#pragma once

#include "VoiceKit.h"
#include "WinTypes.h"

class CVoiceEngineOwner;

// One voice stream with a peer (or with a peer in a conference room): a channel of the voice kit whose
// packets go out through the owner's sender. It sends and plays out for its whole life.
class CVoiceChannel final : public CVoiceTransport {
public:
    CVoiceChannel(CVoiceEngineOwner& owner, DWORD roomId, DWORD peerUid);
    ~CVoiceChannel();
    CVoiceChannel(const CVoiceChannel&) = delete;
    CVoiceChannel& operator=(const CVoiceChannel&) = delete;

    // Called by the kit on its thread for every packet; the kit's channel number is not needed.
    int SendPacket(int channel, const void* data, int length) override;
    int SendRTCPPacket(int channel, const void* data, int length) override;

    void OnReceivedRtp(const BYTE* bytes, int length);
    void SetPlayout(int on);
    // On: the codec at list position 6 becomes the send codec; a codec the kit refuses leaves the channel
    // playing out but not sending.
    void SetSending(int on);
    int GetOutputLevel();

    DWORD RoomId() const { return m_roomId; }
    DWORD PeerUid() const { return m_peerUid; }
    int KitChannel() const { return m_kitChannel; }

private:
    DWORD m_roomId;
    DWORD m_peerUid;
    CVoiceEngineOwner& m_owner;
    int m_kitChannel;
};
