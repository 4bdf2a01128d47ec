/*
 * Builds requests to other users as message text and sends them on the server connection. Chat
 * texts and memos are built in the caller's buffer, the relayed commands in a local one that
 * starts with RelayRequestHead. Every path ends in SendCommandMessage, and a failed build returns
 * 0 before anything is sent.
 */
#include "MessageRequests.h"

#include "ChatRequestBuilders.h"
#include "LocalTimeText.h"
#include "MessageWriter.h"
#include "ServerConnection.h"
#include "ServerOwner.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t TIME_TEXT_SIZE = 16;

} // namespace

int SendCommandMessage(const char* msg)
{
    // The length leaves out the terminating zero, so that byte is not sent.
    return msg ? SendToServer(msg, static_cast<int>(std::strlen(msg))) : 0;
}

int SendBuiltMessage(int built, const char* msg)
{
    return built == 1 ? SendCommandMessage(msg) : 0;
}

int SendTextMessage(std::uint32_t peer, int html, const char* text, std::int32_t serial, char* msg,
                    std::size_t msgSize, std::int32_t sequence)
{
    char now[TIME_TEXT_SIZE];
    FormatLocalTimeNow(now, sizeof now);
    if (!BuildChatMessage(nullptr, GetProtocolLoginUid(), peer, html, text, now, serial, sequence, nullptr, 0,
                          nullptr, nullptr, 0, msg, msgSize))
        return 0;
    // Checked after the build so that the caller's buffer holds the message even when it is not
    // sent: 619 bytes go out, 620 return 0.
    if (std::strlen(text) > TEXT_MESSAGE_MAX_TEXT_LEN)
        return 0;
    return SendCommandMessage(msg);
}

int SendCallMemo(std::uint32_t addressee, std::int32_t serial, int answer, const char* callId, const char* subject,
                 const char* content, char* msg, std::size_t msgSize)
{
    char tid[24];
    std::snprintf(tid, sizeof tid, "cal_%08d", static_cast<int>(serial));
    char now[TIME_TEXT_SIZE];
    FormatLocalTimeNow(now, sizeof now);
    // Only the memo itself is required; the header fields are left out when they do not go in.
    CMessageWriter w(msg, msgSize, "CAL", CMessageWriter::FieldFailure::LeaveOut);
    w.Text("tid", tid)
        .Text("type", "html")
        .Unsigned("src", GetProtocolLoginUid())
        .Unsigned("dst", addressee)
        .Text("timenow", now)
        .Text("request", answer ? "back" : "go")
        .Text("callid", callId)
        .Text("subject", subject);
    // The content is added outside the writer, whose LeaveOut mode would let a memo go out without
    // it; here a failure stops the send.
    if (!w.Result() || !content || !CommandMessageAddField(msg, msgSize, "content", content))
        return 0;
    return SendCommandMessage(msg);
}

int SendSwitchCommand(std::uint32_t src, std::uint32_t dst, const char* command, const char* nested)
{
    if (!command)
        return 0;
    char tid[CMD_MSG_VALUE_BUFFER_SIZE];
    // The uid is padded to at least eight digits: FQR to 12345 gives "swh_FQR_00012345".
    std::snprintf(tid, sizeof tid, "swh_%s_%08lu", command, static_cast<unsigned long>(dst));
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = RelayRequestHead(msg, sizeof msg, tid, command, src, dst);
    w.Nested(nested);
    return SendBuiltMessage(w.Result(), msg);
}

int SendDiscussionCommand(std::uint32_t src, std::uint32_t dst, const char* kind, std::int32_t number,
                          const char* nested)
{
    if (!kind)
        return 0;
    char tid[CMD_MSG_VALUE_BUFFER_SIZE];
    // Here only the number is padded, not the uid: kind "X", number 7 and dst 12345 give
    // "NMTX0007_12345".
    std::snprintf(tid, sizeof tid, "NMT%s%04d_%lu", kind, static_cast<int>(number), static_cast<unsigned long>(dst));
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = RelayRequestHead(msg, sizeof msg, tid, "NMT", src, dst);
    w.Nested(nested);
    return SendBuiltMessage(w.Result(), msg);
}

int SendCheckAlive(std::int32_t number, std::uint32_t dst, const char* text)
{
    const std::uint32_t own = GetProtocolLoginUid();
    char tid[24];
    // The tid depends on dst alone, so repeated checks of one user share it; number travels in the
    // content.
    std::snprintf(tid, sizeof tid, "chk_%010lu", static_cast<unsigned long>(dst));
    char content[CMD_MSG_VALUE_BUFFER_SIZE + 1];
    const int length = std::snprintf(content, sizeof content, "%s%08d_%08lu", text ? text : "", static_cast<int>(number),
                                     static_cast<unsigned long>(own));
    // snprintf returns the length the whole text needs, even when it had to cut it, so content
    // over the limit is refused, not sent shortened.
    if (length < 0 || length > CMD_MSG_MAX_VALUE_LEN)
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = RelayRequestHead(msg, sizeof msg, tid, "chkalive", own, dst);
    w.Text("content", content);
    return SendBuiltMessage(w.Result(), msg);
}
