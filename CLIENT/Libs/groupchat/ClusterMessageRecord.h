#pragma once

#include "ClusterPacket.h"

#include <cstddef>
#include <cstdint>

// Bytes of a group message's content: the request record's content field decides it, so that a message
// record holds whatever a packet carries.
inline constexpr std::size_t kClusterContentSize = sizeof(ClusterPacket::content);
inline constexpr int kMaxMessagePictures = 12;

// A picture named in a group message. The state: 0 not fetched yet or on its way, 1 on disk, 2 the
// download failed, 3 waiting for a free download slot.
struct ClusterMessagePicture {
    char fileName[150] = {};
    std::int32_t position = 0;
    std::int32_t windowValue = 0;
    std::int32_t state = 0;
};

// One group chat message in memory, in a group's sent, history, waiting or picture-wait list. Texts hold
// zero-terminated GBK bytes within their widths.
struct ClusterMessageRecord {
    std::uint32_t majorid = 0;
    std::uint32_t minorid = 0;
    char tid[21] = {};
    std::uint32_t sender = 0;
    char timenow[21] = {};
    std::int32_t html = 0;
    char content[kClusterContentSize] = {};
    // The whole "CLT" text, as the message store keeps it.
    char messageText[10241] = {};
    // What the chat window shows, pictures taken out.
    char displayText[619] = {};
    std::int32_t acknowledged = 0;
    std::uint32_t createdTick = 0;
    // The number the message store gave the text; -1 when storing failed.
    std::int32_t storeRecordNumber = 0;
    ClusterMessagePicture pictures[kMaxMessagePictures];
    std::int32_t pictureCount = 0;
    std::int32_t picturesRequested = 0;
    char pictureServer[132] = {};
    std::uint32_t pictureServerPort = 0;
};
