/*
 * Turns the text messages of other clients into records and hands each record to RaiseServerEvent
 * by address. The version, text and file request handlers first go through ReadAddressedTo, so a
 * message that fails it raises no event, while the notice handler passes its text on unparsed. A
 * read that is tested ends its handler with 0 on failure; a read whose result is ignored is
 * optional and does not hold the event back.
 */
#include "PeerDatagramHandlers.h"

#include "MessageFields.h"
#include "ServerEvents.h"
#include "ServerOwner.h"

#include <memory>

namespace {

// The fields every peer message must carry; false when one is missing or it is meant for someone else.
bool ReadAddressedTo(const char* msg, char (&tid)[21], std::uint32_t& src)
{
    // The chain stops at the first failure, so on false tid may be filled and src not. The
    // parameter type ties tid to exactly 21 chars, so NoticeTextRecord::tid must keep that size
    // too.
    return ReadTextField(msg, "tid", tid) && ReadUintField(msg, "src", src) && IsForLoginUser(msg);
}

} // namespace

int HandlePeerVersion(const char* payload, std::uint32_t peerAddress, int peerPort)
{
    PeerVersionRecord record;
    char tid[21] = {};
    if (!payload || !ReadAddressedTo(payload, tid, record.src))
        return 0;
    ReadTextField(payload, "result", record.result);
    // A missing version does not drop the message: the event then carries PEER_VERSION_DEFAULT.
    if (!ReadTextField(payload, "version", record.version))
        GbkSafeCopy(record.version, sizeof record.version, PEER_VERSION_DEFAULT);
    record.peerAddress = peerAddress;
    record.peerPort = peerPort;
    RaiseServerEvent(SRVMSG_PEER_VERSION, &record);
    return 1;
}

int HandlePeerNotice(const char* text, std::uint32_t peerAddress, int peerPort)
{
    PeerNoticeRecord record;
    // A null text still raises the event, with only the address and port filled in here.
    if (text)
        GbkSafeCopy(record.text, sizeof record.text, text);
    record.peerAddress = peerAddress;
    record.peerPort = peerPort;
    RaiseServerEvent(SRVMSG_PEER_NOTICE, &record);
    return 1;
}

int HandlePeerText(const char* payload)
{
    // About 13 KB: kept off the stack of the socket notification.
    auto record = std::make_unique<NoticeTextRecord>();
    if (!payload || !ReadAddressedTo(payload, record->tid, record->src))
        return 0;
    if (!ReadTextField(payload, "timenow", record->timenow) || !ReadTextField(payload, "type", record->type)
        || !ReadTextField(payload, "content", record->content))
        return 0;
    GbkSafeCopy(record->message, sizeof record->message, payload);
    RaiseServerEvent(SRVMSG_PEER_TEXT, record.get());
    return 1;
}

// HandleNested also calls this with the inner message of a relayed one, so tid, src and the
// addressee are checked on that inner text itself.
int HandleFileRequest(const char* msg)
{
    FileRequestRecord record;
    char tid[21] = {};
    if (!msg || !ReadAddressedTo(msg, tid, record.src) || !ReadTextField(msg, "result", record.result))
        return 0;
    ReadIntField(msg, "filesn", record.filesn);
    ReadUintField(msg, "offset", record.offset);
    ReadTextField(msg, "filename", record.filename);
    ReadTextField(msg, "fileext", record.fileext);
    ReadUintField(msg, "filesize", record.filesize);
    ReadIntField(msg, "mode", record.mode);
    record.chgmode = FieldEquals(msg, "chgmode", "true") ? 1 : 0;
    ReadTextField(msg, "version", record.version);
    RaiseServerEvent(SRVMSG_FILE_REQUEST, &record);
    return 1;
}
