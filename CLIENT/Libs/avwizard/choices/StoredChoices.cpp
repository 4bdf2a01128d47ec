/*
 * Stores device and video choices as registry texts and turns stored values back into list
 * entries. Numbers pass through the text functions, so a failed write is logged in one place.
 */
#include "StoredChoices.h"

#include "Registry.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>

bool ChoicesKeyExists()
{
    return RegKeyExists(RegHive::LocalMachine, kImCallKey);
}

std::optional<std::string> ReadChoiceText(const char* name)
{
    return RegGetString(RegHive::LocalMachine, kImCallKey, name);
}

std::optional<int> ReadChoice(const char* name)
{
    const std::optional<std::string> text = ReadChoiceText(name);
    if (!text)
        return std::nullopt;
    // atoi stops at the first character that does not belong to the number: "640x" gives 640 and
    // "x" gives 0.
    return std::atoi(text->c_str());
}

bool WriteChoiceText(const char* name, std::string_view text)
{
    if (RegSetString(RegHive::LocalMachine, kImCallKey, name, text))
        return true;
    qWarning("cannot store the device choice %s in %s", name, RegistryHiveFile(RegHive::LocalMachine).c_str());
    return false;
}

bool WriteChoice(const char* name, int value)
{
    return WriteChoiceText(name, std::to_string(value));
}

// Width alone decides, as no two entries share one: 640 gives entry 4.
int SizeEntryOfWidth(int width)
{
    for (int entry = 0; entry < kVideoSizeCount; ++entry) {
        if (kVideoSizes[entry].width == width)
            return entry;
    }
    return -1;
}

VideoSize SizeOfEntry(int entry)
{
    if (entry < 0 || entry >= kVideoSizeCount)
        return kVideoSizes[0];
    return kVideoSizes[entry];
}

int ChooseStoredDevice(std::optional<int> index, const std::optional<std::string>& id,
                       const std::vector<std::string>& ids)
{
    const int count = static_cast<int>(ids.size());
    const bool indexInRange = index && *index >= 0 && *index < count;
    if (id && !id->empty()) {
        // The index is tried first so that, of two devices with the same id, the stored one is
        // kept. With ids a, b, c, index 1 and id c, the search below gives 2.
        if (indexInRange && ids[*index] == *id)
            return *index;
        const auto found = std::find(ids.begin(), ids.end(), *id);
        if (found != ids.end())
            return static_cast<int>(found - ids.begin());
    }
    // An empty list also gives 0, so the result is no proof that a device exists.
    return indexInRange ? *index : 0;
}
