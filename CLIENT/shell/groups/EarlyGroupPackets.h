#pragma once

class IGroupLibrary;
struct ClusterPacketBlock;

// Group packets that come before the group library object exists wait in the application object's early
// queue, in arrival order. Without a queue (before start-up made it, after the replay or at shutdown)
// a packet is dropped.
void QueueEarlyGroupPacket(const ClusterPacketBlock& block);
// Hands every waiting packet, oldest first, to the library object, then deletes the queue.
void ReplayEarlyGroupPackets(IGroupLibrary& groups);
