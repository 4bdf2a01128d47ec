// libFuzzer target: the receiving side of the connection cipher in each of its three modes, fed in parts,
// with the message buffer behind it; and each mode's round trip, which must give back what was sent.
#include "ConnectionCipher.h"
#include "FuzzInput.h"

#include <cstring>
#include <vector>

namespace {

constexpr char kKey[] = "0123456789abcdef";

void Receive(int mode, const std::string& stream, size_t slice)
{
    ConnectionCipherSlot slot;
    if (!ConnectionCipherCreate(slot, mode, kKey))
        return;
    std::vector<char> plain(STREAM_CIPHER_BUFFER_SIZE + 1);
    std::vector<char> msg(10240 + 1);
    for (size_t at = 0; at < stream.size(); at += slice) {
        const int n = static_cast<int>(std::min(slice, stream.size() - at));
        if (!ConnectionCipherInput(slot, stream.data() + at, n))
            break;
        int count = 0;
        ConnectionCipherDecode(slot, plain.data(), static_cast<int>(plain.size()), &count);
        while (ConnectionCipherTake(slot, msg.data(), static_cast<int>(msg.size()), &count)) {
        }
    }
    ConnectionCipherFree(slot);
}

// What one side enciphers, the other deciphers to the same bytes (TEA pads the last block with line feeds).
void RoundTrip(int mode, const std::string& text)
{
    if (text.empty() || text.size() > 4096)
        return;
    ConnectionCipherSlot sender;
    ConnectionCipherSlot receiver;
    if (!ConnectionCipherCreate(sender, mode, kKey) || !ConnectionCipherCreate(receiver, mode, kKey))
        return;
    std::vector<char> wire(text.size() + 16);
    int wireCount = 0;
    if (!ConnectionCipherEncode(sender, wire.data(), static_cast<int>(wire.size()), &wireCount, text.data(),
                                static_cast<int>(text.size())) ||
        !ConnectionCipherInput(receiver, wire.data(), wireCount))
        __builtin_trap();
    std::vector<char> plain(wire.size() + 1);
    int plainCount = 0;
    if (!ConnectionCipherDecode(receiver, plain.data(), static_cast<int>(plain.size()), &plainCount) ||
        plainCount < static_cast<int>(text.size()) || std::memcmp(plain.data(), text.data(), text.size()) != 0)
        __builtin_trap();
    for (int i = static_cast<int>(text.size()); i < plainCount; ++i) {
        if (plain[static_cast<size_t>(i)] != '\n')
            __builtin_trap();
    }
    ConnectionCipherFree(sender);
    ConnectionCipherFree(receiver);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int mode = input.Byte() % 3;
    const size_t slice = 1 + input.Byte() * 37;
    const std::string stream = input.Rest();
    Receive(mode, stream, slice);
    RoundTrip(mode, stream);
    return 0;
}
