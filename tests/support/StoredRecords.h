#pragma once

// Header only: the tests that include it link the store library, the shared test support does not.

#include "Vormmng.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vortest {

// The texts of one message folder of a user's store, oldest first; empty when the store does not open.
inline std::vector<std::string> StoredRecordTexts(std::uint32_t own, std::uint32_t folder)
{
    std::vector<std::string> records;
    if (!VormmngOpenRecords(own))
        return records;
    std::vector<char> text(16384);
    std::uint32_t number = 0;
    for (bool more = VormmngFirstRecord(own, folder, text.data(), text.size(), &number); more;
         more = VormmngNextRecord(own, folder, text.data(), text.size(), &number))
        records.emplace_back(text.data());
    VormmngCloseRecords(own, 0);
    return records;
}

} // namespace vortest
