#pragma once

#include <cstdint>
#include <string>
#include <vector>

// IPv4 addresses are numbers in host order here.

// True when text is an IPv4 address in four dotted decimal parts.
bool ParseIpv4(const char* text, std::uint32_t& address);

// The IPv4 addresses a host name resolves to, in the resolver's order (a dotted text gives itself); blocking.
std::vector<std::uint32_t> ResolveIpv4(const char* name);

std::string FormatIpv4(std::uint32_t address);

// This machine's host name; empty when it cannot be read.
std::string LocalHostName();
