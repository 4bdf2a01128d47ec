/*
 * Wraps the system's parsing, resolving and formatting of IPv4 addresses. Conversion between
 * network order and the host-order numbers callers see happens here.
 */
#include "HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

bool ParseIpv4(const char* text, std::uint32_t& address)
{
    in_addr parsed{};
    // inet_pton takes the full four-part form only, so "127.1" fails; address is left untouched
    // then.
    if (!text || inet_pton(AF_INET, text, &parsed) != 1)
        return false;
    address = ntohl(parsed.s_addr);
    return true;
}

std::vector<std::uint32_t> ResolveIpv4(const char* name)
{
    std::vector<std::uint32_t> addresses;
    if (!name || !*name)
        return addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One entry per address, not one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        const std::uint32_t address = ntohl(in->sin_addr.s_addr);
        // A repeated address is dropped at its later place, which keeps the resolver's order for a
        // caller that takes the first.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    freeaddrinfo(found);
    return addresses;
}

std::string FormatIpv4(std::uint32_t address)
{
    in_addr in{};
    in.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

std::string LocalHostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, so the text is ended even if the name is cut.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}
