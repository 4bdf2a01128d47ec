#include "NetUtils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>

namespace updater {

std::string ResolveHost(const std::string& hostName)
{
    if (hostName.empty())
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || !found)
        return {};
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, &freeaddrinfo);
    const sockaddr_in* last = nullptr;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr)
            last = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    }
    if (!last)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &last->sin_addr, text, sizeof text))
        return {};
    return text;
}

int ClassifyAddress(uint32_t address)
{
    const uint32_t a = ntohl(address);
    if (a == 0 || a == 0xFFFFFFFFu || a == 0x7F000001u || (a >> 16) == 0xA9FEu)
        return -1;
    if ((a >> 24) == 10 || (a >> 20) == 0xAC1u || (a >> 16) == 0xC0A8u)
        return 0;
    return 1;
}

uint32_t DottedToAddress(const std::string& text)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return 0;
    return a.s_addr;
}

} // namespace updater
