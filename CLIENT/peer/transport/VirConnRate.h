#pragma once

#include <cstdint>

// The receive rate that a virtual connection's heartbeat reports to its peer: the packet type (18 to 22)
// says the unit and the value byte the count. A rate of exactly 261120 or 2611200 bytes per second
// takes the lower row (value 255), which it fits exactly.

struct VirConnRateReport {
    unsigned char type = 18;
    unsigned char value = 0;
};

VirConnRateReport EncodeRateReport(std::uint64_t bytesPerSecond);
// Types 17 to 22; 17 and anything unknown read as 0.
std::uint32_t DecodeRateReport(int type, unsigned char value);
// Bytes over milliseconds as bytes per second; 0 when no time passed.
std::uint64_t RatePerSecond(std::uint64_t bytes, std::uint32_t elapsedMs);
