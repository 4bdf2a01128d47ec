#pragma once

struct ClusterPacketBlock;

// Fills a cleared block from a received "CLT" message: the record's fields and the whole text behind it.
// False (logged) for a message without "cmd" or with a text field longer than its record holds.
bool ReadClusterPacket(const char* msg, ClusterPacketBlock& block);
