#pragma once

#include "CmdStream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace updater {

struct TServerEntry {
    uint16_t group = 0;
    uint32_t address = 0; // IPv4, network order
    uint16_t port = 0;
};

struct TServerGroup {
    uint16_t group = 0;
    uint32_t count = 0;
    std::array<TServerEntry, 21> servers{};
};

// The server address list, kept in "bootstap.dat": for each of 21 server groups up to 21 servers.
// Every operation takes the list's lock.
class TServerAddrManager {
public:
    static constexpr uint32_t kGroupCount = 21;
    static constexpr uint32_t kServersPerGroup = 21;
    static constexpr size_t kSlotSize = 176;
    static constexpr size_t kFileSize = 6 + kGroupCount * kSlotSize; // 3702
    // Host name (or dotted text) to an address in network order; 0 when it does not resolve.
    using THostResolver = std::function<uint32_t(const std::string&)>;

    // Loads the file when it exists, else starts an empty list of version 1 and saves it.
    explicit TServerAddrManager(std::string fileName, THostResolver resolver = {});

    bool FindServer(int32_t key, uint32_t group, uint16_t& port, uint32_t& address) const;
    uint32_t ServerCount(uint32_t group) const;
    uint16_t ListVersion() const;
    // Replaces the list with count entries read from stream (texts "group:host:port"), resolving the
    // host names without holding the lock. A list with a malformed entry is refused whole: the old list
    // stays, in memory and in the file.
    void Update(uint16_t version, uint16_t count, TCmdStream& stream);
    void Reset();
    bool SaveList() const;
    const std::string& FileName() const { return m_fileName; }

private:
    void Load();
    void ResetLocked();
    bool SaveLocked() const;
    std::vector<uint8_t> Serialize() const;

    std::string m_fileName;
    THostResolver m_resolver;
    mutable std::mutex m_lock;
    uint16_t m_version = 0;
    std::array<TServerGroup, kGroupCount> m_groups{};
};

} // namespace updater
