/*
 * Turns a received group message into a ClusterPacketBlock. The command must be present and the
 * text fields must fit before the remaining fields are copied, so a message is taken whole or
 * refused. After a refusal the block may already hold the command and must not be used.
 */
#include "ClusterPacketReader.h"

#include "ClusterPacket.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "MessageFields.h"

#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcGroupPackets, "vorlan.protocol.groups")

namespace {

// A text field of a group packet is refused, not cut, when its value passes the record's width: a cut
// tid, command or text would say something else.
template <std::size_t N>
bool FitsField(const char* msg, const char* key, const char (&)[N])
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE];
    // An absent field fits. N includes the terminator, so tid[21] takes at most 20 characters.
    return !CommandMessageGetField(msg, key, value, sizeof value) || std::strlen(value) < N;
}

// Must list the text fields that ReadClusterPacket copies; one added there but not here would
// escape the width check.
bool FitsClusterPacket(const char* msg, const ClusterPacket& packet)
{
    return FitsField(msg, "tid", packet.tid) && FitsField(msg, "cmd", packet.cmd)
        && FitsField(msg, "subcmd", packet.subcmd) && FitsField(msg, "title", packet.title)
        && FitsField(msg, "note", packet.note) && FitsField(msg, "bulletin", packet.bulletin)
        && FitsField(msg, "content", packet.content) && FitsField(msg, "request", packet.request)
        && FitsField(msg, "cond", packet.cond) && FitsField(msg, "result", packet.result)
        && FitsField(msg, "timenow", packet.timenow) && FitsField(msg, "status", packet.status);
}

} // namespace

bool ReadClusterPacket(const char* msg, ClusterPacketBlock& block)
{
    // Members that are not read below, such as passwd, power, sentTick, timeout and askingWindow,
    // keep the zeros from this clear.
    block = ClusterPacketBlock{};
    ClusterPacket& packet = block.packet;
    if (!msg || !ReadTextField(msg, "cmd", packet.cmd)) {
        qCWarning(lcGroupPackets) << "group packet without a command; dropped";
        return false;
    }
    if (!FitsClusterPacket(msg, packet)) {
        qCWarning(lcGroupPackets) << "group packet with a field longer than its record holds; dropped";
        return false;
    }
    ReadTextField(msg, "tid", packet.tid);
    ReadTextField(msg, "subcmd", packet.subcmd);
    ReadUintField(msg, "majorid", packet.majorid);
    ReadUintField(msg, "minorid", packet.minorid);
    ReadUintField(msg, "uid", packet.src);
    // "uid" and "src" fill the same member, so the order matters: "src" is read second and wins
    // when a message carries both.
    ReadUintField(msg, "src", packet.src);
    ReadUintField(msg, "dst", packet.dst);
    char type[CMD_MSG_VALUE_BUFFER_SIZE];
    // No "type" gives 0, "txt" gives 0 and "html" gives 1. The comparison is case-sensitive, so
    // "TXT" gives 1 too.
    packet.html = CommandMessageGetField(msg, "type", type, sizeof type) && std::strcmp(type, "txt") != 0 ? 1 : 0;
    ReadTextField(msg, "content", packet.content);
    ReadTextField(msg, "timenow", packet.timenow);
    ReadTextField(msg, "result", packet.result);
    ReadTextField(msg, "request", packet.request);
    ReadTextField(msg, "status", packet.status);
    ReadUintField(msg, "ownerid", packet.ownerid);
    ReadIntField(msg, "security", packet.security);
    ReadTextField(msg, "cond", packet.cond);
    ReadTextField(msg, "title", packet.title);
    ReadTextField(msg, "note", packet.note);
    ReadTextField(msg, "bulletin", packet.bulletin);
    ReadIntField(msg, "max", packet.max);
    ReadIntField(msg, "nmember", packet.nmember);
    // Done last, so only an accepted packet carries its message text.
    GbkSafeCopy(block.message, sizeof block.message, msg);
    return true;
}
