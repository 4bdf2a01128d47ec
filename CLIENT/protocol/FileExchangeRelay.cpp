/*
 * Carries binary packets inside text messages: the sending side encodes a packet as base64 and
 * spreads it over up to two fields, and the receiving side joins the fields and decodes them.
 * HandleFileExchangeRelay checks the addressee first, then decodes through ReadFileExchangeRelay
 * and raises the event. Both directions share the field names and the packet limits, so a change
 * to either must suit both. The tid holds the peer's uid, which FileExchangeRelayAnswerPeer
 * recovers from an answer.
 */
#include "FileExchangeRelay.h"

#include "MessageFields.h"
#include "MessageRequests.h"
#include "MessageWriter.h"
#include "ServerEvents.h"
#include "ServerOwner.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <cstring>

Q_LOGGING_CATEGORY(lcFexRelay, "vorlan.protocol.fexrelay")

namespace {

constexpr char kTidPrefix[] = "swh_FEX_";
// Base64 text per field: a multiple of four within the 639 bytes a value holds.
constexpr int kFieldChars = 636;
const char* const kFields[] = {"p0", "p1"};

} // namespace

int BuildFileExchangeRelay(char* msg, std::size_t msgSize, std::uint32_t src, std::uint32_t dst, const char* packet,
                           int length)
{
    if (!msg || !packet || length < FEX_RELAY_PACKET_MIN || length > FEX_RELAY_PACKET_MAX)
        return 0;
    char tid[24];
    std::snprintf(tid, sizeof tid, "%s%08lu", kTidPrefix, static_cast<unsigned long>(dst));
    const QByteArray text = QByteArray(packet, length).toBase64();
    CMessageWriter w = RelayRequestHead(msg, msgSize, tid, "FEX", src, dst);
    // The length check above keeps field below 2: the largest packet, 724 bytes, becomes 968
    // characters, cut into 636 and 332. Up to 477 bytes fit in "p0" alone, and "p1" is then not
    // written.
    for (int at = 0, field = 0; at < text.size(); at += kFieldChars, ++field)
        w.Text(kFields[field], text.mid(at, kFieldChars).constData());
    return w.Result();
}

int SendFileExchangeRelay(std::uint32_t src, std::uint32_t dst, const char* packet, int length)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    return SendBuiltMessage(BuildFileExchangeRelay(msg, sizeof msg, src, dst, packet, length), msg);
}

int ReadFileExchangeRelay(const char* msg, char* out, std::size_t outSize)
{
    if (!msg || !out)
        return 0;
    QByteArray text;
    for (const char* key : kFields) {
        char value[CMD_MSG_VALUE_BUFFER_SIZE];
        // A missing "p1" is normal for a short packet. A missing "p0" leaves the text empty, which
        // decodes to zero bytes and fails the minimum size below.
        if (!CommandMessageGetField(msg, key, value, sizeof value))
            break;
        text.append(value);
    }
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const auto size = decoded.decoded.size();
    if (!decoded || size < FEX_RELAY_PACKET_MIN || size > FEX_RELAY_PACKET_MAX
        || static_cast<std::size_t>(size) > outSize)
        return 0;
    std::memcpy(out, decoded.decoded.constData(), static_cast<std::size_t>(size));
    return static_cast<int>(size);
}

int HandleFileExchangeRelay(const char* msg)
{
    std::uint32_t src = 0;
    char packet[FEX_RELAY_PACKET_MAX];
    if (!msg || !ReadUintField(msg, "src", src) || !IsForLoginUser(msg))
        return 0;
    const int length = ReadFileExchangeRelay(msg, packet, sizeof packet);
    if (length == 0) {
        qCWarning(lcFexRelay) << "relayed file exchange packet of" << src << "is unreadable; dropped";
        return 0;
    }
    FileExchangeRecord record;
    // The record points into this function's stack buffer, so the packet is valid only until the
    // function returns.
    record.packet = packet;
    record.length = length;
    record.src = src;
    RaiseServerEvent(SRVMSG_FILE_EXCHANGE, &record);
    return 1;
}

std::uint32_t FileExchangeRelayAnswerPeer(const char* tid)
{
    const std::size_t prefix = sizeof kTidPrefix - 1;
    if (!tid || std::strncmp(tid, kTidPrefix, prefix) != 0)
        return 0;
    char* end = nullptr;
    const unsigned long uid = std::strtoul(tid + prefix, &end, 10);
    // At least one digit is required and nothing may follow the number. Base 10 keeps leading
    // zeros from meaning octal: "swh_FEX_00012345" gives 12345.
    return end != tid + prefix && *end == '\0' ? static_cast<std::uint32_t>(uid) : 0;
}
