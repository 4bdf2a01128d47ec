/*
 * Tells tab channels from other kinds by an exact, case-sensitive match.
 */
#include "ChannelEntry.h"

#include <cstring>

bool ChannelEntry::IsChannel() const
{
    return std::strcmp(kind, "channel") == 0;
}
