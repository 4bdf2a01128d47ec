/*
 * Turns the steps of a discussion into nested "NMT" texts for one recipient at a time, and turns
 * received texts back into a DiscussMessage. Each sending function starts its text with
 * NestedHead, appends its own fields to the same writer and ends in SendNested, which looks at the
 * writer once and passes the text on for relaying. ReadDiscussMessage goes the other way and
 * rejects a text whose head or discussion id is unusable. Apart from the messages, NewDiscussionId
 * draws the number that ties the messages of one discussion together.
 */
#include "DiscussMessages.h"

#include "MessageFields.h"
#include "MessageWriter.h"
#include "PairingText.h"
#include "ServerOwner.h"
#include "TextDatagrams.h"

#include <cstdio>
#include <cstring>

namespace {

// Both ends count: 9999 - 2000 + 1 = 8000 ids.
constexpr int kIdRange = kLastDiscussionId - kFirstDiscussionId + 1;

// tid, cmd, src and dst: the head of every nested message.
CMessageWriter NestedHead(char* out, std::size_t outSize, const char* tidWord, const char* cmd, std::uint32_t src,
                          std::uint32_t dst)
{
    // The uid is padded to at least eight digits: "msg" and 12345 give "msg_00012345". With a
    // three-letter word and a ten-digit uid the text is 14 characters, which also fits the 21
    // bytes of DiscussMessage::tid.
    char tid[24];
    std::snprintf(tid, sizeof tid, "%s_%08lu", tidWord, static_cast<unsigned long>(dst));
    CMessageWriter w(out, outSize, "NMT");
    w.Text("tid", tid).Text("cmd", cmd).Unsigned("src", src).Unsigned("dst", dst);
    return w;
}

// The place where a failed field shows: the builders append without checking, so the writer's
// result must be tested here before strlen measures the text.
int SendNested(std::uint32_t from, std::uint32_t dst, const char* word, int id, const CMessageWriter& w,
               const char* nested)
{
    if (!w.Result())
        return 0;
    return SendNmtCommandEx(from, dst, word, id, nested, static_cast<int>(std::strlen(nested)));
}

// Shared by NmtSendMsg and NmtMsgFits, so that the text measured is the text sent. A field added
// for one of them only would make the check wrong.
CMessageWriter BuildMsg(char* msg, std::size_t msgSize, std::uint32_t src, std::uint32_t dst, int id,
                        const char* content, int isPrivate, const char* type)
{
    CMessageWriter w = NestedHead(msg, msgSize, "msg", "msg", src, dst);
    w.Signed("meetid", id).Text("content", content).Text("private", isPrivate == 1 ? "yes" : "no");
    w.Text("type", type);
    return w;
}

} // namespace

int NmtSendInvite(std::uint32_t src, std::uint32_t dst, int id, const char* name, const char* hostName, int hostGender,
                  const char* tips)
{
    if (src == dst)
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = NestedHead(msg, sizeof msg, "inv", "invite", src, dst);
    w.Signed("meetid", id).Text("emcname", hostName).Signed("gender", hostGender).Text("meetname", name);
    // Only tips has a substitute for null; the two names are handed to the writer as they come.
    w.Text("tips", tips ? tips : "");
    return SendNested(src, dst, "inv", id, w, msg);
}

int NmtSendJoin(std::uint32_t src, std::uint32_t dst, int id, const char* userName, int gender)
{
    if (src == dst)
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = NestedHead(msg, sizeof msg, "joi", "join", src, dst);
    w.Signed("meetid", id).Signed("gender", gender).Text("username", userName);
    return SendNested(src, dst, "joi", id, w, msg);
}

// There is no test for src equal to dst as in the other senders: member is the person described,
// while the sender is the signed-in user.
int NmtSendList(std::uint32_t member, std::uint32_t dst, int id, const char* memberName, int memberGender)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = NestedHead(msg, sizeof msg, "joi", "list", member, dst);
    w.Signed("meetid", id).Signed("gender", memberGender).Text("username", memberName);
    return SendNested(GetProtocolLoginUid(), dst, "lst", id, w, msg);
}

int NmtSendQuit(std::uint32_t src, std::uint32_t dst, int id)
{
    if (src == dst)
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = NestedHead(msg, sizeof msg, "qui", "quit", src, dst);
    w.Signed("meetid", id);
    return SendNested(src, dst, "qui", id, w, msg);
}

int NmtSendMsg(std::uint32_t src, std::uint32_t dst, int id, const char* content, int isPrivate, const char* type)
{
    if (src == dst)
        return 1;
    char msg[CMD_MSG_BUFFER_SIZE];
    const CMessageWriter w = BuildMsg(msg, sizeof msg, src, dst, id, content, isPrivate, type);
    return SendNested(src, dst, "msg", id, w, msg);
}

// NmtSendMsg does not make this check itself, so a caller has to ask first. The limit applies to
// the whole nested text with its head, not to content alone, and src and dst are part of that
// text, so the answer holds for this recipient.
bool NmtMsgFits(std::uint32_t src, std::uint32_t dst, int id, const char* content, int isPrivate, const char* type)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    const CMessageWriter w = BuildMsg(msg, sizeof msg, src, dst, id, content, isPrivate, type);
    return w.Result() && std::strlen(msg) <= CMD_MSG_MAX_VALUE_LEN;
}

int NmtSendApply(std::uint32_t src, std::uint32_t dst, int id, const char* userName, int request)
{
    if (src == dst)
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = NestedHead(msg, sizeof msg, "apl", "apply", src, dst);
    // 1 asks for the right to speak; any other value travels as "cancel" and takes the request
    // back.
    w.Signed("meetid", id).Text("username", userName).Text("request", request == 1 ? "go" : "cancel");
    return SendNested(src, dst, "apl", id, w, msg);
}

// Uses the same "apply" command as the request. The receiver tells the two apart by "request",
// which is "back" here, and finds the decision in "result"; any grant other than 1 is a refusal.
int NmtSendApplyAnswer(std::uint32_t src, std::uint32_t dst, int id, int grant)
{
    if (src == dst)
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = NestedHead(msg, sizeof msg, "apl", "apply", src, dst);
    w.Signed("meetid", id).Text("request", "back").Text("result", grant == 1 ? "yes" : "no");
    return SendNested(src, dst, "apl", id, w, msg);
}

int NmtSendKick(std::uint32_t src, std::uint32_t dst, int id)
{
    if (src == dst)
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = NestedHead(msg, sizeof msg, "apl", "kick", src, dst);
    w.Signed("meetid", id);
    return SendNested(src, dst, "kic", id, w, msg);
}

int NewDiscussionId(const std::function<bool(int)>& inUse)
{
    // Ids from the clock were easy to guess, and a guessed id lets a stranger speak into the discussion.
    const int start = RandomValue() % kIdRange;
    // Walks on from the random start and wraps, so each id is tried once at most. With start 7999,
    // step 0 gives 9999 and step 1 gives 2000.
    for (int step = 0; step < kIdRange; ++step) {
        const int id = kFirstDiscussionId + (start + step) % kIdRange;
        if (!inUse || !inUse(id))
            return id;
    }
    // 0 lies outside the id range, so callers can take it as "none free".
    return 0;
}

bool ReadDiscussMessage(const char* nested, std::uint32_t sender, DiscussMessage& out)
{
    // Checked before out is touched: a text of another kind leaves the caller's message as it was.
    // After the reset below, a false return can leave out partly filled.
    char command[8] = {};
    if (!nested || !CommandMessageGetCommand(nested, command, sizeof command) || std::strcmp(command, "NMT") != 0)
        return false;
    out = DiscussMessage{};
    out.sender = sender;
    if (!ReadTextField(nested, "tid", out.tid) || !ReadTextField(nested, "cmd", out.cmd)
        || !ReadUintField(nested, "src", out.src) || !ReadUintField(nested, "dst", out.dst)
        || !ReadIntField(nested, "meetid", out.meetid) || !IsDiscussionId(out.meetid))
        return false;
    // Optional fields: which of them are present depends on the command, so a missing one does not
    // reject the message. A handler has to test those it needs, as NmtInviteHandler does with the
    // two names.
    ReadIntField(nested, "gender", out.gender);
    ReadTextField(nested, "username", out.username);
    ReadTextField(nested, "emcname", out.emcname);
    ReadTextField(nested, "meetname", out.meetname);
    ReadTextField(nested, "request", out.request);
    ReadTextField(nested, "result", out.result);
    ReadTextField(nested, "content", out.content);
    return true;
}
