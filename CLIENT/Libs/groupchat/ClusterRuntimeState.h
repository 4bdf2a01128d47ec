#pragma once

#include "ClusterPacket.h"
#include "OwnedList.h"
#include "WinTypes.h"

#include <cstdint>

// Start-up state of the library and the colours its windows paint with.
struct ClusterRuntimeState {
    ClusterRuntimeState();

    // Copies of incoming packets (record and raw text) kept until the group data is loaded.
    OwnedList<ClusterPacketBlock> heldPackets;
    std::uint32_t ready = 0;
    COLORREF frameColour = 0;
    COLORREF bandColour = 0;
    COLORREF backgroundColour = 0;
    COLORREF boxColour = 0;
    // The receive type of a group without a stored one.
    std::uint32_t defaultReceiveType = 1;
};
