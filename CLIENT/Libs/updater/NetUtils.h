#pragma once

#include <cstdint>
#include <string>

namespace updater {

// The dotted text of the last IPv4 address of the name's address list; empty when it does not resolve.
std::string ResolveHost(const std::string& hostName);

// Address in network order: -1 for 0, 255.255.255.255, 127.0.0.1 and 169.254.0.0/16; 0 for the private
// ranges 10/8, 172.16/12 and 192.168/16; 1 for every other address.
int ClassifyAddress(uint32_t address);

// A dotted IPv4 text as an address in network order; 0 for anything else.
uint32_t DottedToAddress(const std::string& text);

} // namespace updater
