// The second client of the peer loopback tests, in a process of its own (a process holds one channel and
// one signed-in user). Arguments: the main server's port, the UDP server's port, the own uid and the uids
// it knows. Prints "READY <channel port>" once signed in with the channel up, then the client's report
// lines; takes commands on stdin: GO <uid>, CONNECT <uid>, SEND <uid> <text>, QUIT.

#include "PeerTestClient.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void Print(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Command(peertest::CPeerTestClient& client, const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    std::uint32_t uid = 0;
    in >> verb >> uid;
    if (verb == "GO") {
        client.Go(uid);
    } else if (verb == "CONNECT") {
        Print("CONNECTING " + std::to_string(client.ConnectTo(uid) != 0));
    } else if (verb == "SEND") {
        std::string text;
        std::getline(in >> std::ws, text);
        Print("SENT " + std::to_string(client.Send(uid, text)));
    } else if (verb == "QUIT") {
        client.StopChannel();
        QCoreApplication::quit();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const int serverPort = std::atoi(argv[1]);
    const int udpPort = std::atoi(argv[2]);
    const auto uid = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    std::set<std::uint32_t> known;
    for (int i = 4; i < argc; ++i)
        known.insert(static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)));

    peertest::CPeerTestClient client(uid, known, [&client, udpPort](const std::string& line) {
        Print(line);
        if (line == "SIGNEDIN")
            Print("READY " + std::to_string(client.StartChannel(udpPort)));
    });
    client.SignIn(serverPort);

    // Standard input read by hand: a stream's buffer would hide lines from the notifier.
    std::string pending;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char buffer[4096];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            client.StopChannel();
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            Command(client, line);
        }
    });
    // Never outlives its test.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
