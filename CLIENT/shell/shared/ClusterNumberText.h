#pragma once

#include <QString>

#include <cstdint>

// "705" for group 7/5: majorid, then minorid with at least two digits.
QString ClusterNumberText(std::uint32_t majorid, std::uint32_t minorid);
