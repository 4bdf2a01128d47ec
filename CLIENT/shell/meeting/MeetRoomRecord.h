#pragma once

#include <cstdint>

// One conference room the server offers (a "qry" answer); texts GBK.
struct MeetRoomRecord {
    std::uint32_t roomId = 0;
    char title[65] = {};
    char note[301] = {};
    char created[21] = {};
    char mcuAddress[21] = {};
    std::uint32_t mcuPort = 0;
    std::uint32_t virtualPort = 0;
    std::uint32_t capacity = 0;
    std::uint32_t present = 0;
};
