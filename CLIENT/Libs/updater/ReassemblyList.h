#pragma once

#include "Datagram.h"
#include "TickCount.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace updater {

// Collects the fragments of messages that travel in 2 to 8 datagrams. Only consistent fragments
// are taken: every fragment of a message comes from the same address and port, names the same
// count, and all but the last carry a full 1284 bytes. The number of messages under way and the
// memory they hold are capped; a fragment that would exceed either is refused.
class TReassemblyList {
public:
    static constexpr uint32_t kLifetimeMs = 30000;
    static constexpr size_t kDefaultMaxEntries = 64;
    static constexpr size_t kDefaultMaxBytes = 512 * 1024;

    enum class Result { Incomplete, Complete, Refused };

    explicit TReassemblyList(TickSource ticks = GetTickCount, size_t maxEntries = kDefaultMaxEntries,
                             size_t maxBytes = kDefaultMaxBytes);

    // Adds one fragment. On Complete, message holds the whole message in fragment order.
    Result AddFragment(uint32_t senderAddress, uint16_t senderPort, const DatagramHeader& header,
                       const uint8_t* data, size_t size, std::vector<uint8_t>& message);

    size_t PendingCount() const;
    size_t PendingBytes() const;
    void Clear();

private:
    struct Entry {
        uint32_t address = 0;
        uint16_t port = 0;
        uint32_t userId = 0;
        uint32_t messageNumber = 0;
        uint32_t deadline = 0;
        uint32_t receivedMask = 0;
        uint8_t fragmentCount = 0;
        uint8_t fragmentsReceived = 0;
        uint32_t totalSize = 0;
        std::vector<uint8_t> data;
    };

    void DropExpired(uint32_t now);
    Entry* Find(uint32_t address, uint16_t port, const DatagramHeader& header);
    Entry* Create(uint32_t address, uint16_t port, const DatagramHeader& header, uint32_t now);

    TickSource m_ticks;
    size_t m_maxEntries;
    size_t m_maxBytes;
    mutable std::mutex m_lock;
    std::list<Entry> m_entries;
    size_t m_bytes = 0;
};

} // namespace updater
