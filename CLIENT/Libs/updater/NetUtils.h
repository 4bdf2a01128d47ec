#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace updater {

// The dotted text of the last IPv4 address of the name's address list; empty when it does not resolve.
std::string ResolveHost(const std::string& hostName);

// Address in network order: -1 for 0, 255.255.255.255, 127.0.0.1 and 169.254.0.0/16; 0 for the private
// ranges 10/8, 172.16/12 and 192.168/16; 1 for every other address.
int ClassifyAddress(uint32_t address);

// A dotted IPv4 text as an address in network order; 0 for anything else.
uint32_t DottedToAddress(const std::string& text);

// The IPv4 addresses of the local host name, each once, in the resolver's order.
std::vector<uint32_t> HostAddresses();

struct TInterfaceAddress {
    uint32_t address = 0; // network order
    uint32_t mask = 0;    // network order
};
// The IPv4 addresses and masks of the host's interfaces, in the system's order.
std::vector<TInterfaceAddress> InterfaceAddresses();

// 255.0.0.0, unless an interface has an address that is neither 0 nor 127.0.0.1: then the mask of the
// first such interface.
uint32_t NetMaskOf(const std::vector<TInterfaceAddress>& interfaces);
void GetNetMask(uint32_t& mask);

// The first of addresses goes into both outputs; isPrivate is false when ClassifyAddress gives 1 for it,
// else true. Without an address the outputs are left as they are and isPrivate is true.
void LocalAddressesOf(const std::vector<uint32_t>& addresses, uint32_t& publicAddress, uint32_t& localAddress,
                      bool& isPrivate);
// The same for the local host name's addresses.
void GetLocalAddresses(uint32_t& publicAddress, uint32_t& localAddress, bool& isPrivate);

} // namespace updater
