#pragma once

// What the download tests share: seeded file contents and the request lines a scripted server printed.

#include "TestSupport.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace updatertest {

// size bytes of a seeded pseudo-random sequence: the same seed gives the same file.
inline void WriteBytes(const std::string& path, std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The lines a fixture printed that start with prefix, read until quietMs pass without one.
inline std::vector<std::string> LinesStartingWith(vortest::Fixture& fixture, const std::string& prefix,
                                                  int quietMs = 300)
{
    std::vector<std::string> lines;
    for (;;) {
        const QByteArray line = fixture.readLine(quietMs).trimmed();
        if (line.isEmpty())
            return lines;
        if (line.startsWith(prefix.c_str()))
            lines.push_back(line.toStdString());
    }
}

} // namespace updatertest
