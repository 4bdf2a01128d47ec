/*
 * Resolves host names, sorts IPv4 addresses into kinds and finds the host's own addresses and
 * netmask. Numeric addresses are passed in network order and turned to host order only to compare
 * ranges. GetLocalAddresses and GetNetMask fetch the system's lists and leave the choice to
 * LocalAddressesOf and NetMaskOf, which work on plain vectors and need no network to be tried out.
 */
#include "NetUtils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace updater {

std::string ResolveHost(const std::string& hostName)
{
    if (hostName.empty())
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing an address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || !found)
        return {};
    // Frees the list on every way out. last points into that list, so the text has to be made
    // before the guard goes.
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
    // The 12-bit prefix 0xAC1 covers 172.16 to 172.31.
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

std::vector<uint32_t> HostAddresses()
{
    char name[256] = {};
    // The last byte is kept out of the call and stays zero, so a name that is cut short still
    // ends.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &result) != 0)
        return {};
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(result, &freeaddrinfo);
    std::vector<uint32_t> addresses;
    for (const addrinfo* a = result; a; a = a->ai_next) {
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        // A search instead of sorting, because LocalAddressesOf takes the front address and so
        // depends on the order.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    return addresses;
}

std::vector<TInterfaceAddress> InterfaceAddresses()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> guard(list, &freeifaddrs);
    std::vector<TInterfaceAddress> interfaces;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface may have no address at all, and the casts below hold only for AF_INET.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask)
            continue;
        interfaces.push_back({reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr,
                              reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr});
    }
    return interfaces;
}

uint32_t NetMaskOf(const std::vector<TInterfaceAddress>& interfaces)
{
    for (const TInterfaceAddress& i : interfaces) {
        if (i.address != 0 && i.address != htonl(INADDR_LOOPBACK))
            return i.mask;
    }
    return htonl(0xFF000000u);
}

void GetNetMask(uint32_t& mask)
{
    mask = NetMaskOf(InterfaceAddresses());
}

void LocalAddressesOf(const std::vector<uint32_t>& addresses, uint32_t& publicAddress, uint32_t& localAddress,
                      bool& isPrivate)
{
    // Set before the empty test, so it has a value even without an address; the two addresses then
    // keep whatever the caller put there.
    isPrivate = true;
    if (addresses.empty())
        return;
    publicAddress = addresses.front();
    localAddress = addresses.front();
    isPrivate = ClassifyAddress(addresses.front()) != 1;
}

void GetLocalAddresses(uint32_t& publicAddress, uint32_t& localAddress, bool& isPrivate)
{
    LocalAddressesOf(HostAddresses(), publicAddress, localAddress, isPrivate);
}

} // namespace updater
