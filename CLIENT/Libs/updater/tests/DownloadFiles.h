#pragma once

// What the download tests share: seeded file contents and the request lines a scripted server printed.

#include "FileUtils.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace updatertest {

// size bytes of a seeded pseudo-random sequence: the same seed gives the same file.
inline void WriteBytes(const std::string& path, std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The lines a fixture printed that start with prefix, read until quietMs pass without one.
inline std::vector<std::string> LinesStartingWith(vortest::Fixture& fixture, const std::string& prefix,
                                                  int quietMs = 300)
{
    std::vector<std::string> lines;
    for (;;) {
        const QByteArray raw = fixture.readLine(quietMs);
        // Nothing read means quietMs passed; a blank line is just skipped.
        if (raw.isEmpty())
            return lines;
        const QByteArray line = raw.trimmed();
        if (line.startsWith(prefix.c_str()))
            lines.push_back(line.toStdString());
    }
}

// Asks http_peer.py for /mark and waits for its answer: connections made afterwards print "G<n> GET ...".
inline bool MarkHttpGeneration(int port)
{
    const updater::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!fd || ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    const std::string request = "GET /mark HTTP/1.0\r\n\r\n";
    if (::send(fd.Get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    char answer[64] = {};
    const ssize_t n = ::recv(fd.Get(), answer, sizeof answer - 1, 0);
    return n > 0 && std::string(answer).rfind("HTTP/1.1 200", 0) == 0;
}

} // namespace updatertest
