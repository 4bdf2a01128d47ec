#include "MessageReplies.h"

#include "ClusterPacket.h"
#include "ClusterPacketReader.h"
#include "MessageFields.h"
#include "PathCase.h"
#include "ServerEvents.h"
#include "ServerOwner.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Pictures come in pairs "img<n>" and "img<n>pos", n from 1; the first missing key ends them. A name is
// kept even when its position is missing, but only whole pairs count. Names are reduced to bare file
// names here, so that no later path can be led out of the picture folder.
void ReadPictures(const char* msg, ChatMessageRecord& record)
{
    for (int n = 0; n < CHAT_MESSAGE_MAX_PICTURES; ++n) {
        char key[24];
        std::snprintf(key, sizeof key, "img%d", n + 1);
        char name[CMD_MSG_VALUE_BUFFER_SIZE];
        if (!CommandMessageGetField(msg, key, name, sizeof name))
            return;
        GbkSafeCopy(record.pictureName[n], sizeof record.pictureName[n], SafePeerFileName(name).c_str());
        std::snprintf(key, sizeof key, "img%dpos", n + 1);
        if (!ReadIntField(msg, key, record.picturePos[n]))
            return;
        ++record.pictureCount;
    }
}

int RaiseNotice(const char* msg, UINT code)
{
    // About 13 KB: kept off the stack of the socket notification.
    auto record = std::make_unique<NoticeTextRecord>();
    char tid[CMD_MSG_VALUE_BUFFER_SIZE];
    if (!msg || !CommandMessageGetField(msg, "tid", tid, sizeof tid) || !ReadTextField(msg, "type", record->type)
        || !ReadTextField(msg, "content", record->content))
        return 0;
    GbkSafeCopy(record->message, sizeof record->message, msg);
    RaiseServerEvent(code, record.get());
    return 1;
}

} // namespace

int HandleMsg(const char* msg)
{
    auto record = std::make_unique<ChatMessageRecord>();
    if (!msg || !ReadTextField(msg, "tid", record->tid) || !ReadUintField(msg, "src", record->src)
        || !IsForLoginUser(msg) || !ReadTextField(msg, "timenow", record->timenow)
        || !ReadTextField(msg, "type", record->type) || !ReadTextField(msg, "content", record->content))
        return 0;
    ReadTextField(msg, "imgip", record->imgip);
    ReadIntField(msg, "imgport", record->imgport);
    ReadPictures(msg, *record);
    GbkSafeCopy(record->message, sizeof record->message, msg);
    RaiseServerEvent(SRVMSG_TEXT_MESSAGE, record.get());
    return 1;
}

int HandleCal(const char* msg)
{
    if (!msg)
        return 0;
    char tid[CMD_MSG_VALUE_BUFFER_SIZE];
    if (!CommandMessageGetField(msg, "tid", tid, sizeof tid)) {
        std::fputs("tid error, maybe server busy!\n", stdout);
        return 0;
    }
    auto record = std::make_unique<CallMemoRecord>();
    if (!ReadUintField(msg, "src", record->src) || !IsForLoginUser(msg)
        || !ReadTextField(msg, "timenow", record->timenow) || !ReadTextField(msg, "type", record->type)
        || !ReadTextField(msg, "content", record->content) || !ReadTextField(msg, "subject", record->subject))
        return 0;
    ReadTextField(msg, "request", record->request);
    ReadTextField(msg, "callid", record->callid);
    GbkSafeCopy(record->message, sizeof record->message, msg);
    RaiseServerEvent(SRVMSG_CALL_MEMO, record.get());
    return 1;
}

int HandleBrd(const char* msg)
{
    return RaiseNotice(msg, SRVMSG_BROADCAST);
}

int HandleAds(const char* msg)
{
    return RaiseNotice(msg, SRVMSG_ADS);
}

int HandlePtp(const char* msg)
{
    if (!msg || !IsForLoginUser(msg))
        return 0;
    PeerAddressRecord record;
    // A missing "src" leaves 0, a uid nobody has, so the answer matches no waiting peer.
    ReadUintField(msg, "src", record.src);
    ReadTextField(msg, "inip", record.inip);
    ReadTextField(msg, "inport", record.inport);
    ReadTextField(msg, "exip", record.exip);
    ReadTextField(msg, "export", record.exPort);
    ReadTextField(msg, "result", record.result);
    RaiseServerEvent(SRVMSG_PEER_ADDRESS, &record);
    return 1;
}

int HandleClt(const char* msg)
{
    auto block = std::make_unique<ClusterPacketBlock>();
    if (!ReadClusterPacket(msg, *block))
        return 0;
    RaiseServerEvent(SRVMSG_CLUSTER, block.get());
    return 1;
}
