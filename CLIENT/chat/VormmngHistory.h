#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The name a sender is shown under (GBK); empty shows the uid.
using HistoryNameOf = std::function<std::string(std::uint32_t uid)>;

// The store's own history window: the chat records of the user with one peer, or with every peer for peer 0,
// newest first. Opening it again for the same peer raises and refreshes the open one. False when the user's
// record store cannot be opened. Emoticons show as their pictures.
bool VormmngShowHistory(std::uint32_t uid, std::uint32_t peer, const HistoryNameOf& nameOf = {});

// The same window over the stored messages of one group, newest first; an unreadable record is skipped.
// False when the user's group message store cannot be opened.
bool VormmngShowGroupHistory(std::uint32_t uid, std::uint32_t groupIdA, std::uint32_t groupIdB,
                             const HistoryNameOf& nameOf = {});
