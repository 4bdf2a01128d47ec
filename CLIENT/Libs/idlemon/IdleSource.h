#pragma once

#include <cstdint>

// Tells how long the whole desktop has had no keyboard or mouse input.
class CIdleSource {
public:
    virtual ~CIdleSource() = default;
    // Milliseconds since the last input anywhere on the desktop; false when the desktop cannot be watched.
    virtual bool IdleMs(std::uint32_t* ms) = 0;
};
