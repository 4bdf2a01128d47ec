#pragma once

#include <cstddef>

class IGroupLibrary;
struct ClusterPacketBlock;

// Group packets that come before the group library object exists wait in the application object's early
// queue, in arrival order. Without a queue (before start-up made it, after the replay or at shutdown)
// a packet is dropped.
void QueueEarlyGroupPacket(const ClusterPacketBlock& block);
// The early queue's bound: a server that floods before the login ends cannot exhaust the memory; later
// packets are dropped and logged.
inline constexpr std::size_t kEarlyGroupPacketLimit = 300;
// Hands every waiting packet, oldest first, to the library object, then deletes the queue.
void ReplayEarlyGroupPackets(IGroupLibrary& groups);
