#pragma once

#include <cstddef>
#include <cstdint>

class CProtoPacket;
class CSeqCounter;

// "MRD" messages: a command message whose "subcmd" nests a text packet of the base library. The display-name
// service ("getdisplayname" / "putdisplayname") and the tutoring charge server ("ParlaxoCharge") use them.

// The "MRD" message around the packed packet into out; false when the packet is empty or its text passes
// 639 bytes, which no receiver reads back.
bool BuildMrdMessage(CProtoPacket& packet, char* out, std::size_t outSize);
// "getdisplayname" with the counter's next tid and the uid, sent on the main connection; false when it could
// not be built or was not written.
bool SendMrdGetDisplayName(CSeqCounter& counter, std::uint32_t uid);

// Where the packets of received "MRD" messages go.
class IMrdRoutes {
public:
    virtual ~IMrdRoutes() = default;
    // A user's display name (GBK); false when there is no main window to take it.
    virtual bool ApplyDisplayName(std::uint32_t uid, const char* displayName) = 0;
    // The charge server's "PutInfomation" and "UserPinJia" answers, parsed.
    virtual void OnChargeInformation(CProtoPacket& packet) = 0;
    virtual void OnChargeTradeReply(CProtoPacket& packet) = 0;
};

// A received "MRD" message: 1 when its packet was read (an unknown packet too), 0 when the message or a known
// packet was malformed. Traced to the debug window (code 2).
int ProcessOld(const char* msg, IMrdRoutes* routes);
// The main window's handler of server event 87: traces the message and returns ProcessOld's result.
int ProcessMRD(const char* msg, IMrdRoutes* routes);
