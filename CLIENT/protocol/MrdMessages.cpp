/*
 * Wraps text packets in "MRD" command messages for sending and unwraps received ones. Outgoing,
 * SendMrdGetDisplayName fills a packet, BuildMrdMessage nests its text as the subcmd, and the
 * message goes to the server. Incoming, ProcessMRD hands over to ProcessOld, which extracts the
 * subcmd, parses it as a packet and picks a handler by command name. The handlers check the fields
 * they need before they call IMrdRoutes.
 */
#include "MrdMessages.h"

#include "CommandMessage.h"
#include "DebugTrace.h"
#include "ProtoPacket.h"
#include "ServerConnection.h"

#include <QLoggingCategory>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

Q_LOGGING_CATEGORY(lcMrd, "vorlan.protocol.mrd")

constexpr DWORD kTraceCode = 2;
constexpr int kCommandMax = 100;
constexpr int kUidMax = 100;
constexpr int kTidMax = 32;
constexpr int kDisplayNameMax = 200;
constexpr int kSubCommandMax = 100;

bool ParseUid(std::string_view text, std::uint32_t* uid)
{
    // from_chars takes no sign or leading blank for an unsigned value, and the end check refuses
    // trailing text: "123" gives 123, "12a" stops at the 'a' and fails, and "4294967296" is out of
    // range for 32 bits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *uid);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

int OnDisplayName(CProtoPacket& packet, IMrdRoutes* routes)
{
    DebugWindowTrace(kTraceCode, "ProcessOld---4");
    // Each buffer is one byte larger than the limit given to GetPara, which leaves room for a
    // terminating zero.
    char uidText[kUidMax + 1];
    char tid[kTidMax + 1];
    char displayName[kDisplayNameMax + 1];
    std::uint32_t uid = 0;
    if (!packet.GetPara("uid", uidText, kUidMax) || !packet.GetPara("tid", tid, kTidMax)
        || !packet.GetPara("displayname", displayName, kDisplayNameMax)) {
        qCWarning(lcMrd) << "display name packet without uid, tid or displayname dropped";
        return 0;
    }
    if (!ParseUid(uidText, &uid)) {
        qCWarning(lcMrd) << "display name packet with a bad uid dropped";
        return 0;
    }
    // Without routes the result is 0, whereas OnCharge returns 1 in that case.
    return routes && routes->ApplyDisplayName(uid, displayName) ? 1 : 0;
}

int OnCharge(CProtoPacket& packet, IMrdRoutes* routes)
{
    char sub[kSubCommandMax + 1];
    if (!packet.GetPara("SubCommand", sub, kSubCommandMax)) {
        qCWarning(lcMrd) << "charge packet without SubCommand dropped";
        return 0;
    }
    if (!routes)
        return 1;
    // These names are compared byte for byte with what the server sends, so changing their
    // spelling here would send the answers to the ignored branch.
    if (std::strcmp(sub, "PutInfomation") == 0)
        routes->OnChargeInformation(packet);
    else if (std::strcmp(sub, "UserPinJia") == 0)
        routes->OnChargeTradeReply(packet);
    else
        qCInfo(lcMrd) << "charge answer" << sub << "ignored";
    return 1;
}

} // namespace

bool BuildMrdMessage(CProtoPacket& packet, char* out, std::size_t outSize)
{
    const char* text = nullptr;
    int length = 0;
    if (!packet.GetPacket(&text, &length) || length <= 0 || packet.GetPacketLen() == 0)
        return false;
    // Stops at the first zero but never reads past length, so a terminator counted in the packet's
    // length is not taken as text.
    const std::size_t packed = strnlen(text, static_cast<std::size_t>(length));
    if (packed > static_cast<std::size_t>(CMD_MSG_MAX_VALUE_LEN)) {
        qCWarning(lcMrd) << "nested packet of" << packed << "bytes is over what a receiver reads: not sent";
        return false;
    }
    const std::string nested(text, packed);
    return CommandMessageBegin(out, outSize, "MRD") == 1
           && CommandMessageAppendSubcmd(out, outSize, nested.c_str()) == 1;
}

bool SendMrdGetDisplayName(CSeqCounter& counter, std::uint32_t uid)
{
    CProtoPacket packet;
    char tid[16];
    char uidText[16];
    std::snprintf(tid, sizeof tid, "%d", counter.Next());
    std::snprintf(uidText, sizeof uidText, "%lu", static_cast<unsigned long>(uid));
    // With at most 639 bytes of nested text, 385 bytes remain for the command, the key and the
    // terminator.
    char msg[1024];
    if (!packet.PackCmd("getdisplayname") || !packet.PackPara("tid", tid) || !packet.PackPara("uid", uidText)
        || !BuildMrdMessage(packet, msg, sizeof msg))
        return false;
    return SendToServer(msg, static_cast<int>(std::strlen(msg))) == 1;
}

int ProcessOld(const char* msg, IMrdRoutes* routes)
{
    char nested[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    int consumed = 0;
    if (!msg || CommandMessageGetSubcmd(msg, nested, sizeof nested, &consumed) != 1) {
        DebugWindowTrace(kTraceCode, "ProcessOld---1");
        qCWarning(lcMrd) << "MRD message without a readable subcmd dropped";
        return 0;
    }
    DebugWindowTrace(kTraceCode, "ProcessOld---packet=[%s].", nested);
    CProtoPacket packet;
    // The length passed counts the terminating zero as well as the text.
    if (!packet.ParsePacket(nested, static_cast<int>(std::strlen(nested)) + 1)) {
        DebugWindowTrace(kTraceCode, "ProcessOld---2");
        qCWarning(lcMrd) << "MRD packet that does not parse dropped";
        return 0;
    }
    DebugWindowTrace(kTraceCode, "ProcessOld---packet2=[%s],", nested);
    char command[kCommandMax + 1];
    if (!packet.GetCmd(command, kCommandMax)) {
        DebugWindowTrace(kTraceCode, "ProcessOld---3");
        return 0;
    }
    if (std::strcmp(command, "putdisplayname") == 0)
        return OnDisplayName(packet, routes);
    if (std::strcmp(command, "ParlaxoCharge") == 0)
        return OnCharge(packet, routes);
    return 1;
}

int ProcessMRD(const char* msg, IMrdRoutes* routes)
{
    // A null message is traced as empty text because "%s" must not get a null pointer; ProcessOld
    // then refuses it.
    DebugWindowTrace(kTraceCode, "ProcessMRD-->[%s],", msg ? msg : "");
    return ProcessOld(msg, routes);
}
