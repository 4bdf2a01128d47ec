// libFuzzer target: a SOCKS5 proxy's replies to the updater's relay set-up (method choice, user name and
// password, UDP ASSOCIATE) read from a socket that holds the input and then ends; and the header of a
// relayed datagram.
#include "FuzzInput.h"
#include "Socks5Relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>

using namespace updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    FuzzInput input(data, size);
    TSocks5Relay::Settings settings;
    settings.address = "127.0.0.1";
    settings.port = 1080;
    if (input.Byte() & 1) {
        settings.user = "user";
        settings.password = "secret";
    }
    const std::string replies = input.Rest();

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    // The proxy's side says everything at once and then stops talking, but keeps reading.
    if (::write(ends[1], replies.data(), replies.size()) == static_cast<ssize_t>(replies.size())) {
        ::shutdown(ends[1], SHUT_WR);
        uint32_t relayAddress = 0;
        uint16_t relayPort = 0;
        if (TSocks5Relay::Handshake(ends[0], settings, 0x0100007F, 7100, 200, relayAddress, relayPort) &&
            (relayAddress == 0 || relayPort == 0))
            __builtin_trap();
    }
    ::close(ends[0]);
    ::close(ends[1]);

    uint32_t address = 0;
    uint16_t port = 0;
    TSocks5Relay::Unwrap(data, size, address, port);
    return 0;
}
