#pragma once

#include "UserRecord.h"

#include <cstdint>
#include <list>
#include <memory>

// One member of a conference room: the user's record and what the room keeps about the member.
struct ConferenceMember {
    UserRecord user;
    std::int32_t isHost = 0;
    std::uint32_t videoBitRate = 0;
    // Media between the local user and this member, and the member's room broadcast the local user receives.
    std::int32_t sendVideo = 0;
    std::int32_t recvVideo = 0;
    std::int32_t sendAudio = 0;
    std::int32_t recvAudio = 0;
    std::int32_t recvVideoBroadcast = 0;
    std::int32_t recvAudioBroadcast = 0;
    std::int32_t wbBroadcastRight = 0;
    std::int32_t screenBroadcastFlag = 0;
    std::int32_t recording = 0;
    char recordFile[260] = {};
    char extIp[31] = {};
    char inIp[33] = {};
    std::uint32_t disPort = 0;
};

using ConferenceMemberList = std::list<std::unique_ptr<ConferenceMember>>;
