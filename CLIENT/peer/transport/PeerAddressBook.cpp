/*
 * Keeps a short queue of IPv4 endpoints for each uid, ordered from oldest to newest announcement,
 * in one map behind one mutex. Text addresses are parsed first and then take the same path as
 * numeric ones, which does the checking, the ordering and the trimming. Lookups match address and
 * port exactly.
 */
#include "PeerAddressBook.h"

#include "MessageFields.h"
#include "ServerEvents.h"

#include <arpa/inet.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace {

constexpr std::size_t kAddressesPerPeer = 4;

using Endpoint = std::pair<std::uint32_t, int>;

std::mutex g_bookLock;
std::map<std::uint32_t, std::deque<Endpoint>> g_book;

bool AnnounceText(std::uint32_t uid, const char* address, const char* port)
{
    in_addr parsed{};
    const int number = ParseAtoi(port);
    if (inet_pton(AF_INET, address, &parsed) != 1 || number <= 0 || number > 0xFFFF)
        return false;
    return AnnouncePeerAddress(uid, parsed.s_addr, number);
}

} // namespace

bool AnnouncePeerAddress(std::uint32_t uid, std::uint32_t address, int port)
{
    // Refusing bad values here also keeps the [] below from creating an empty queue for them.
    if (uid == 0 || address == 0 || port <= 0 || port > 0xFFFF)
        return false;
    std::lock_guard<std::mutex> lock(g_bookLock);
    std::deque<Endpoint>& known = g_book[uid];
    const Endpoint endpoint{address, port};
    // Taking the endpoint out and appending it again makes a repeated announcement the newest.
    // With A B C D held, A again gives B C D A and returns false; a new E then pushes out B and
    // returns true.
    const auto held = std::remove(known.begin(), known.end(), endpoint);
    const bool fresh = held == known.end();
    known.erase(held, known.end());
    known.push_back(endpoint);
    if (known.size() > kAddressesPerPeer)
        known.pop_front();
    return fresh;
}

bool AnnouncePeerAddresses(const PeerAddressRecord& record)
{
    // Both calls run before the results are joined; a short-circuit would leave the outer address
    // unstored whenever the inner one was new.
    const bool inner = AnnounceText(record.src, record.inip, record.inport);
    const bool outer = AnnounceText(record.src, record.exip, record.exPort);
    return inner || outer;
}

bool IsAnnouncedPeerAddress(std::uint32_t uid, std::uint32_t address, int port)
{
    std::lock_guard<std::mutex> lock(g_bookLock);
    const auto it = g_book.find(uid);
    if (it == g_book.end())
        return false;
    return std::find(it->second.begin(), it->second.end(), Endpoint{address, port}) != it->second.end();
}

void ForgetPeerAddresses(std::uint32_t uid)
{
    std::lock_guard<std::mutex> lock(g_bookLock);
    g_book.erase(uid);
}

void ForgetAllPeerAddresses()
{
    std::lock_guard<std::mutex> lock(g_bookLock);
    g_book.clear();
}
