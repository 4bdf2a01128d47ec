// libFuzzer target: the updater session's handlers of the server's status, NAT type, probe and broadcast
// messages, with a session logged in to a server on 127.0.0.1 (played here once at start-up), so that the
// messages from that server reach past the sender check. The first byte of an input picks the command.
#include "CmdStream.h"
#include "Datagram.h"
#include "FuzzInput.h"
#include "FuzzTempFile.h"
#include "NetUtils.h"
#include "ServerAddrManager.h"
#include "SessionCommands.h"
#include "SysOpt.h"
#include "UDPClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace updater;

namespace {

int BoundUdpSocket(uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    port = ntohs(a.sin_port);
    return fd;
}

// The boot and user's server for the log-in: answers the user id request (command 1) and the login
// (command 2).
void AnswerLogin(int fd)
{
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    for (int answered = 0; answered < 2;) {
        uint8_t bytes[kMaxDatagramSize];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0)
            std::abort();
        DatagramHeader header;
        if (OpenMessageDatagram(bytes, static_cast<size_t>(n), header) != DatagramError::None)
            continue;
        std::vector<uint8_t> reply(27, 0);
        reply[0] = bytes[kDatagramHeaderSize];
        reply[4] = 1;
        reply[5] = 0x92; // user id 4242
        reply[6] = 0x10;
        // A reply keeps the request's kind, user id and message number.
        for (const auto& datagram :
             BuildMessageDatagrams(header.kind, header.userId, header.messageNumber, reply.data(), reply.size()))
            ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        ++answered;
    }
}

struct LoggedInSession {
    uint16_t serverPort = 0;
    int server = BoundUdpSocket(serverPort);
    TSysOpt options{FuzzFolder(), "SysOpt.ini", TPasswordCodec{}};
    TServerAddrManager servers{FuzzFolder() + "bootstap.dat", DottedToAddress};
    TUDPClient udp;
    TSessionCommands session{udp, options, servers, TMD4Digest{}};

    LoggedInSession()
    {
        uint16_t clientPort = 0;
        ::close(BoundUdpSocket(clientPort));
        udp.SetBindAddress(htonl(INADDR_LOOPBACK));
        udp.SetDefaultPort(clientPort);
        udp.SetWorkThreadCount(1);
        udp.SetOnUDPClientRead([](TUDPWorkThread&, TRecvData&) {});
        udp.SetActive(true);
        options.SetBootIP("127.0.0.1");
        options.SetBootPort(serverPort);
        std::vector<uint8_t> entries(64);
        TCmdStream list;
        list.SetWriteBuffer(entries.data(), static_cast<int32_t>(entries.size()));
        list.WriteText("0:127.0.0.1:" + std::to_string(serverPort));
        TCmdStream in;
        in.SetReadBuffer(entries.data(), list.Position());
        servers.Update(1, 1, in);
        session.SetClock(GetTickCount, [](uint32_t) {});
        session.InitSession(htonl(INADDR_LOOPBACK), clientPort, htonl(0xFF000000u));
        std::thread server(AnswerLogin, this->server);
        session.SendKeepAlive();
        server.join();
        if (!session.Online())
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made once and kept for the run: a log-in per input would cost a round trip each.
    static LoggedInSession* const live = new LoggedInSession;
    FuzzInput input(data, size);
    static const uint16_t kCommands[] = {5, 8, 12, 107};
    const uint16_t command = kCommands[input.Byte() % 4];
    std::string body = input.Rest();
    body.insert(0, std::string{static_cast<char>(command & 0xFF), static_cast<char>(command >> 8), 0, 0});

    TRecvData message;
    message.data = reinterpret_cast<const uint8_t*>(body.data());
    message.size = static_cast<int32_t>(body.size());
    message.senderAddress = htonl(INADDR_LOOPBACK);
    message.senderPort = live->serverPort;
    live->session.HandleMessage(message);
    message.senderPort = static_cast<uint16_t>(live->serverPort + 1);
    live->session.HandleMessage(message);
    return 0;
}
