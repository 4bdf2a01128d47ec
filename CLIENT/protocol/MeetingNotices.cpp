/*
 * Turns one "VMT" notice into a typed record and raises it as an event. HandleVmt picks the
 * handler by "cmd"; the handler stamps that word into the record head, reads its fields and raises
 * the event last, so a notice that lacks a required field raises nothing. Reads whose result is
 * ignored are optional fields. Records are locals passed by address and end with the handler.
 * Notices meant for one user are compared with the uid from GetProtocolLoginUid, so that uid has
 * to be set before they arrive.
 */
#include "MeetingNotices.h"

#include "MessageFields.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "ServerOwner.h"
#include "ServerSocket.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// Widths of the texts read only to be compared.
using WordText = char[21];

// Works for any record type with a head.cmd array; the array size comes from the record, so the
// copy is bounded by it.
template <typename Record>
Record& Headed(Record& record, const char* cmd)
{
    GbkSafeCopy(record.head.cmd, sizeof record.head.cmd, cmd);
    return record;
}

bool Equals(const char* text, const char* word)
{
    return std::strcmp(text, word) == 0;
}

// A uid field that must name the signed-in user.
bool ReadOwnUid(const char* msg, const char* key)
{
    std::uint32_t uid = 0;
    // The read itself must succeed, so a missing field does not match even while the stored uid is
    // 0.
    return ReadUintField(msg, key, uid) && uid == GetProtocolLoginUid();
}

// Addresses that a member notice carries; "0" stands for one that is missing.
template <typename Record>
void ReadMemberAddresses(const char* msg, Record& record)
{
    if (!ReadTextField(msg, "exip", record.exip))
        GbkSafeCopy(record.exip, sizeof record.exip, "0");
    if (!ReadTextField(msg, "inip", record.inip))
        GbkSafeCopy(record.inip, sizeof record.inip, "0");
    ReadUintField(msg, "disport", record.disport);
}

// The conference server that an application or an invitation names, where given.
template <typename Record>
void ReadConferenceServer(const char* msg, Record& record)
{
    ReadTextField(msg, "mcuip", record.mcuip);
    ReadIntField(msg, "mcuport", record.mcuport);
    ReadIntField(msg, "vport", record.vport);
}

bool ReadCompereFlag(const char* msg, std::int32_t& isCompere)
{
    WordText flag;
    // A missing flag returns false and leaves isCompere alone, which makes the callers drop the
    // notice. A flag that is present but not exactly "yes" counts as 0.
    if (!ReadTextField(msg, "iscmpere", flag))
        return false;
    isCompere = Equals(flag, "yes") ? 1 : 0;
    return true;
}

void ReadPrivateFlag(const char* msg, std::int32_t& isPrivate)
{
    // Unlike the compere flag this one cannot cause a drop: without a matching "true" the data
    // simply counts as not private.
    isPrivate = FieldEquals(msg, "ispri", "true") ? 1 : 0;
}

// The nested message goes into data; sublen gets the room its quoted value took in the message.
bool ReadNested(const char* msg, MeetingDataRecord& record)
{
    int consumed = 0;
    if (!CommandMessageGetLastSubcmd(msg, record.data, sizeof record.data, &consumed))
        return false;
    // For video this replaces the number read from the "sublen" field, so a raised record carries
    // the room measured here.
    record.sublen = consumed;
    return true;
}

bool IsBroadcastSwitch(const char* subcmd)
{
    // ReadDataFields and IsKnownDataKind both ask this list, so a new switch word added here is
    // known to both at once.
    for (const char* word : {"brdscrn", "brdwbd", "brdaudio", "brdvideo", "brdVA", "brdall"}) {
        if (Equals(subcmd, word))
            return true;
    }
    return false;
}

// The fields of each kind of conference data; false when one that is required is missing.
bool ReadDataFields(const char* msg, MeetingDataRecord& r)
{
    // The caller must have filled r.subcmd already, since it selects the branch.
    const char* subcmd = r.subcmd;
    if (Equals(subcmd, "video")) {
        if (!ReadIntField(msg, "serial", r.serial) || !ReadIntField(msg, "iskey", r.iskey))
            return false;
        ReadIntField(msg, "sublen", r.sublen);
        ReadIntField(msg, "totallen", r.totallen);
        // The nested data is read last, after the required numbers, so a message without "offlen"
        // is refused before any data is copied.
        return ReadIntField(msg, "offlen", r.offlen) && ReadNested(msg, r);
    }
    if (Equals(subcmd, "audio"))
        return ReadNested(msg, r);
    if (Equals(subcmd, "msg")) {
        // Chat text shares the data buffer with the nested kinds, but sublen is not set from it.
        if (!ReadTextField(msg, "content", r.data))
            return false;
        ReadTextField(msg, "type", r.type);
        ReadPrivateFlag(msg, r.isPrivate);
        ReadUintField(msg, "targetid", r.targetid);
        return true;
    }
    if (Equals(subcmd, "wbd")) {
        // Reads the same keys that SendMeetingData writes: "ispri", "offlen", "totallen" and the
        // nested slice.
        ReadPrivateFlag(msg, r.isPrivate);
        return ReadIntField(msg, "offlen", r.offlen) && ReadIntField(msg, "totallen", r.totallen) &&
               ReadNested(msg, r);
    }
    if (Equals(subcmd, "scrn")) {
        if (!ReadIntField(msg, "serial", r.serial) || !ReadIntField(msg, "iskey", r.iskey) ||
            !ReadIntField(msg, "offlen", r.offlen) || !ReadIntField(msg, "totallen", r.totallen))
            return false;
        ReadPrivateFlag(msg, r.isPrivate);
        return ReadNested(msg, r);
    }
    if (IsBroadcastSwitch(subcmd)) {
        WordText result;
        if (!ReadTextField(msg, "result", result))
            return false;
        // Only an exact "true" switches on; any other text that is present counts as off and the
        // notice is still raised.
        r.resultTrue = Equals(result, "true") ? 1 : 0;
        return true;
    }
    if (Equals(subcmd, "present")) {
        ReadUintField(msg, "player", r.player);
        ReadIntField(msg, "amount", r.amount);
        // The present's name decides the result; a missing player or amount does not drop the
        // notice.
        return ReadTextField(msg, "present", r.present);
    }
    // A kind added to IsKnownDataKind without a branch above ends here and is accepted with none
    // of its own fields read.
    return true;
}

bool IsKnownDataKind(const char* subcmd)
{
    for (const char* word : {"video", "audio", "msg", "wbd", "scrn", "present"}) {
        if (Equals(subcmd, word))
            return true;
    }
    return IsBroadcastSwitch(subcmd);
}

} // namespace

void MapLoopbackToServer(char* address, std::size_t size)
{
    if (!address || size == 0)
        return;
    if (Equals(address, "127.0.0.1") || Equals(address, "localhost"))
        GbkSafeCopy(address, size, GetServerAddressText());
}

int HandleVmt(const char* msg)
{
    // The first row whose word equals cmd exactly wins, and its handler's result is returned
    // unchanged. A new notice needs a row here as well as a handler.
    static const struct {
        const char* cmd;
        int (*handler)(const char*);
    } kRoutes[] = {
        {"qry", HandleMeetingQuery},   {"control", HandleMeetingControl}, {"swh", HandleMeetingData},
        {"list", HandleMeetingList},   {"brd", HandleMeetingJoin},        {"apply", HandleMeetingApply},
        {"dele", HandleMeetingLeave},  {"invite", HandleMeetingInvite},   {"bulletin", HandleMeetingBulletin},
        {"pro", HandleMeetingProtocol}, {"extend", HandleMeetingExtend},
    };
    WordText cmd;
    if (!ReadTextField(msg, "cmd", cmd))
        return 0;
    for (const auto& route : kRoutes) {
        if (Equals(cmd, route.cmd))
            return route.handler(msg);
    }
    return 0;
}

int HandleMeetingQuery(const char* msg)
{
    MeetingListRecord record;
    Headed(record, "qry");
    char tid[CMD_MSG_VALUE_BUFFER_SIZE];
    // The tid is required because the kind is derived from it. In "_qy_all" the text from the
    // second character starts with "qy_", which gives 0; a tid such as "abc" gives 1. An empty tid
    // also gives 1, and testing for it first keeps the comparison from starting behind the
    // terminator.
    if (!ReadTextField(msg, "tid", tid))
        return 0;
    // The answer to the own list query ("_qy_all") against one that the server pushed.
    record.kind = tid[0] != '\0' && std::strncmp(tid + 1, "qy_", 3) == 0 ? 0 : 1;
    if (!ReadTextField(msg, "title", record.title) || !ReadTextField(msg, "note", record.note) ||
        !ReadUintField(msg, "mtid", record.head.mtid))
        return 0;
    // The address is mapped only when the notice carried one; the remaining numbers are optional
    // too.
    if (ReadTextField(msg, "mcuip", record.mcuip))
        MapLoopbackToServer(record.mcuip, sizeof record.mcuip);
    ReadIntField(msg, "mcuport", record.mcuport);
    ReadIntField(msg, "vport", record.vport);
    ReadIntField(msg, "max", record.max);
    ReadIntField(msg, "current", record.current);
    RaiseServerEvent(SRVMSG_MEETING, &record);
    return 1;
}

int HandleMeetingControl(const char* msg)
{
    MeetingControlRecord record;
    Headed(record, "control");
    ReadUintField(msg, "mtid", record.head.mtid);
    // "src" is required and "dst" must be the signed-in user, while a missing mtid is tolerated.
    if (!ReadTextField(msg, "subcmd", record.subcmd) || !ReadUintField(msg, "src", record.src) ||
        !ReadOwnUid(msg, "dst"))
        return 0;
    record.hasObject = ReadTextField(msg, "object", record.object) ? 1 : 0;
    // A request takes precedence: "result" is looked at only when "request" is absent. With
    // neither, the notice is still raised. The text field holds whichever of the two was found.
    if (ReadTextField(msg, "request", record.text))
        record.isRequest = 1;
    else if (ReadTextField(msg, "result", record.text))
        record.resultYes = Equals(record.text, "yes") ? 1 : 0;
    // A "filesn" value lands in the same buffer as "object", but hasObject reports only whether
    // "object" itself was present.
    ReadTextField(msg, "filesn", record.object);
    RaiseServerEvent(SRVMSG_MEETING, &record);
    return 1;
}

int HandleMeetingData(const char* msg)
{
    MeetingDataRecord record;
    Headed(record, "swh");
    if (!ReadTextField(msg, "subcmd", record.subcmd))
        return 0;
    ReadUintField(msg, "mtid", record.head.mtid);
    // Only known kinds need "src" and their own fields. An unknown subcmd skips both reads and is
    // raised with its name and, if given, the mtid, so receivers must expect records without data.
    if (IsKnownDataKind(record.subcmd) && (!ReadUintField(msg, "src", record.src) || !ReadDataFields(msg, record)))
        return 0;
    RaiseServerEvent(SRVMSG_MEETING, &record);
    return 1;
}

int HandleMeetingList(const char* msg)
{
    MeetingMemberRecord record;
    Headed(record, "list");
    if (!ReadUintField(msg, "mtid", record.head.mtid) || !ReadUintField(msg, "uid", record.uid) ||
        !ReadCompereFlag(msg, record.isCompere))
        return 0;
    ReadMemberAddresses(msg, record);
    RaiseServerEvent(SRVMSG_MEETING, &record);
    return 1;
}

int HandleMeetingJoin(const char* msg)
{
    MeetingJoinRecord record;
    Headed(record, "brd");
    if (!ReadUintField(msg, "mtid", record.head.mtid) || !ReadUintField(msg, "uid", record.uid) ||
        !ReadTextField(msg, "subcmd", record.subcmd))
        return 0;
    // Only a join carries the compere flag and addresses; for other sub-commands the record holds
    // just mtid, uid and subcmd.
    if (Equals(record.subcmd, "join")) {
        if (!ReadCompereFlag(msg, record.isCompere))
            return 0;
        ReadMemberAddresses(msg, record);
    }
    RaiseServerEvent(SRVMSG_MEETING, &record);
    return 1;
}

int HandleMeetingApply(const char* msg)
{
    MeetingApplyRecord record;
    Headed(record, "apply");
    if (!ReadUintField(msg, "mtid", record.head.mtid))
        return 0;
    ReadConferenceServer(msg, record);
    // An application names the applicant in "src", an answer names the applicant in "dst", as
    // SendMeetingApply and SendMeetingApplyAnswer write them, so uid is the applicant both ways.
    // If both are present, "src" wins.
    if (!ReadUintField(msg, "src", record.uid) && !ReadUintField(msg, "dst", record.uid))
        return 0;
    WordText word;
    // Once "request" is present the message is judged as a request: a word other than "go" drops
    // it, without trying "result".
    if (ReadTextField(msg, "request", word)) {
        if (!Equals(word, "go"))
            return 0;
        record.isRequest = 1;
    } else {
        if (!ReadTextField(msg, "result", word))
            return 0;
        // Any answer other than "ok" is raised as a refusal rather than dropped.
        record.resultOk = Equals(word, "ok") ? 1 : 0;
    }
    RaiseServerEvent(SRVMSG_MEETING, &record);
    return 1;
}

int HandleMeetingLeave(const char* msg)
{
    MeetingLeaveRecord record;
    Headed(record, "dele");
    // SendMeetingKick writes the same "dele" command with the member's uid; here it counts only
    // when that member is the signed-in user.
    if (!ReadUintField(msg, "mtid", record.head.mtid) || !ReadOwnUid(msg, "uid"))
        return 0;
    RaiseServerEvent(SRVMSG_MEETING, &record);
    return 1;
}

int HandleMeetingInvite(const char* msg)
{
    MeetingInviteRecord record;
    Headed(record, "invite");
    WordText request;
    // "request" has to be present, but its text is neither compared nor stored in the record.
    if (!ReadUintField(msg, "mtid", record.head.mtid) || !ReadOwnUid(msg, "uid") ||
        !ReadTextField(msg, "title", record.title) || !ReadUintField(msg, "compere", record.compere) ||
        !ReadTextField(msg, "request", request) || !ReadTextField(msg, "note", record.note))
        return 0;
    ReadConferenceServer(msg, record);
    RaiseServerEvent(SRVMSG_MEETING, &record);
    return 1;
}

int HandleMeetingBulletin(const char* msg)
{
    MeetingBulletinRecord record;
    Headed(record, "bulletin");
    if (!ReadUintField(msg, "mtid", record.head.mtid) || !ReadTextField(msg, "subcmd", record.subcmd) ||
        !ReadTextField(msg, "type", record.type) || !ReadTextField(msg, "content", record.content))
        return 0;
    RaiseServerEvent(SRVMSG_MEETING, &record);
    return 1;
}

int HandleMeetingProtocol(const char* msg)
{
    CServerSocket* socket = GetMcuServerSocket();
    if (!socket || !McuServerConnected())
        return 0;
    WordText tid;
    WordText subcmd;
    WordText enc;
    char random[SERVER_RANDOM_LEN + 1];
    // The tid and the cipher word only have to be present; "trspt" is the one value compared. The
    // random text must be read before it can be handed to the socket.
    if (!ReadTextField(msg, "tid", tid) || !ReadTextField(msg, "subcmd", subcmd) || !Equals(subcmd, "trspt") ||
        !ReadTextField(msg, "enc", enc) || !ReadTextField(msg, "random", random))
        return 0;
    // Switches the conference connection's cipher on at once.
    socket->SetServerRandom(random);
    RaiseServerEvent(SRVMSG_MCU_PROTOCOL, SRVMSG_CLOSED_TEXT);
    return 1;
}

int HandleMeetingExtend(const char* msg)
{
    MeetingExtendRecord record;
    Headed(record, "extend");
    if (!ReadUintField(msg, "mtid", record.head.mtid))
        return 0;
    ReadTextField(msg, "adsweb1", record.adsweb1);
    ReadTextField(msg, "adsweb2", record.adsweb2);
    // The raw message goes along with the record, cut to its buffer, so a receiver can look up
    // fields that have no member of their own.
    GbkSafeCopy(record.message, sizeof record.message, msg);
    RaiseServerEvent(SRVMSG_MEETING, &record);
    return 1;
}
