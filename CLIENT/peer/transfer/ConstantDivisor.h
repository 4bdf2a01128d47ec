#pragma once

#include <cstdint>

// Quotient and remainder by a divisor fixed at run time, each by multiplications in place of a division
// (Lemire, Kaser and Kurz, "Faster remainder by direct computation"): exact for every 32-bit dividend. A
// division costs several times the multiplications, and the receiving side divides every datagram's
// number by a block's datagram count several times.
class ConstantDivisor {
public:
    // divisor: at least 1.
    explicit ConstantDivisor(std::uint32_t divisor)
        : m_divisor(divisor), m_inverse(divisor > 1 ? UINT64_MAX / divisor + 1 : 0)
    {
    }

    std::uint32_t Divisor() const { return m_divisor; }

    std::uint32_t Quotient(std::uint32_t n) const
    {
        // The inverse of 1 does not fit in 64 bits.
        if (m_divisor == 1)
            return n;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(m_inverse) * n) >> 64);
    }

    std::uint32_t Remainder(std::uint32_t n) const
    {
        if (m_divisor == 1)
            return 0;
        const std::uint64_t fraction = m_inverse * n;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(fraction) * m_divisor) >> 64);
    }

private:
    std::uint32_t m_divisor;
    std::uint64_t m_inverse;
};
