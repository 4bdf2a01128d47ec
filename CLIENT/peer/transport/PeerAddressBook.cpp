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

void AnnounceText(std::uint32_t uid, const char* address, const char* port)
{
    in_addr parsed{};
    const int number = ParseAtoi(port);
    if (inet_pton(AF_INET, address, &parsed) != 1 || number <= 0 || number > 0xFFFF)
        return;
    AnnouncePeerAddress(uid, parsed.s_addr, number);
}

} // namespace

void AnnouncePeerAddress(std::uint32_t uid, std::uint32_t address, int port)
{
    if (uid == 0 || address == 0 || port <= 0 || port > 0xFFFF)
        return;
    std::lock_guard<std::mutex> lock(g_bookLock);
    std::deque<Endpoint>& known = g_book[uid];
    const Endpoint endpoint{address, port};
    known.erase(std::remove(known.begin(), known.end(), endpoint), known.end());
    known.push_back(endpoint);
    if (known.size() > kAddressesPerPeer)
        known.pop_front();
}

void AnnouncePeerAddresses(const PeerAddressRecord& record)
{
    AnnounceText(record.src, record.inip, record.inport);
    AnnounceText(record.src, record.exip, record.exPort);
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
