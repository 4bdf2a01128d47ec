/*
 * Sorts relayed messages by their "cmd" word and raises them as server events. HandleSwh reads the
 * common fields into one PeerControlRecord; the short commands complete that record, while the
 * others get the message text again and read it into a record of their own or pass it on as it is.
 * A word that is not listed is taken as a wrapper around a nested message. The records are locals
 * passed by address, so they exist only until their handler returns.
 */
#include "RelayedPeerHandlers.h"

#include "FileExchangeRelay.h"
#include "MessageFields.h"
#include "NtFileMessage.h"
#include "PeerDatagramHandlers.h"
#include "ServerEvents.h"
#include "ServerOwner.h"

#include <cstring>

namespace {

int RaiseControl(PeerControlRecord& record)
{
    RaiseServerEvent(SRVMSG_PEER_CONTROL, &record);
    return 1;
}

int HandlePrivateSign(const char* msg, PeerControlRecord& record)
{
    if (!ReadTextField(msg, "request", record.state))
        return 0;
    // "back" marks an answer that brings name, content and version. Any other word counts as a
    // request, for which only getver is looked at.
    if (std::strcmp(record.state, "back") == 0) {
        ReadTextField(msg, "name", record.text);
        ReadTextField(msg, "content", record.content);
        ReadTextField(msg, "version", record.version);
    } else {
        char getver[CMD_MSG_VALUE_BUFFER_SIZE];
        // Only the presence of getver counts, not its value, so even "no" would set 1.
        // SendSignatureRequest therefore leaves the field out when it does not ask for the
        // version.
        record.getver = CommandMessageGetField(msg, "getver", getver, sizeof getver) ? 1 : 0;
    }
    return RaiseControl(record);
}

// A command that carries a whole message in "subcmd".
int HandleNested(const char* msg, PeerControlRecord& record)
{
    int consumed = 0;
    if (!CommandMessageGetSubcmd(msg, record.content, sizeof record.content, &consumed))
        return 0;
    record.nestedLength = static_cast<std::uint32_t>(consumed);
    // An inner file request takes the same path as one received by datagram and raises the file
    // request event instead of the control event. For other words the inner message travels in
    // record.content.
    if (std::strcmp(record.cmd, "FQR") == 0)
        return HandleFileRequest(record.content);
    return RaiseControl(record);
}

// Shared by two commands with the same fields; code picks the event. msg is not tested for null
// here, so the callers do that first.
int HandlePeerStatus(const char* msg, UINT code)
{
    PeerStatusRecord record;
    if (!ReadTextField(msg, "tid", record.tid) || !ReadUintField(msg, "src", record.src)
        || !IsForLoginUser(msg) || !ReadTextField(msg, "subcmd", record.subcmd)
        || !ReadTextField(msg, "status", record.status))
        return 0;
    // The addressee check has passed, so the signed-in uid stands for the "dst" of the message.
    record.dst = GetProtocolLoginUid();
    RaiseServerEvent(code, &record);
    return 1;
}

// Passes on the received text itself, with no record; reading its fields is left to whoever
// handles the event.
int RaiseText(const char* msg, UINT code)
{
    if (!msg)
        return 0;
    RaiseServerEvent(code, msg);
    return 1;
}

} // namespace

int HandleSwh(const char* msg)
{
    PeerControlRecord record;
    // These checks come before any routing, so a message for another user reaches none of the
    // handlers below.
    if (!msg || !ReadTextField(msg, "tid", record.tid) || !ReadUintField(msg, "src", record.src)
        || !IsForLoginUser(msg) || !ReadTextField(msg, "cmd", record.cmd))
        return 0;
    // Points into record, so record.cmd must not be overwritten while the comparisons run or while
    // HandleDirectTransfer uses the pointer.
    const char* cmd = record.cmd;
    const auto is = [cmd](const char* word) { return std::strcmp(cmd, word) == 0; };

    // "sms" stores its result and "chkalive" its content in the same member, text, so a reader of
    // the event must look at cmd to know what text holds.
    if (is("sms"))
        return ReadTextField(msg, "result", record.text) ? RaiseControl(record) : 0;
    if (is("chkalive"))
        return ReadTextField(msg, "content", record.text) ? RaiseControl(record) : 0;
    if (is("typestat"))
        return ReadTextField(msg, "status", record.state) ? RaiseControl(record) : 0;
    if (is("pvtsign"))
        return HandlePrivateSign(msg, record);
    if (is("mcudistr"))
        return HandleMcuDistribute(msg);
    if (is("present"))
        return HandlePresent(msg);
    if (is("dtrans") || is("avtcp"))
        return HandleDirectTransfer(cmd, msg);
    if (is("groupfile"))
        return HandleGroupFile(msg);
    if (is("NTFile"))
        return HandleNtFile(msg);
    if (is("newptp"))
        return HandleNewPtp(msg);
    if (is("virconn"))
        return HandleVirConn(msg);
    if (is("portrait"))
        return HandlePortrait(msg);
    if (is("charge"))
        return RaiseText(msg, SRVMSG_CHARGE);
    if (is("FEX"))
        return HandleFileExchangeRelay(msg);
    // Reached by each word not matched above, "FQR" among them. An unknown word without a readable
    // nested message ends as 0.
    return HandleNested(msg, record);
}

int HandleMcuDistribute(const char* msg)
{
    PeerControlRecord record;
    std::uint32_t dst = 0;
    char request[CMD_MSG_VALUE_BUFFER_SIZE];
    // The "dst" only has to be present here; HandleSwh is where it is compared with the signed-in
    // user.
    if (!msg || !ReadTextField(msg, "cmd", record.cmd) || !FieldEquals(msg, "subcmd", "invite")
        || !ReadUintField(msg, "src", record.src) || !ReadUintField(msg, "dst", dst)
        || !ReadTextField(msg, "mcuip", record.mcuip) || !ReadIntField(msg, "mcuport", record.mcuport))
        return 0;
    // virport is optional, but mtid and request after it are required again. request may hold any
    // word, and only "go" gives isGo 1.
    ReadIntField(msg, "virport", record.virport);
    if (!ReadIntField(msg, "mtid", record.mtid) || !CommandMessageGetField(msg, "request", request, sizeof request))
        return 0;
    record.isGo = std::strcmp(request, "go") == 0 ? 1 : 0;
    RaiseServerEvent(SRVMSG_MCU_DISTRIBUTE, &record);
    return 1;
}

int HandleDirectTransfer(const char* cmd, const char* msg)
{
    DirectTransferRecord record;
    // Only these three fields are required, because the rest depends on the step: an offer has
    // name and length, a handshake answer has beginpos, a cancel has neither.
    if (!msg || !ReadTextField(msg, "tid", record.tid) || !ReadUintField(msg, "src", record.src)
        || !ReadTextField(msg, "subcmd", record.subcmd))
        return 0;
    if (cmd)
        GbkSafeCopy(record.cmd, sizeof record.cmd, cmd);
    ReadTextField(msg, "step", record.step);
    char request[CMD_MSG_VALUE_BUFFER_SIZE];
    // The value read into request is dropped; the event only tells whether the field was there.
    record.hasRequest = CommandMessageGetField(msg, "request", request, sizeof request) ? 1 : 0;
    ReadTextField(msg, "result", record.result);
    ReadTextField(msg, "random", record.random);
    ReadTextField(msg, "name", record.name);
    ReadIntField(msg, "filesn", record.filesn);
    ReadUintField(msg, "length", record.length);
    ReadIntField(msg, "type", record.type);
    ReadTextField(msg, "ip", record.ip);
    ReadTextField(msg, "status", record.status);
    ReadIntField(msg, "port", record.port);
    ReadIntField(msg, "beginpos", record.beginpos);
    RaiseServerEvent(SRVMSG_DIRECT_TRANSFER, &record);
    return 1;
}

int HandleGroupFile(const char* msg)
{
    GroupFileRecord record;
    if (!msg || !ReadTextField(msg, "tid", record.tid) || !ReadUintField(msg, "src", record.src))
        return 0;
    GbkSafeCopy(record.cmd, sizeof record.cmd, "groupfile");
    ReadTextField(msg, "filename", record.filename);
    ReadTextField(msg, "subcmd", record.subcmd);
    ReadTextField(msg, "username", record.username);
    ReadTextField(msg, "showname", record.showname);
    ReadUintField(msg, "length", record.length);
    ReadTextField(msg, "mode", record.mode);
    // The one required field among the optional ones: without filesn no event is raised, although
    // part of the record is already filled.
    if (!ReadIntField(msg, "filesn", record.filesn))
        return 0;
    ReadTextField(msg, "version", record.version);
    ReadTextField(msg, "remark", record.remark);
    record.isGo = FieldEquals(msg, "request", "go") ? 1 : 0;
    ReadUintField(msg, "offset", record.offset);
    ReadTextField(msg, "result", record.result);
    RaiseServerEvent(SRVMSG_GROUP_FILE, &record);
    return 1;
}

int ReadNtFileRecord(const char* msg, NtFileRecord& record)
{
    NtFileMessage message;
    if (!ReadNtFileMessage(msg, message))
        return 0;
    FillNtFileRecord(message, record);
    // The message is a local that ends with this function, so a pointer to it would dangle in the
    // caller's record.
    record.message = nullptr;
    return 1;
}

int HandleNtFile(const char* msg)
{
    // Must live in the same scope as the record, which points to it while the event is raised.
    NtFileMessage message;
    if (!ReadNtFileMessage(msg, message))
        return 0;
    NtFileRecord record;
    FillNtFileRecord(message, record);
    RaiseServerEvent(SRVMSG_NTFILE, &record);
    return 1;
}

int HandleNewPtp(const char* msg)
{
    return msg ? HandlePeerStatus(msg, SRVMSG_NEW_PTP) : 0;
}

int HandleVirConn(const char* msg)
{
    return msg ? HandlePeerStatus(msg, SRVMSG_VIRTUAL_CONNECTION) : 0;
}

int HandlePresent(const char* msg)
{
    return RaiseText(msg, SRVMSG_PRESENT);
}

int HandlePortrait(const char* msg)
{
    return RaiseText(msg, SRVMSG_PORTRAIT);
}
