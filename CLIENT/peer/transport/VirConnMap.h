#pragma once

#include <cstdint>
#include <memory>

class CPeerUdpManager;
class CVorlanVirtualConn;

// The process-wide map from connection id to connection. Ids come from one counter that grows before
// each use (0 is never an id). Any thread may look an id up; the map keeps the connection alive while a
// caller uses what it found.

std::uint32_t NextConnId();
void VirConnMapAdd(std::uint32_t id, const std::shared_ptr<CVorlanVirtualConn>& conn);
void VirConnMapRemove(std::uint32_t id);
std::shared_ptr<CVorlanVirtualConn> VirConnFind(std::uint32_t id);
// Forgets every connection of the manager (the manager stops).
void VirConnMapRemoveManager(const CPeerUdpManager& manager);
std::size_t VirConnMapSize();
