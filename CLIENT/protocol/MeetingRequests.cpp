/*
 * Builds the conference commands and sends them over the main or the conference connection. A
 * typical function checks that a main connection exists, forms a tid from a short prefix and the
 * ids involved, fills a CMeetingRequest and lets Send pick the socket. ToConference makes that
 * choice for requests tied to a conference, while queries, invitations and answers to applications
 * stay on the main connection. IsMeetingTid works the other way round and recognises a tid by its
 * prefix.
 */
#include "MeetingRequests.h"

#include "LocalTimeText.h"
#include "MessageWriter.h"
#include "ServerConnection.h"
#include "ServerOwner.h"
#include "ServerSocket.h"

#include <cstdio>
#include <cstring>

namespace {

// The longest tid built here is a three-character prefix, two ten-digit numbers and an underscore:
// 24 characters and the terminator.
constexpr int TID_SIZE = 48;

// One "VMT" request being built: the tid and the cmd go first, the builder adds the rest.
class CMeetingRequest {
public:
    CMeetingRequest(const char* tid, const char* cmd) : m_writer(m_msg, sizeof m_msg, "VMT")
    {
        m_writer.Text("tid", tid).Text("cmd", cmd);
    }

    CMessageWriter& Fields() { return m_writer; }

    // The head that the control, text and data requests share.
    CMessageWriter& AddressedFields(const char* subcmd, std::uint32_t mtid, std::uint32_t addressee)
    {
        // The sender is the signed-in user; callers supply only the other ids. The argument order
        // differs from the order in which the fields are written.
        return m_writer.Text("subcmd", subcmd)
            .Unsigned("src", GetProtocolLoginUid())
            .Unsigned("mtid", mtid)
            .Unsigned("dst", addressee);
    }

    int Send(bool toConference)
    {
        // Tested here once for all requests, so the builders can chain fields without checking
        // each of them.
        if (!m_writer.Result())
            return 0;
        // A conference request without a live conference connection gets a null socket and returns
        // 0; it does not fall back to the main connection.
        CServerSocket* socket = toConference ? (McuServerConnected() ? GetMcuServerSocket() : nullptr)
                                             : GetMainServerSocket();
        return socket && socket->Send(m_msg, static_cast<int>(std::strlen(m_msg))) > 0 ? 1 : 0;
    }

private:
    // The buffer is declared before the writer that receives it, because members are initialised
    // in declaration order. The writer works on this object's own buffer, so a request should stay
    // where it was built.
    char m_msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter m_writer;
};

// While a conference connect was started, requests that name a conference go to its server.
bool ToConference(std::uint32_t mtid)
{
    return McuServerStarted() == 1 && mtid != 0;
}

unsigned long Ul(std::uint32_t value)
{
    // "%lu" expects an unsigned long, which may be wider than the 32-bit id; without the cast the
    // variadic call would be mismatched.
    return static_cast<unsigned long>(value);
}

void PairTid(char (&tid)[TID_SIZE], const char* prefix, std::uint32_t a, std::uint32_t b)
{
    // Taking the array by reference keeps sizeof at the full TID_SIZE. Prefix "_aj" with 42 and
    // 1001 gives "_aj00000042_00001001"; eight digits are a minimum, so larger ids are not cut.
    std::snprintf(tid, sizeof tid, "%s%08lu_%08lu", prefix, Ul(a), Ul(b));
}

const char* YesNo(int yes)
{
    // Only 1 means yes; any other non-zero value, such as 2 or -1, is sent as "no".
    return yes == 1 ? "yes" : "no";
}

const char* TrueFalse(int flag)
{
    // Same rule as YesNo: only 1 becomes "true".
    return flag == 1 ? "true" : "false";
}

const char* RoleSubcmd(int role)
{
    // Role 5 has no word and, like any value not listed, yields null, which SendMeetingConference
    // takes as a reason to send nothing.
    switch (role) {
    case MEETING_ROLE_SEND:
        return "CRsend";
    case MEETING_ROLE_RECEIVE:
        return "CRrecv";
    case MEETING_ROLE_BROADCAST:
        return "CRbrd";
    case MEETING_ROLE_SPEAK:
        return "CRspeak";
    case MEETING_ROLE_JOIN:
        return "CRjoin";
    case MEETING_ROLE_ALL:
        return "CRpALL";
    default:
        return nullptr;
    }
}

} // namespace

int SendMeetingQueryAll()
{
    if (!GetMainServerSocket())
        return 0;
    // HandleMeetingQuery recognises the answer by the "qy_" in this tid, so the two must be
    // changed together.
    CMeetingRequest request("_qy_all", "qry");
    request.Fields().Text("cond", "all");
    return request.Send(false);
}

int SendMeetingAccess(std::uint32_t mtid, const char* password)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    std::snprintf(tid, sizeof tid, "_ac%08lu", Ul(mtid));
    CMeetingRequest request(tid, "access");
    request.Fields().Unsigned("mtid", mtid).Text("passwd", password);
    // Decided once and used twice, so the extra uid field and the chosen connection cannot
    // disagree.
    const bool conference = ToConference(mtid);
    if (conference)
        request.Fields().Unsigned("uid", GetProtocolLoginUid());
    return request.Send(conference);
}

int SendMeetingJoin(std::uint32_t mtid, int port)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    std::snprintf(tid, sizeof tid, "_jn%08lu", Ul(mtid));
    char localAddress[16] = {};
    GetLocalAddress(nullptr, localAddress, sizeof localAddress);
    CMeetingRequest request(tid, "join");
    request.Fields().Unsigned("mtid", mtid).Text("inip", localAddress).Signed("disport", port);
    const bool conference = ToConference(mtid);
    if (conference)
        request.Fields().Unsigned("uid", GetProtocolLoginUid());
    return request.Send(conference);
}

int SendMeetingApply(std::uint32_t mtid)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    PairTid(tid, "_aj", mtid, GetProtocolLoginUid());
    CMeetingRequest request(tid, "apply");
    // The applicant is named as "src"; HandleMeetingApply reads the uid from there.
    request.Fields().Unsigned("src", GetProtocolLoginUid()).Unsigned("mtid", mtid).Text("request", "go");
    return request.Send(ToConference(mtid));
}

int SendMeetingApplyAnswer(std::uint32_t mtid, std::uint32_t applicant, const char* mcuAddress, int mcuPort,
                           int mediaPort, const char* result)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    PairTid(tid, "_jb", mtid, applicant);
    CMeetingRequest request(tid, "apply");
    // The applicant becomes the addressee here. HandleMeetingApply takes only the result "ok" as
    // consent, so the caller's text has to be exactly that to accept.
    request.Fields()
        .Unsigned("dst", applicant)
        .Unsigned("mtid", mtid)
        .Text("result", result)
        .Text("mcuip", mcuAddress)
        .Signed("mcuport", mcuPort)
        .Signed("vport", mediaPort);
    return request.Send(false);
}

int SendMeetingInvite(std::uint32_t mtid, std::uint32_t invitee, const char* mcuAddress, int mcuPort, int mediaPort,
                      const char* title, const char* note)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    PairTid(tid, "_iv", mtid, invitee);
    CMeetingRequest request(tid, "invite");
    // The signed-in user goes out as "compere" and the invitee as "uid", the field
    // HandleMeetingInvite compares with its own user.
    request.Fields()
        .Unsigned("compere", GetProtocolLoginUid())
        .Unsigned("uid", invitee)
        .Unsigned("mtid", mtid)
        .Text("title", title)
        .Text("note", note)
        .Text("request", "go")
        .Text("mcuip", mcuAddress)
        .Signed("mcuport", mcuPort)
        .Signed("vport", mediaPort);
    return request.Send(false);
}

int SendMeetingQuit(std::uint32_t mtid)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    std::snprintf(tid, sizeof tid, "_qt%08lu", Ul(mtid));
    CMeetingRequest request(tid, "quit");
    request.Fields().Unsigned("mtid", mtid);
    return request.Send(ToConference(mtid));
}

int SendMeetingKick(std::uint32_t mtid, std::uint32_t member)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    PairTid(tid, "_kc", mtid, member);
    // Removing a member uses the command "dele", which HandleMeetingLeave handles on the receiving
    // side.
    CMeetingRequest request(tid, "dele");
    request.Fields().Unsigned("uid", member).Unsigned("mtid", mtid);
    return request.Send(ToConference(mtid));
}

int SendMeetingAskSpeak(std::uint32_t mtid, std::uint32_t addressee, const char* subcmd)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    PairTid(tid, "_as", mtid, addressee);
    CMeetingRequest request(tid, "control");
    request.AddressedFields(subcmd, mtid, addressee).Text("request", "go");
    return request.Send(ToConference(mtid));
}

int SendMeetingGrantSpeak(std::uint32_t mtid, std::uint32_t addressee, const char* subcmd, int answered, int yes)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    PairTid(tid, "_gs", mtid, addressee);
    CMeetingRequest request(tid, "control");
    request.AddressedFields(subcmd, mtid, addressee);
    // Unless answered is 1 the "result" field is left out altogether, and the value of yes has no
    // effect.
    if (answered == 1)
        request.Fields().Text("result", YesNo(yes));
    return request.Send(ToConference(mtid));
}

int SendMeetingControl(std::uint32_t mtid, std::uint32_t addressee, const char* subcmd, const char* object,
                       int request, int yes)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    PairTid(tid, "_cm", mtid, addressee);
    CMeetingRequest message(tid, "control");
    message.AddressedFields(subcmd, mtid, addressee).Text("object", object);
    // The message carries either "request" or "result", not both, since HandleMeetingControl would
    // ignore a result beside a request. With request 1 the value of yes is unused.
    if (request == 1)
        message.Fields().Text("request", "go");
    else
        message.Fields().Text("result", YesNo(yes));
    return message.Send(ToConference(mtid));
}

int SendMeetingText(std::uint32_t mtid, std::uint32_t addressee, std::uint32_t target, int isPrivate,
                    const char* type, const char* text)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    PairTid(tid, "_mg", mtid, addressee);
    char now[16] = {};
    FormatLocalTimeNow(now, sizeof now);
    CMeetingRequest request(tid, "swh");
    // "dst" is the addressee of the message, while "targetid" carries the separate target;
    // HandleMeetingData passes the latter on in the record.
    request.AddressedFields("msg", mtid, addressee)
        .Unsigned("targetid", target)
        .Text("ispri", TrueFalse(isPrivate))
        .Text("type", type)
        .Text("timenow", now)
        .Text("content", text);
    return request.Send(ToConference(mtid));
}

int SendMeetingBulletin(std::uint32_t mtid, const char* text, const char* type)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    std::snprintf(tid, sizeof tid, "_bb_%10lu", Ul(mtid));
    CMeetingRequest request(tid, "bulletin");
    request.Fields().Text("subcmd", "brd").Unsigned("mtid", mtid).Text("type", type).Text("content", text);
    return request.Send(ToConference(mtid));
}

int SendMeetingBulletinGet(std::uint32_t mtid)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    // A single id is padded to ten digits here, the most a 32-bit value needs: 42 gives
    // "_bg_0000000042".
    std::snprintf(tid, sizeof tid, "_bg_%010lu", Ul(mtid));
    CMeetingRequest request(tid, "bulletin");
    request.Fields().Text("subcmd", "get").Unsigned("mtid", mtid);
    return request.Send(ToConference(mtid));
}

int SendMeetingBroadcastSwitch(std::uint32_t mtid, const char* subcmd, std::uint32_t addressee, int on)
{
    if (!GetMainServerSocket())
        return 0;
    char tid[TID_SIZE];
    std::snprintf(tid, sizeof tid, "_bd_%010lu", Ul(mtid));
    CMeetingRequest request(tid, "swh");
    request.Fields().Text("subcmd", subcmd).Unsigned("src", GetProtocolLoginUid());
    // The fields are added in separate steps because "dst" is optional and has to be decided in
    // the middle of the message.
    if (addressee != 0)
        request.Fields().Unsigned("dst", addressee);
    request.Fields().Unsigned("mtid", mtid).Text("result", TrueFalse(on));
    return request.Send(McuServerStarted() == 1);
}

int SendMeetingConference(std::uint32_t mtid, std::uint32_t addressee, int role, const char* object)
{
    const char* subcmd = RoleSubcmd(role);
    // The role and the object are checked before anything is built, so an unknown role or an empty
    // object costs no message.
    if (!GetMainServerSocket() || !subcmd || !object || !*object)
        return 0;
    char tid[TID_SIZE];
    PairTid(tid, "_CR", mtid, addressee);
    CMeetingRequest request(tid, "control");
    request.AddressedFields(subcmd, mtid, addressee).Text("object", object);
    return request.Send(ToConference(mtid));
}

int SendMeetingData(std::uint32_t mtid, std::uint32_t addressee, int isPrivate, const char* data, int totalLength,
                    int offset)
{
    if (!GetMainServerSocket())
        return 0;
    CMeetingRequest request("_ad_", "swh");
    // For a whole of 1000 bytes, a first slice of 639 goes out with offset 0 and the other 361
    // with offset 639, both with totalLength 1000. The tid is the same for all slices, so only the
    // offset tells them apart.
    request.AddressedFields("wbd", mtid, addressee)
        .Text("ispri", TrueFalse(isPrivate))
        .Signed("offlen", offset)
        .Signed("totallen", totalLength)
        // A slice larger than a field value could not be read back by any receiver.
        .Nested(data);
    return request.Send(ToConference(mtid));
}

int IsMeetingTid(const char* tid)
{
    static const char* const kPrefixes[] = {"_qy", "_ac", "_jn", "_aj", "_jb", "_iv", "_qt", "_kc", "_sa", "_ca",
                                            "_cv", "_cm", "_mg", "_bb", "_bg", "_CR", "_CF", "_sv", "_vd", "_ad"};
    if (!tid)
        return 0;
    for (const char* prefix : kPrefixes) {
        // Three characters decide, so "_qy_all" matches "_qy" whatever follows. The comparison is
        // case-sensitive: "_CR" matches and "_cr" does not.
        if (std::strncmp(tid, prefix, 3) == 0)
            return 1;
    }
    return 0;
}
