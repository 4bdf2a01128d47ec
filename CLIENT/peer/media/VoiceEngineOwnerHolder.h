#pragma once

#include "VoiceKit.h"
#include "WinTypes.h"

#include <memory>

class CVoiceEngineOwner;
class CVoiceKit;

// How the media hub keeps its voice engine owner: the forwarders do nothing while there is none.
struct VoiceEngineOwnerHolder {
    std::unique_ptr<CVoiceEngineOwner> owner;
};

// Creates the owner over kit (the process's kit when none is given) unless one exists.
void VoiceOwnerCreate(VoiceEngineOwnerHolder& holder, CVoiceKit* kit = nullptr);
void VoiceOwnerDestroy(VoiceEngineOwnerHolder& holder);
bool VoiceOwnerExists(const VoiceEngineOwnerHolder& holder);
void VoiceOwnerAddChannel(VoiceEngineOwnerHolder& holder, DWORD roomId, DWORD peerUid);
void VoiceOwnerRemoveChannel(VoiceEngineOwnerHolder& holder, DWORD roomId, DWORD peerUid);
void VoiceOwnerReceivedRtp(VoiceEngineOwnerHolder& holder, DWORD roomId, DWORD peerUid, const BYTE* bytes,
                           int length);
void VoiceOwnerSetEchoCancel(VoiceEngineOwnerHolder& holder, bool on);
// The devices the talks lack; nothing without an owner.
VoiceDeviceTrouble VoiceOwnerDeviceTrouble(const VoiceEngineOwnerHolder& holder);
