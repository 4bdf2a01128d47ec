#pragma once

#include "ServerEvents.h"
#include "WinTypes.h"

#include <cstdint>

// One group command as a flat record of zero-terminated GBK texts and 32-bit numbers: filled by the main
// program from a received "CLT" message and by the group library for each request. Both sides compile
// this one definition.
struct ClusterPacket {
    char tid[21];
    char cmd[17];
    char subcmd[17];
    std::uint32_t dst;
    std::uint32_t src;
    std::uint32_t majorid;
    std::uint32_t minorid;
    char title[65];
    char note[301];
    char bulletin[301];
    std::int32_t max;
    std::int32_t security;
    std::int32_t power;
    char passwd[65];
    // Wide enough for any value the codec reads (639 bytes), so a message travels whole.
    char content[640];
    std::uint32_t ownerid;
    char request[12];
    std::int32_t html; // 1 when "type" is given and not "txt"
    char cond[17];
    char result[17];
    std::uint32_t sentTick;
    std::int32_t timeout;
    char timenow[21];
    char status[33];
    HWND askingWindow;
    std::int32_t nmember;
};

// The answer to a group request that the host hands the group library: the answered request's tid, then
// the "NAK"'s error number (key "e"), or a value of the "ACK" that the library does not read.
struct ServerReplyRecord {
    char tid[21] = {};
    std::int32_t value = 0;
};

// What server event 75 carries: the parsed packet with the whole received message right behind it.
struct ClusterPacketBlock {
    ClusterPacket packet;
    char message[SRVMSG_CLUSTER_TEXT_SIZE];
};
