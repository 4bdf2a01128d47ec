#pragma once

#include "CP2pTranFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace transfertest {

// A transfer datagram as a peer sends it: role, kind, 0, 0, packet number, low 16 bits of the serial, 0, 0,
// then dataLength bytes of data.
inline std::string WireDatagram(int role, int kind, std::uint32_t number, std::uint32_t serial,
                                std::size_t dataLength = 0)
{
    std::string bytes(P2P_HEADER_SIZE, '\0');
    bytes[0] = static_cast<char>(role);
    bytes[1] = static_cast<char>(kind);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    bytes[8] = static_cast<char>(serial & 0xFF);
    bytes[9] = static_cast<char>((serial >> 8) & 0xFF);
    return bytes + std::string(dataLength, 'x');
}

} // namespace transfertest
