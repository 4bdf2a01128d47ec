/*
 * Ties one channel of the voice kit to a room and peer. The constructor creates the channel, makes
 * this object its transport and starts it; outgoing packets then reach the owner with both ids
 * attached, and received ones go to the kit. The owner is held by reference and must outlive the
 * channel.
 */
#include "VoiceChannel.h"

#include "VoiceEngineOwner.h"

namespace {

// The kit's codec list position the channels send with.
constexpr int kSendCodecIndex = 6;

} // namespace

CVoiceChannel::CVoiceChannel(CVoiceEngineOwner& owner, DWORD roomId, DWORD peerUid)
    : m_roomId(roomId), m_peerUid(peerUid), m_owner(owner), m_kitChannel(owner.Kit().GIPSVE_CreateChannel())
{
    CVoiceKit& kit = m_owner.Kit();
    kit.GIPSVE_EnableRTCP(m_kitChannel, 0);
    // Set before sending starts, so the first packet already has a transport.
    kit.GIPSVE_SetSendTransport(m_kitChannel, *this);
    kit.GIPSVE_SetECStatus(1);
    SetSending(1);
    SetPlayout(1);
}

CVoiceChannel::~CVoiceChannel()
{
    // Both directions stop before the kit's channel is deleted, while this object can still take a
    // packet.
    SetSending(0);
    SetPlayout(0);
    m_owner.Kit().GIPSVE_DeleteChannel(m_kitChannel);
}

int CVoiceChannel::SendPacket(int, const void* data, int length)
{
    m_owner.SendVoice(m_roomId, m_peerUid, static_cast<const BYTE*>(data), length);
    // Reports the whole packet as sent, even when the owner has no sender and drops it.
    return length;
}

int CVoiceChannel::SendRTCPPacket(int, const void*, int)
{
    return 0;
}

void CVoiceChannel::OnReceivedRtp(const BYTE* bytes, int length)
{
    m_owner.Kit().GIPSVE_ReceivedRTPPacket(m_kitChannel, bytes, length);
}

void CVoiceChannel::SetPlayout(int on)
{
    CVoiceKit& kit = m_owner.Kit();
    if (on)
        kit.GIPSVE_StartPlayout(m_kitChannel);
    else
        kit.GIPSVE_StopPlayout(m_kitChannel);
}

void CVoiceChannel::SetSending(int on)
{
    CVoiceKit& kit = m_owner.Kit();
    if (!on) {
        kit.GIPSVE_StopSend(m_kitChannel);
        return;
    }
    VoiceCodecInst codec{};
    // Sending starts only if the kit both supplies the codec and accepts it.
    if (kit.GIPSVE_GetCodec(kSendCodecIndex, codec) != -1 && kit.GIPSVE_SetSendCodec(m_kitChannel, codec) != -1)
        kit.GIPSVE_StartSend(m_kitChannel);
}

int CVoiceChannel::GetOutputLevel()
{
    return m_owner.Kit().GIPSVE_GetOutputLevel(m_kitChannel);
}
