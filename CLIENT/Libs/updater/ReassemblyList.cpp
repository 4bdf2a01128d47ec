/*
 * Puts messages back together from their fragments. AddFragment checks a fragment on its own
 * first, then under the lock drops expired entries, finds or creates the message's entry, copies
 * the data to its place and hands the message over once the mask is full. DropExpired, Find and
 * Create rely on that lock being held. m_bytes is the room reserved by the entries and must change
 * whenever one comes or goes.
 */
#include "ReassemblyList.h"

#include "UpdaterLog.h"

#include <cstring>

namespace updater {
namespace {

DropLog g_refusedFragments("updater: refused an inconsistent or excess fragment");

} // namespace

TReassemblyList::TReassemblyList(TickSource ticks, size_t maxEntries, size_t maxBytes)
    : m_ticks(std::move(ticks))
    , m_maxEntries(maxEntries)
    , m_maxBytes(maxBytes)
{
}

// Runs only from AddFragment, so without traffic expired entries stay and are still counted as
// pending.
void TReassemblyList::DropExpired(uint32_t now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!TickReached(now, it->deadline)) {
            ++it;
            continue;
        }
        m_bytes -= it->data.size();
        it = m_entries.erase(it);
    }
}

// All four values must match, which keeps equal message numbers from different senders apart. The
// fragment count is compared later, in AddFragment.
TReassemblyList::Entry* TReassemblyList::Find(uint32_t address, uint16_t port, const DatagramHeader& header)
{
    for (Entry& e : m_entries) {
        if (e.userId == header.userId && e.messageNumber == header.messageNumber && e.address == address
            && e.port == port)
            return &e;
    }
    return nullptr;
}

TReassemblyList::Entry* TReassemblyList::Create(uint32_t address, uint16_t port, const DatagramHeader& header,
                                                uint32_t now)
{
    // Room for full fragments is reserved at once, so a message that was let in cannot exceed the
    // cap later. Three fragments reserve 3 * 1284 = 3852 bytes.
    const size_t room = header.fragmentCount * kMaxFragmentData;
    if (m_entries.size() >= m_maxEntries || m_bytes + room > m_maxBytes)
        return nullptr;
    Entry& e = m_entries.emplace_back();
    e.address = address;
    e.port = port;
    e.userId = header.userId;
    e.messageNumber = header.messageNumber;
    // Set once: later fragments do not extend the time.
    e.deadline = now + kLifetimeMs;
    e.fragmentCount = header.fragmentCount;
    // Bits without a fragment start as set, so a complete mask is all ones for any count. Three
    // fragments start at 0xFFFFFFF8 and fill bits 0 to 2. The branch avoids the undefined shift by
    // 32.
    e.receivedMask = header.fragmentCount >= 32 ? 0 : ~((1u << header.fragmentCount) - 1);
    e.data.resize(room);
    m_bytes += room;
    return &e;
}

TReassemblyList::Result TReassemblyList::AddFragment(uint32_t senderAddress, uint16_t senderPort,
                                                     const DatagramHeader& header, const uint8_t* data, size_t size,
                                                     std::vector<uint8_t>& message)
{
    const auto refuse = [] {
        g_refusedFragments.Note();
        return Result::Refused;
    };
    const uint8_t count = header.fragmentCount;
    const uint8_t index = header.fragmentIndex;
    if (count < 2 || count > kMaxFragments || index >= count || size == 0 || size > kMaxFragmentData)
        return refuse();
    const bool last = index == count - 1;
    // Full fragments before the last let index * kMaxFragmentData serve as the offset, in whatever
    // order they arrive.
    if (!last && size != kMaxFragmentData)
        return refuse();
    if (last && (count - 1) * kMaxFragmentData + size > kMaxMessageSize)
        return refuse();

    std::lock_guard guard(m_lock);
    const uint32_t now = m_ticks();
    DropExpired(now);
    Entry* e = Find(senderAddress, senderPort, header);
    if (!e)
        e = Create(senderAddress, senderPort, header, now);
    // No entry means a cap was hit. A differing count refuses this fragment only; the entry stays.
    if (!e || e->fragmentCount != count)
        return refuse();
    const uint32_t bit = 1u << index;
    // A repeated fragment leaves the first copy in place and must not be added to totalSize twice.
    if (e->receivedMask & bit)
        return Result::Incomplete;
    std::memcpy(e->data.data() + index * kMaxFragmentData, data, size);
    e->receivedMask |= bit;
    ++e->fragmentsReceived;
    e->totalSize += static_cast<uint32_t>(size);
    if (e->receivedMask != 0xFFFFFFFFu)
        return Result::Incomplete;

    // Cuts off the unused room: three fragments with 100 bytes in the last give 2668 of the 3852
    // reserved.
    message.assign(e->data.begin(), e->data.begin() + e->totalSize);
    // Find gives a pointer, but erase needs the iterator, so the entry is looked up by its
    // address.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (&*it == e) {
            m_bytes -= it->data.size();
            m_entries.erase(it);
            break;
        }
    }
    return Result::Complete;
}

size_t TReassemblyList::PendingCount() const
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

size_t TReassemblyList::PendingBytes() const
{
    std::lock_guard guard(m_lock);
    return m_bytes;
}

void TReassemblyList::Clear()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
    m_bytes = 0;
}

} // namespace updater
