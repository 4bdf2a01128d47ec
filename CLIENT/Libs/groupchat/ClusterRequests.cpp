/*
 * Builds the requests the user's side sends about groups and hands them to the host as text. Each
 * sender fills a ClusterPacket and supplies a function that writes its fields; BuildRequestText
 * gives the request its tid and produces the text, and DispatchRequest stores the packet as
 * pending before the host gets the text. The packet stays behind so that the answer, matched by
 * tid, can be acted on with the values that were sent. A group message also leaves a copy in the
 * group's sentMessages until it is accepted. The senders return 1 once the text went to the host
 * and 0 when nothing was sent.
 */
#include "ClusterManager.h"

#include "ClusterEvents.h"
#include "GbkText.h"
#include "MessageWriter.h"
#include "TimerSource.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcClusterRequests, "vorlan.groups.requests")

namespace {

// The ids stay 0 for requests that name no group, such as create, the group list and the searches.
std::unique_ptr<ClusterPacket> NewRequest(const char* command, std::uint32_t majorid = 0, std::uint32_t minorid = 0)
{
    auto request = std::make_unique<ClusterPacket>();
    GbkSafeCopy(request->cmd, sizeof request->cmd, command);
    request->majorid = majorid;
    request->minorid = minorid;
    return request;
}

void GroupIds(CMessageWriter& text, const ClusterPacket& request)
{
    // The minor id is written as a signed number, so 4294967295 goes out as -1, while the major id
    // stays unsigned.
    text.Unsigned("majorid", request.majorid).Signed("minorid", static_cast<std::int32_t>(request.minorid));
}

// Access and join speak for the user: "src" is the own uid; an access request also says "go".
int SendForSelf(ClusterManager& manager, const char* command, std::uint32_t majorid, std::uint32_t minorid,
                HWND askingWindow)
{
    auto request = NewRequest(command, majorid, minorid);
    request->src = manager.m_ownUid;
    request->askingWindow = askingWindow;
    // Taken before the request is moved. Moving the unique_ptr leaves the packet at its address,
    // and SendRequest runs the writer before it passes the packet on to the pending list, so the
    // reference holds for as long as it is used. The other senders in this file rely on the same
    // order.
    const ClusterPacket& fields = *request;
    const bool access = std::strcmp(command, "access") == 0;
    return manager.SendRequest(std::move(request), [&fields, access](CMessageWriter& text) {
        text.Signed("src", static_cast<std::int32_t>(fields.src));
        GroupIds(text, fields);
        if (access)
            text.Text("request", "go");
    });
}

} // namespace

// Gives the request a fresh tid and writes the message in a fixed order: command, tid, cmd where
// it applies, then the caller's fields. Returns false if the text does not fit; the tid and its
// sequence number are used up even then.
bool ClusterManager::BuildRequestText(ClusterPacket& request, const std::function<void(CMessageWriter&)>& fields,
                                      char* tidOut, const char* command, char* text, std::size_t textSize)
{
    // Sequence number 17 gives the prefix followed by 17. The answer is matched against this text,
    // so it must be set before the request becomes pending.
    std::snprintf(request.tid, sizeof request.tid, "%s%d", kRequestTidPrefix, static_cast<int>(NextSequence()));
    // The caller's buffer must be at least as wide as the packet's tid field, since the whole
    // field is copied. It is filled before sending, so the caller knows the tid even if the answer
    // arrives within the call.
    if (tidOut)
        std::memcpy(tidOut, request.tid, sizeof request.tid);
    CMessageWriter writer(text, textSize, command);
    writer.Text("tid", request.tid);
    // Only "CLT" messages carry the cmd field. Under another command, such as "INF", the cmd stays
    // in the record and is not sent.
    if (std::strcmp(command, "CLT") == 0)
        writer.Text("cmd", request.cmd);
    fields(writer);
    // Checked once at the end, after the fields are written, so the field functions need no checks
    // of their own.
    if (writer.Result() == 1)
        return true;
    qCWarning(lcClusterRequests) << "group request" << request.cmd << "does not fit in one message; not sent";
    return false;
}

// Takes over the request and passes the text to the host. The text must come from BuildRequestText
// for this same request, or its tid will not match the pending entry.
void ClusterManager::DispatchRequest(std::unique_ptr<ClusterPacket> request, const char* text)
{
    // Stamped before the move gives the packet away. The tick counts milliseconds and wraps to 0
    // after about 49.7 days, so ages must be taken as unsigned differences.
    request->sentTick = GetTickCount();
    // Pending before the host sees it: the host may hand the answer back within this very call.
    AddPendingRequest(std::move(request));
    NotifyHost(CLUSTER_EVT_SEND_PACKET, text);
}

// Common path of the senders except SendGroupMessage. A result of 1 means the host was given the
// text, not that the server agreed; that comes later as an acknowledgement or refusal.
int ClusterManager::SendRequest(std::unique_ptr<ClusterPacket> request,
                                const std::function<void(CMessageWriter&)>& fields, char* tidOut, const char* command)
{
    // Lives on the stack, so the text is gone once this call returns.
    char text[CMD_MSG_BUFFER_SIZE];
    // On failure the request is freed here without ever being pending, so no answer is awaited.
    if (!BuildRequestText(*request, fields, tidOut, command, text, sizeof text))
        return 0;
    DispatchRequest(std::move(request), text);
    return 1;
}

// Serves commands whose only fields are the two group ids: destroy, member and online.
int ClusterManager::SendGroupCommand(const char* command, std::uint32_t majorid, std::uint32_t minorid)
{
    auto request = NewRequest(command, majorid, minorid);
    const ClusterPacket& fields = *request;
    return SendRequest(std::move(request), [&fields](CMessageWriter& text) { GroupIds(text, fields); });
}

int ClusterManager::SendQueryList()
{
    auto request = NewRequest("qry");
    // The condition is kept in the record as well as sent, because OnAckStep reads it to tell the
    // group list from other queries.
    GbkSafeCopy(request->cond, sizeof request->cond, "list");
    return SendRequest(std::move(request), [](CMessageWriter& text) { text.Text("cond", "list"); });
}

// Asks for one group's details. The asking window decides how a refusal is handled: with a window,
// the window is told; with 0, a missing group is removed and a busy server leads to the stored
// details.
int ClusterManager::SendQueryGroup(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow, char* tidOut)
{
    auto request = NewRequest("qry", majorid, minorid);
    GbkSafeCopy(request->cond, sizeof request->cond, "cltid");
    request->askingWindow = askingWindow;
    const ClusterPacket& fields = *request;
    return SendRequest(
        std::move(request),
        [&fields](CMessageWriter& text) {
            text.Text("cond", "cltid");
            GroupIds(text, fields);
        },
        tidOut);
}

int ClusterManager::SendAccess(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow)
{
    return SendForSelf(*this, "access", majorid, minorid, askingWindow);
}

int ClusterManager::SendInvite(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* content,
                               char* tidOut, HWND askingWindow)
{
    auto request = NewRequest("invite", majorid, minorid);
    request->dst = uid;
    // The record's copy is limited to the width of its field, while the message carries the
    // caller's text in full. A null content counts as empty in both.
    GbkSafeCopy(request->content, sizeof request->content, content ? content : "");
    request->askingWindow = askingWindow;
    const ClusterPacket& fields = *request;
    const char* text = content ? content : "";
    return SendRequest(
        std::move(request),
        [&fields, text](CMessageWriter& writer) {
            GroupIds(writer, fields);
            writer.Signed("dst", static_cast<std::int32_t>(fields.dst)).Text("content", text);
        },
        tidOut);
}

int ClusterManager::SendDestroy(std::uint32_t majorid, std::uint32_t minorid)
{
    return SendGroupCommand("destroy", majorid, minorid);
}

// The leaving uid travels as "src", and the callers decide whose it is; OnGroupGone passes the
// user's own.
int ClusterManager::SendQuit(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    auto request = NewRequest("quit", majorid, minorid);
    request->src = uid;
    const ClusterPacket& fields = *request;
    return SendRequest(std::move(request), [&fields](CMessageWriter& text) {
        text.Signed("src", static_cast<std::int32_t>(fields.src));
        GroupIds(text, fields);
    });
}

int ClusterManager::SendDelete(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    auto request = NewRequest("delete", majorid, minorid);
    // Kept as dst in the record but sent as "uid". The acknowledgement removes the member named by
    // dst, so both must stay the same uid.
    request->dst = uid;
    const ClusterPacket& fields = *request;
    return SendRequest(std::move(request), [&fields](CMessageWriter& text) {
        text.Signed("uid", static_cast<std::int32_t>(fields.dst));
        GroupIds(text, fields);
    });
}

int ClusterManager::SendMemberQuery(std::uint32_t majorid, std::uint32_t minorid)
{
    return SendGroupCommand("member", majorid, minorid);
}

int ClusterManager::SendOnlineQuery(std::uint32_t majorid, std::uint32_t minorid)
{
    return SendGroupCommand("online", majorid, minorid);
}

int ClusterManager::RequestClusterList()
{
    return SendQueryList();
}

// The third argument is accepted but has no effect on the query.
int ClusterManager::QueryCluster(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t, HWND askingWindow)
{
    return SendQueryGroup(majorid, minorid, askingWindow, nullptr);
}

int ClusterManager::RequestAccess(std::uint32_t majorid, std::uint32_t minorid)
{
    // No window asks here, so the answer has none to report to.
    return SendAccess(majorid, minorid, 0);
}

int ClusterManager::RequestMembers(std::uint32_t majorid, std::uint32_t minorid)
{
    // An unknown group gives 0 and sends nothing, unlike SendMemberQuery, which does not check.
    return FindClusterUnlocked(majorid, minorid) ? SendMemberQuery(majorid, minorid) : 0;
}

namespace {

// The group's settings as create and modify send them, from the request record.
void GroupSettings(CMessageWriter& text, const ClusterPacket& request)
{
    text.Text("title", request.title)
        .Text("note", request.note)
        .Text("bulletin", request.bulletin)
        .Signed("max", request.max)
        .Signed("security", request.security)
        .Signed("power", request.power)
        .Text("passwd", request.passwd);
}

// Null texts become empty. The settings are later written from this record, so a text longer than
// its field is sent at the record's width, and what an acknowledged modify copies into the group
// is what was sent.
void FillSettings(ClusterPacket& request, const char* title, const char* note, const char* bulletin, std::int32_t max,
                  std::int32_t security, std::int32_t power, const char* passwd)
{
    GbkSafeCopy(request.title, sizeof request.title, title ? title : "");
    GbkSafeCopy(request.note, sizeof request.note, note ? note : "");
    GbkSafeCopy(request.bulletin, sizeof request.bulletin, bulletin ? bulletin : "");
    GbkSafeCopy(request.passwd, sizeof request.passwd, passwd ? passwd : "");
    request.max = max;
    request.security = security;
    request.power = power;
}

// Any nonzero value counts as html.
const char* TypeWord(int html)
{
    return html ? "html" : "txt";
}

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

int ClusterManager::SendCreate(const char* title, const char* note, const char* bulletin, std::int32_t max,
                               std::int32_t security, std::int32_t power, const char* passwd)
{
    // A group being created has no ids yet, so they stay 0 and are not written.
    auto request = NewRequest("create");
    FillSettings(*request, title, note, bulletin, max, security, power, passwd);
    const ClusterPacket& fields = *request;
    return SendRequest(std::move(request), [&fields](CMessageWriter& text) { GroupSettings(text, fields); });
}

// Sends the settings as a full set, so a null text goes out as an empty one and not as
// "unchanged". When the server agrees, OnAckStep takes title, note, bulletin and security from
// this record.
int ClusterManager::SendModify(std::uint32_t majorid, std::uint32_t minorid, const char* title, const char* note,
                               const char* bulletin, std::int32_t max, std::int32_t security, std::int32_t power,
                               const char* passwd)
{
    auto request = NewRequest("modify", majorid, minorid);
    FillSettings(*request, title, note, bulletin, max, security, power, passwd);
    const ClusterPacket& fields = *request;
    return SendRequest(std::move(request), [&fields](CMessageWriter& text) {
        GroupIds(text, fields);
        GroupSettings(text, fields);
    });
}

int ClusterManager::SendKeywordQuery(const char* words, HWND askingWindow, char* tidOut)
{
    auto request = NewRequest("qry");
    // The record keeps the words where other queries keep their condition.
    GbkSafeCopy(request->cond, sizeof request->cond, OrEmpty(words));
    request->askingWindow = askingWindow;
    // The message uses the caller's words, not the record's copy, which the width of cond limits.
    // The pointer is needed only until SendRequest returns.
    const char* keyword = OrEmpty(words);
    return SendRequest(
        std::move(request),
        [keyword](CMessageWriter& text) { text.Text("cond", "keyword").Text("keyword", keyword); }, tidOut);
}

// Searches the groups of one user. The uid is captured by value, so this writer does not depend on
// the packet.
int ClusterManager::SendGroupsOfUserQuery(std::uint32_t uid, HWND askingWindow, char* tidOut)
{
    auto request = NewRequest("qry");
    GbkSafeCopy(request->cond, sizeof request->cond, "cltofuid");
    request->src = uid;
    request->askingWindow = askingWindow;
    return SendRequest(
        std::move(request), [uid](CMessageWriter& text) { text.Text("cond", "cltofuid").Unsigned("cltuid", uid); },
        tidOut);
}

int ClusterManager::SendApply(std::uint32_t majorid, std::uint32_t minorid, int html, const char* text)
{
    auto request = NewRequest("apply", majorid, minorid);
    request->src = m_ownUid;
    // Reduced to 0 or 1, so an html argument of 5 is stored as 1 and sent as the type "html".
    request->html = html ? 1 : 0;
    GbkSafeCopy(request->content, sizeof request->content, OrEmpty(text));
    const ClusterPacket& fields = *request;
    const char* content = OrEmpty(text);
    return SendRequest(std::move(request), [&fields, content](CMessageWriter& writer) {
        writer.Signed("src", static_cast<std::int32_t>(fields.src));
        GroupIds(writer, fields);
        writer.Text("type", TypeWord(fields.html)).Text("content", content).Text("request", "go");
    });
}

// Answers a user's application to a group. The applicant is dst in the record and "uid" in the
// message. The result is sent from the record, so it is limited to that field's width.
int ClusterManager::SendAccept(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* result,
                               HWND askingWindow, char* tidOut)
{
    auto request = NewRequest("accept", majorid, minorid);
    request->dst = uid;
    GbkSafeCopy(request->result, sizeof request->result, OrEmpty(result));
    request->askingWindow = askingWindow;
    const ClusterPacket& fields = *request;
    return SendRequest(
        std::move(request),
        [&fields](CMessageWriter& text) {
            GroupIds(text, fields);
            text.Signed("uid", static_cast<std::int32_t>(fields.dst)).Text("result", fields.result);
        },
        tidOut);
}

int ClusterManager::SendJoin(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow)
{
    return SendForSelf(*this, "join", majorid, minorid, askingWindow);
}

// Goes out as an "INF" message whose one field after the tid is the uid. The group ids and the
// "info" command stay in the record.
int ClusterManager::SendInfoRequest(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, HWND askingWindow)
{
    auto request = NewRequest("info", majorid, minorid);
    request->src = uid;
    request->askingWindow = askingWindow;
    return SendRequest(
        std::move(request), [uid](CMessageWriter& text) { text.Unsigned("uid", uid); }, nullptr, "INF");
}

namespace {

// Keeps the subcommand and the uid, because the acknowledgement of an appoint or depose changes
// the group's vice-managers from these two values.
std::unique_ptr<ClusterPacket> ViceManagerRequest(const char* subcmd, std::uint32_t majorid, std::uint32_t minorid,
                                                  std::uint32_t uid)
{
    auto request = NewRequest("vicemanager", majorid, minorid);
    GbkSafeCopy(request->subcmd, sizeof request->subcmd, subcmd);
    request->dst = uid;
    return request;
}

// Appoint and depose name the member in "uid"; the list request names nobody.
int SendViceManagerRequest(ClusterManager& manager, const char* subcmd, std::uint32_t majorid, std::uint32_t minorid,
                           std::uint32_t uid)
{
    auto request = ViceManagerRequest(subcmd, majorid, minorid, uid);
    const ClusterPacket& fields = *request;
    const bool namesMember = std::strcmp(subcmd, "list") != 0;
    return manager.SendRequest(std::move(request), [&fields, namesMember](CMessageWriter& text) {
        text.Text("subcmd", fields.subcmd);
        GroupIds(text, fields);
        if (namesMember)
            text.Signed("uid", static_cast<std::int32_t>(fields.dst));
    });
}

} // namespace

int ClusterManager::SendAppoint(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    return SendViceManagerRequest(*this, "appoint", majorid, minorid, uid);
}

int ClusterManager::SendDepose(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    return SendViceManagerRequest(*this, "depose", majorid, minorid, uid);
}

int ClusterManager::SendViceManagerList(std::uint32_t majorid, std::uint32_t minorid)
{
    // The uid 0 is a filler; a "list" request does not write it.
    return SendViceManagerRequest(*this, "list", majorid, minorid, 0);
}

// Sends a message to a known group and keeps a copy until the server accepts it. It does not use
// SendRequest because the finished text and tid must go into that copy between building and
// dispatching.
int ClusterManager::SendGroupMessage(std::uint32_t majorid, std::uint32_t minorid, int html, const char* timenow,
                                     const char* content, int count, const char* pictureServer,
                                     std::uint32_t pictureServerPort, const char* const* names, const int* positions,
                                     const char* displayText)
{
    ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    if (!group)
        return 0;
    // A count of -2 becomes 0, and one above kMaxMessagePictures becomes that limit. Pictures
    // beyond it are left out of both the message and the kept copy.
    count = std::clamp(count, 0, kMaxMessagePictures);
    // The arrays may be null as long as there are no pictures; with pictures, each must hold at
    // least count entries.
    if (count > 0 && (!names || !positions))
        return 0;
    auto request = NewRequest("msg", majorid, minorid);
    request->src = m_ownUid;
    request->html = html ? 1 : 0;
    GbkSafeCopy(request->timenow, sizeof request->timenow, OrEmpty(timenow));
    GbkSafeCopy(request->content, sizeof request->content, OrEmpty(content));
    const char* server = OrEmpty(pictureServer);
    // The picture server is named only when there are pictures and its text has at least four
    // characters; a three-character text is left out along with the port.
    const bool namesServer = count > 0 && std::strlen(server) > 3;
    const ClusterPacket& fields = *request;
    const char* body = OrEmpty(content);
    auto text = std::make_unique<char[]>(CMD_MSG_BUFFER_SIZE);
    // Captures locals by reference, which holds because BuildRequestText calls it before returning
    // and it is not kept.
    const auto writeFields = [&](CMessageWriter& writer) {
        writer.Signed("src", static_cast<std::int32_t>(fields.src));
        GroupIds(writer, fields);
        writer.Text("type", TypeWord(fields.html)).Text("timenow", fields.timenow).Text("content", body);
        if (namesServer)
            writer.Text("imgip", server).Signed("imgport", static_cast<std::int32_t>(pictureServerPort));
        // Keys count from 1 while the arrays count from 0: names[0] goes out as "img1" and
        // positions[0] as "img1pos". A ten-digit number would need 17 bytes with its terminator,
        // so the key buffer has room to spare.
        for (int i = 0; i < count; ++i) {
            char key[24];
            std::snprintf(key, sizeof key, "img%d", i + 1);
            writer.Text(key, OrEmpty(names[i]));
            std::snprintf(key, sizeof key, "img%dpos", i + 1);
            writer.Signed(key, positions[i]);
        }
    };
    // Returns before the message record exists, so a message that does not fit leaves neither a
    // sent entry nor a pending request.
    if (!BuildRequestText(*request, writeFields, nullptr, "CLT", text.get(), CMD_MSG_BUFFER_SIZE))
        return 0;
    auto message = std::make_unique<ClusterMessageRecord>();
    message->majorid = majorid;
    message->minorid = minorid;
    message->sender = m_ownUid;
    // The tid exists only after BuildRequestText has run. Sharing it with the request lets the
    // acknowledgement find this entry through CommitSentMessages.
    GbkSafeCopy(message->tid, sizeof message->tid, request->tid);
    GbkSafeCopy(message->timenow, sizeof message->timenow, request->timenow);
    message->html = request->html;
    GbkSafeCopy(message->content, sizeof message->content, body);
    GbkSafeCopy(message->displayText, sizeof message->displayText, OrEmpty(displayText));
    // The text as dispatched, tid and picture fields included, limited to the width of
    // messageText.
    GbkSafeCopy(message->messageText, sizeof message->messageText, text.get());
    message->createdTick = GetTickCount();
    message->pictureCount = count;
    for (int i = 0; i < count; ++i) {
        // The index stays within the clamped count, the same bound the message text used, so both
        // list the same pictures in the same order.
        message->pictures[i].position = positions[i];
        GbkSafeCopy(message->pictures[i].fileName, sizeof message->pictures[i].fileName, OrEmpty(names[i]));
    }
    {
        // Appended before dispatching, since the host may hand the acknowledgement back within
        // that call and it must find the message here. The lock is released first, so it is not
        // held while the host runs.
        std::lock_guard lock(m_lock);
        group->sentMessages.Append(std::move(message));
    }
    DispatchRequest(std::move(request), text.get());
    return 1;
}
