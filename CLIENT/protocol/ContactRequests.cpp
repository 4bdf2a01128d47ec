/*
 * Builds the outgoing list, contact, group, authorization and query messages and hands each to
 * SendBuiltMessage together with the writer's result, so a failed build and a failed send both
 * come back as 0. Each message is written into a stack buffer, so calls share no message state.
 * Messages that differ in just a few fields go through SendList, SendGroupCommand or SendUidQuery.
 * In LeaveOut mode a field that does not go in is skipped and the rest is still sent; without that
 * mode it fails the whole message, unless it was added with Droppable.
 */
#include "ContactRequests.h"

#include "LocalTimeText.h"
#include "MessageRequests.h"
#include "MessageWriter.h"
#include "ServerConnection.h"
#include "ServerOwner.h"
#include "ServerSocket.h"

#include <cstdio>
#include <iterator>

namespace {

using Leave = CMessageWriter::FieldFailure;

// "<prefix><uid, digits wide>".
struct UidTid {
    UidTid(const char* prefix, std::uint32_t uid, int digits = 8)
    {
        // The width is a minimum, so a longer uid is not cut: "del_con" with uid 12345 gives
        // "del_con00012345". The longest prefix used here has seven characters and a 32-bit uid
        // has at most ten digits, so 18 bytes with the terminator are enough.
        std::snprintf(text, sizeof text, "%s%0*lu", prefix, digits, static_cast<unsigned long>(uid));
    }
    char text[32];
};

int SendList(const char* tid, const char* item)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "LST", Leave::LeaveOut);
    w.Text("tid", tid).Text("item", item);
    return SendBuiltMessage(w.Result(), msg);
}

// A null key means that its field is not written, and the value is looked at only when its key is
// given. This lets "list" go out with tid and cmd alone, while "rename" and "move" fill both
// pairs.
int SendGroupCommand(const char* tid, const char* cmd, const char* key = nullptr, const char* value = nullptr,
                     const char* key2 = nullptr, const char* value2 = nullptr)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "GRP", Leave::LeaveOut);
    w.Text("tid", tid).Text("cmd", cmd);
    if (key)
        w.Text(key, value);
    if (key2)
        w.Text(key2, value2);
    return SendBuiltMessage(w.Result(), msg);
}

// The three uid queries differ only in the tid prefix, and their uid is padded to ten digits there
// instead of the usual eight.
int SendUidQuery(const char* prefix, std::uint32_t uid)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "QRY");
    // The UidTid temporary lives until the end of this statement, so its text is still valid while
    // Text reads it.
    w.Text("tid", UidTid(prefix, uid, 10).text).Text("cond", "uid").Unsigned("uid", uid);
    return SendBuiltMessage(w.Result(), msg);
}

} // namespace

int SendListRequest()
{
    if (!SendList("tid_contact", "contact"))
        return 0;
    return SendList("tid_black", "black");
}

int SendInfoRequest(std::uint32_t uid, int kind)
{
    // Indexed by the INFO_KIND constants, so the order here must match their values: kind 3 gives
    // "inf_see". A kind of -1 or 6 fails the range check below and falls back to "inf_init".
    static const char* const tids[] = {"inf_mee", "inf_fre", "inf_new", "inf_see", "inf_init", "inf_msg"};
    const bool known = kind >= 0 && kind < static_cast<int>(std::size(tids));
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "INF", Leave::LeaveOut);
    w.Text("tid", known ? tids[kind] : tids[INFO_KIND_INIT]).Unsigned("uid", uid);
    return SendBuiltMessage(w.Result(), msg);
}

int SendStatusChange(const char* status)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "CHG");
    // The tid is the same for every change, so it cannot tell one status change from another.
    w.Text("tid", "chg_0231").Text("status", status);
    return SendBuiltMessage(w.Result(), msg);
}

// Sends the message as well as building it. A nonzero black switches the tid prefix and the item
// together, so the two name the same list.
int BuildDeleteContact(std::uint32_t uid, int black)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "DEL", Leave::LeaveOut);
    w.Text("tid", UidTid(black ? "del_bla" : "del_con", uid).text)
        .Text("item", black ? "black" : "contact")
        .Unsigned("uid", uid);
    return SendBuiltMessage(w.Result(), msg);
}

int SendAddContact(std::uint32_t uid, int kind)
{
    // The order must match the ADD_KIND constants. An unknown kind is refused, with no default as
    // in SendInfoRequest.
    static const char* const prefixes[] = {"add_unk", "add_bla", "add_qry", "add_bak"};
    if (kind < 0 || kind >= static_cast<int>(std::size(prefixes)))
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "ADD", Leave::LeaveOut);
    // The item is "contact" for all four kinds, ADD_KIND_BLACK included; entries for the black
    // list go through SendBlackListAdd.
    w.Text("tid", UidTid(prefixes[kind], uid).text).Text("item", "contact").Unsigned("uid", uid);
    return SendBuiltMessage(w.Result(), msg);
}

int SendBlackListAdd(std::uint32_t uid)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "ADD", Leave::LeaveOut);
    w.Text("tid", UidTid("cut_", uid).text).Text("item", "black").Unsigned("uid", uid);
    return SendBuiltMessage(w.Result(), msg);
}

int SendGroupListRequest(std::uint32_t uid)
{
    // The uid serves only for this comparison and does not go into the message.
    if (uid != GetProtocolLoginUid())
        return 0;
    return SendGroupCommand("tid_group", "list");
}

int SendGroupAdd(const char* group)
{
    return SendGroupCommand("grp_add", "add", "group", group);
}

int SendGroupDelete(const char* group)
{
    return SendGroupCommand("grp_del", "del", "group", group);
}

int SendGroupRename(const char* oldGroup, const char* newGroup)
{
    return SendGroupCommand("grp_rename", "rename", "oldgroup", oldGroup, "newgroup", newGroup);
}

int SendGroupMove(const char* group, std::uint32_t uid)
{
    // SendGroupCommand takes its values as text. Ten digits and the terminator fit in 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(uid));
    return SendGroupCommand("grp_move", "move", "group", group, "uid", text);
}

int SendAuthAnswer(std::uint32_t uid, const char* item, const char* result)
{
    char now[16];
    FormatLocalTimeNow(now, sizeof now);
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "AUT", Leave::LeaveOut);
    w.Text("tid", UidTid("aut_res", uid).text)
        .Unsigned("src", GetProtocolLoginUid())
        .Unsigned("dst", uid)
        .Text("timenow", now)
        .Text("item", item)
        .Text("result", result);
    return SendBuiltMessage(w.Result(), msg);
}

int BuildAuthRequest(std::uint32_t uid, const char* item, const char* request, int kind, const char* content)
{
    // Fetched before the send because a failed send is followed by a look at whether this
    // connection has closed.
    const CServerSocket* socket = GetMainServerSocket();
    if (!socket)
        return 0;
    char now[16];
    FormatLocalTimeNow(now, sizeof now);
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "AUT");
    // The tid and the time are the only fields it can do without.
    w.Droppable("tid", UidTid(kind == 0 ? "aut_qry" : "aut_bak", uid).text)
        .Unsigned("src", GetProtocolLoginUid())
        .Unsigned("dst", uid)
        .Text("item", item)
        .Text("request", request)
        .Droppable("timenow", now)
        .Text("type", "txt")
        .Text("content", content);
    const int sent = SendBuiltMessage(w.Result(), msg);
    // The prompt appears only when the message was built and the connection is closed; a message
    // that could not be built just returns 0.
    if (!sent && w.Result() && socket->Closed())
        std::fputs("连接已经关闭, 是否重新登录服务器?\n", stdout);
    return sent;
}

int SendQuery(const char* conditionKey, const char* conditionValue, std::int32_t serial)
{
    char tid[24];
    std::snprintf(tid, sizeof tid, "qry_%010d", static_cast<int>(serial));
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "QRY");
    // The key is written twice, as the value of "cond" and as the name of the field that holds the
    // value: key "uid" with value "123" gives cond=uid and uid=123.
    w.Text("tid", tid).Text("cond", conditionKey).Text(conditionKey, conditionValue);
    return SendBuiltMessage(w.Result(), msg);
}

int SendQueryBsm(std::uint32_t uid)
{
    return SendUidQuery("bsm_", uid);
}

int SendQuerySta(std::uint32_t uid)
{
    return SendUidQuery("sta_", uid);
}

int SendQueryQtc(std::uint32_t uid)
{
    return SendUidQuery("qtc_", uid);
}
