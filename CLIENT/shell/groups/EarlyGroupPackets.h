#pragma once

#include <QByteArray>

#include <cstddef>
#include <list>

class IGroupLibrary;
struct ClusterPacketBlock;

// Group packets that come before the group library object exists wait in the early queue, in arrival order.
// Start-up opens the queue and shutdown closes it; without an open queue (before start-up, after the replay
// or at shutdown) a packet is dropped.
void OpenEarlyGroupPackets();
void CloseEarlyGroupPackets();
// The copies that wait, oldest first; null while the queue is closed.
const std::list<QByteArray>* EarlyGroupPackets();
void QueueEarlyGroupPacket(const ClusterPacketBlock& block);
// The early queue's bound: a server that floods before the login ends cannot exhaust the memory; later
// packets are dropped and logged.
inline constexpr std::size_t kEarlyGroupPacketLimit = 300;
// Hands every waiting packet, oldest first, to the library object, then closes the queue.
void ReplayEarlyGroupPackets(IGroupLibrary& groups);
