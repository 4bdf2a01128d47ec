/*
 * Keeps the connections reachable by id for the whole process, under one lock. Lookups hand out
 * shared pointers, so removing an entry does not end a call in progress on that connection.
 */
#include "VirConnMap.h"

#include "VirtualConn.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

std::mutex g_mapLock;
std::unordered_map<std::uint32_t, std::shared_ptr<CVorlanVirtualConn>> g_map;
std::atomic<std::uint32_t> g_lastId{0};

} // namespace

std::uint32_t NextConnId()
{
    std::uint32_t id = ++g_lastId;
    // After 4294967295 ids the counter wraps to 0, which callers read as failure, so that value is
    // skipped.
    while (id == 0)
        id = ++g_lastId;
    return id;
}

void VirConnMapAdd(std::uint32_t id, const std::shared_ptr<CVorlanVirtualConn>& conn)
{
    std::lock_guard<std::mutex> lock(g_mapLock);
    g_map[id] = conn;
}

void VirConnMapRemove(std::uint32_t id)
{
    // Declared before the lock: a connection that goes with its entry is freed outside it.
    std::shared_ptr<CVorlanVirtualConn> released;
    std::lock_guard<std::mutex> lock(g_mapLock);
    if (auto it = g_map.find(id); it != g_map.end()) {
        released = std::move(it->second);
        g_map.erase(it);
    }
}

std::shared_ptr<CVorlanVirtualConn> VirConnFind(std::uint32_t id)
{
    std::lock_guard<std::mutex> lock(g_mapLock);
    const auto it = g_map.find(id);
    return it == g_map.end() ? nullptr : it->second;
}

void VirConnMapRemoveManager(const CPeerUdpManager& manager)
{
    // Outlives the lock below, so connections freed here run their destructors with the map
    // unlocked.
    std::vector<std::shared_ptr<CVorlanVirtualConn>> released;
    std::lock_guard<std::mutex> lock(g_mapLock);
    for (auto it = g_map.begin(); it != g_map.end();) {
        if (it->second->Owner() == &manager) {
            released.push_back(std::move(it->second));
            it = g_map.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t VirConnMapSize()
{
    std::lock_guard<std::mutex> lock(g_mapLock);
    return g_map.size();
}
