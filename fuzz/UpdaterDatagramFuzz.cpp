// libFuzzer target: the updater's message datagrams past their check. The input is a run of datagrams (a
// control byte, a 16-bit length, then that many bytes from byte 1 of the datagram on); each is sealed with
// the check value a peer would compute, so it is opened, unscrambled and handed to reassembly, from senders
// and at times the input chooses. Every message that completes must be whole and within the message limit.
#include "Datagram.h"
#include "DatagramCheck.h"
#include "FuzzInput.h"
#include "ReassemblyList.h"

#include <cstring>
#include <vector>

using namespace updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    uint32_t now = 1000;
    TReassemblyList reassembly([&now] { return now; }, 4, 16 * 1024);
    while (input.Left() > 0) {
        const uint8_t control = input.Byte();
        const std::string body = input.Bytes(input.Word() % kMaxDatagramSize);
        std::vector<uint8_t> datagram(1 + body.size());
        datagram[0] = kFrameMessage;
        std::memcpy(datagram.data() + 1, body.data(), body.size());
        if (datagram.size() > 6) {
            const uint32_t check = ScrambleDatagram(datagram.data() + 6, datagram.size() - 6);
            for (int i = 0; i < 4; ++i)
                datagram[2 + static_cast<size_t>(i)] = static_cast<uint8_t>(check >> (8 * i));
        }
        DatagramHeader header;
        if (OpenMessageDatagram(datagram.data(), datagram.size(), header) != DatagramError::None)
            continue;
        // Time passes by the control byte's high bits; its low bits pick one of four senders.
        now += (control >> 2) * 1000u;
        std::vector<uint8_t> message;
        const auto result = reassembly.AddFragment(0x0100007Fu + (control & 3), 7000, header,
                                                   datagram.data() + kDatagramHeaderSize,
                                                   datagram.size() - kDatagramHeaderSize, message);
        if (result == TReassemblyList::Result::Complete && (message.empty() || message.size() > kMaxMessageSize))
            __builtin_trap();
        if (reassembly.PendingBytes() > 16 * 1024 || reassembly.PendingCount() > 4)
            __builtin_trap();
    }
    return 0;
}
