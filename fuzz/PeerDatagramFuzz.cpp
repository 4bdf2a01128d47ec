// libFuzzer target: a peer's UDP text datagram as it arrives: the frame reader, then the handler of its
// command (version, notice, text, file request) on the zero-terminated payload.
#include "FuzzInput.h"
#include "PeerDatagramHandlers.h"
#include "ServerOwner.h"
#include "UdpTextFrame.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The signed-in user, so that datagrams addressed to "dst" 10001 reach their handlers.
    SetProtocolLoginUid(10001);
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    UdpTextFrame frame;
    if (!ReadUdpTextFrame(datagram.data(), static_cast<int>(datagram.size()), frame))
        return 0;
    if (frame.length < 0 || frame.payload + frame.length > datagram.data() + datagram.size())
        __builtin_trap();
    const std::string payload(frame.payload, static_cast<size_t>(frame.length));
    const std::string command = frame.command;
    if (command == "PTP")
        HandlePeerVersion(payload.c_str(), 0x0100007F, 9001);
    else if (command == "VAC")
        HandlePeerNotice(datagram.c_str() + 3, 0x0100007F, 9001);
    else if (command == "MSG")
        HandlePeerText(payload.c_str());
    else if (command == "FQR")
        HandleFileRequest(payload.c_str());
    return 0;
}
