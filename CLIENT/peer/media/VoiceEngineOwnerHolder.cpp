/*
 * Keeps at most one voice engine owner in a holder and passes calls on to it. Creating fills an
 * empty holder and destroying empties it. The forwarders test the pointer themselves, so they may
 * come before or after either.
 */
#include "VoiceEngineOwnerHolder.h"

#include "VoiceEngineOwner.h"

void VoiceOwnerCreate(VoiceEngineOwnerHolder& holder, CVoiceKit* kit)
{
    // A repeated create keeps the first owner and ignores the kit passed with it.
    if (holder.owner)
        return;
    holder.owner = kit ? std::make_unique<CVoiceEngineOwner>(*kit) : std::make_unique<CVoiceEngineOwner>();
}

void VoiceOwnerDestroy(VoiceEngineOwnerHolder& holder)
{
    // Resetting an empty holder does nothing, and the next create builds a fresh owner.
    holder.owner.reset();
}

bool VoiceOwnerExists(const VoiceEngineOwnerHolder& holder)
{
    return holder.owner != nullptr;
}

void VoiceOwnerAddChannel(VoiceEngineOwnerHolder& holder, DWORD roomId, DWORD peerUid)
{
    if (holder.owner)
        holder.owner->AddChannel(roomId, peerUid);
}

void VoiceOwnerRemoveChannel(VoiceEngineOwnerHolder& holder, DWORD roomId, DWORD peerUid)
{
    if (holder.owner)
        holder.owner->RemoveChannel(roomId, peerUid);
}

void VoiceOwnerReceivedRtp(VoiceEngineOwnerHolder& holder, DWORD roomId, DWORD peerUid, const BYTE* bytes,
                           int length)
{
    if (holder.owner)
        holder.owner->OnReceivedRtp(roomId, peerUid, bytes, length);
}

void VoiceOwnerSetEchoCancel(VoiceEngineOwnerHolder& holder, bool on)
{
    if (holder.owner)
        holder.owner->SetEchoCancel(on);
}

VoiceDeviceTrouble VoiceOwnerDeviceTrouble(const VoiceEngineOwnerHolder& holder)
{
    return holder.owner ? holder.owner->Kit().DeviceTrouble() : VoiceDeviceTrouble{};
}
