/*
 * Keeps the server addresses of each group in memory and in a binary file of fixed size. The
 * constructor loads the file; when it is missing or has a wrong size, an empty list of version 1
 * is set and saved. Update reads a new list from a command stream, resolves its hosts, swaps it in
 * and saves it, and FindServer picks from it by key. m_lock guards version and groups; Load,
 * SaveLocked and ResetLocked expect it to be held and must not take it again, as it is not
 * recursive.
 */
#include "ServerAddrManager.h"

#include "NetUtils.h"
#include "UpdaterLog.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace updater {

namespace {

// The file's numbers are stored low byte first, and these four helpers keep that true on any host.
uint16_t GetU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t GetU32(const uint8_t* p)
{
    // The top byte is cast first, because a value of 128 or more shifted by 24 would not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsBlank(char c)
{
    // Without the cast, bytes from 0x80 up, as in UTF-8 text, would be negative where char is
    // signed and count as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

// Parts separated by ':' or blanks; a double-quoted part may hold either ("" is a quote inside it).
std::vector<std::string> SplitEntry(const std::string& text)
{
    // The text 1:"a:b":80 gives the parts 1, a:b and 80. Two colons in a row give an empty part
    // between them, so later parts keep their positions.
    std::vector<std::string> parts;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    while (i < n) {
        std::string part;
        // A quote opens a quoted part only as its first character; further on it is ordinary text.
        if (text[i] == '"') {
            for (++i; i < n; ++i) {
                if (text[i] == '"') {
                    // A doubled quote stands for one and does not end the part: "a""b" gives a"b.
                    if (i + 1 < n && text[i + 1] == '"') {
                        part += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += text[i];
            }
        }
        // Takes an unquoted part, and also text that follows a closing quote directly: "a"b gives
        // ab.
        while (i < n && text[i] != ':' && !IsBlank(text[i]))
            part += text[i++];
        parts.push_back(part);
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i < n && text[i] == ':') {
            ++i;
            while (i < n && IsBlank(text[i]))
                ++i;
            // A colon at the very end still announces a part, so 1:host: has three parts, the last
            // one empty.
            if (i == n)
                parts.emplace_back();
        }
    }
    return parts;
}

// Leading decimal digits (optionally signed) as a number; 0 when the text is not a number.
long ToNumber(const std::string& text)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used up, so 80x gives 0 and not 80.
    if (text.empty() || *end != '\0')
        return 0;
    return v;
}

uint32_t DefaultResolve(const std::string& host)
{
    // A dotted address needs no name lookup. A name that does not resolve ends as 0, because the
    // empty text from ResolveHost is no address.
    const uint32_t dotted = DottedToAddress(host);
    if (dotted)
        return dotted;
    return DottedToAddress(ResolveHost(host));
}

} // namespace

// An empty resolver is replaced by DefaultResolve, so m_resolver can be called without a test.
TServerAddrManager::TServerAddrManager(std::string fileName, THostResolver resolver)
    : m_fileName(std::move(fileName)), m_resolver(resolver ? std::move(resolver) : THostResolver(DefaultResolve))
{
    std::lock_guard<std::mutex> guard(m_lock);
    Load();
}

void TServerAddrManager::Load()
{
    std::ifstream in(m_fileName, std::ios::binary);
    if (!in) {
        ResetLocked();
        return;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file leaves the members at their initial values and is not rewritten, unlike a
    // missing one.
    if (bytes.empty())
        return;
    // The file starts with its own size, and both sizes must fit. The real size is tested first,
    // so the four bytes are there when GetU32 reads them.
    if (bytes.size() != kFileSize || GetU32(bytes.data()) != kFileSize) {
        qCWarning(lcUpdater) << "server list file has a wrong size, starting an empty list";
        ResetLocked();
        return;
    }
    m_version = GetU16(bytes.data() + 4);
    for (uint32_t g = 0; g < kGroupCount; ++g) {
        // Groups start after 4 bytes of size and 2 of version. Each slot has the group number at
        // 0, the count at 4 and the servers from 8 on, 8 bytes each. Serialize writes the same
        // layout, so the two must change together.
        const uint8_t* slot = bytes.data() + 6 + g * kSlotSize;
        TServerGroup& group = m_groups[g];
        group.group = GetU16(slot);
        // The count is taken as stored; FindServer limits it before using it as a range.
        group.count = GetU32(slot + 4);
        for (uint32_t s = 0; s < kServersPerGroup; ++s) {
            const uint8_t* e = slot + 8 + s * 8;
            group.servers[s] = { GetU16(e), GetU32(e + 2), GetU16(e + 6) };
        }
    }
}

std::vector<uint8_t> TServerAddrManager::Serialize() const
{
    // Zero-filled, so the two bytes between a slot's group and count are written as 0.
    std::vector<uint8_t> bytes(kFileSize, 0);
    PutU16(bytes.data() + 4, m_version);
    for (uint32_t g = 0; g < kGroupCount; ++g) {
        uint8_t* slot = bytes.data() + 6 + g * kSlotSize;
        const TServerGroup& group = m_groups[g];
        PutU16(slot, group.group);
        PutU32(slot + 4, group.count);
        for (uint32_t s = 0; s < kServersPerGroup; ++s) {
            uint8_t* e = slot + 8 + s * 8;
            PutU16(e, group.servers[s].group);
            PutU32(e + 2, group.servers[s].address);
            PutU16(e + 6, group.servers[s].port);
        }
    }
    PutU32(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

bool TServerAddrManager::SaveLocked() const
{
    const std::vector<uint8_t> bytes = Serialize();
    // The list is written beside the old file and then renamed over it, so a failed write leaves
    // the old file whole.
    const std::string temp = m_fileName + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A stream that failed to open or write stays failed, so this one test covers all three
        // steps. The enclosing block closes the file before the rename.
        if (!out.flush()) {
            qCWarning(lcUpdater) << "cannot write the server list file";
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), m_fileName.c_str()) != 0) {
        qCWarning(lcUpdater) << "cannot replace the server list file";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool TServerAddrManager::SaveList() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return SaveLocked();
}

void TServerAddrManager::ResetLocked()
{
    m_version = 1;
    m_groups = {};
    // The list in memory is reset even when saving fails; SaveLocked logs that.
    SaveLocked();
}

void TServerAddrManager::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ResetLocked();
}

bool TServerAddrManager::FindServer(int32_t key, uint32_t group, uint16_t& port, uint32_t& address) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (group >= kGroupCount)
        return false;
    const TServerGroup& slot = m_groups[group];
    // Keeps the index inside the array whatever count the file held, and a count of 0 away from
    // the modulo.
    const uint32_t count = std::min<uint32_t>(slot.count, kServersPerGroup);
    if (count == 0)
        return false;
    // The same key gives the same server as long as the count stays: key 7 with 3 servers picks
    // index 1. Negative keys count as 0.
    const uint32_t index = static_cast<uint32_t>(key < 0 ? 0 : key) % count;
    const TServerEntry& entry = slot.servers[index];
    // An entry read from the file may carry another group's number and is then not used. On every
    // false return port and address stay untouched.
    if (entry.group != group)
        return false;
    port = entry.port;
    address = entry.address;
    return true;
}

uint32_t TServerAddrManager::ServerCount(uint32_t group) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return group < kGroupCount ? m_groups[group].count : 0;
}

uint16_t TServerAddrManager::ListVersion() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_version;
}

void TServerAddrManager::Update(uint16_t version, uint16_t count, TCmdStream& stream)
{
    // An announced count of 0 changes nothing, not even the version.
    if (count == 0)
        return;
    // The new list is built and its names resolved apart; only a list that is whole replaces the old one.
    std::array<TServerGroup, kGroupCount> groups{};
    for (uint16_t i = 0; i < count; ++i) {
        const std::vector<std::string> parts = SplitEntry(stream.ReadText());
        if (parts.size() < 3) {
            qCWarning(lcUpdater) << "server list refused: entry" << i << "is malformed; the old list stays";
            return;
        }
        // Kept as a long until the range test, since 65536 cut to 16 bits would pass as group 0.
        const long group = ToNumber(parts[0]);
        if (group < 0 || group >= static_cast<long>(kGroupCount)) {
            qCWarning(lcUpdater) << "server list refused: entry" << i << "names group" << group
                                 << "; the old list stays";
            return;
        }
        TServerGroup& slot = groups[static_cast<size_t>(group)];
        slot.group = static_cast<uint16_t>(group);
        // Entries beyond a group's capacity are skipped without refusing the list, and before the
        // resolver is called for them.
        if (slot.count >= kServersPerGroup)
            continue;
        slot.servers[slot.count++] = { static_cast<uint16_t>(group), m_resolver(parts[1]),
                                       static_cast<uint16_t>(ToNumber(parts[2])) };
    }
    // The lock is taken only after the lookups, so FindServer does not wait while names are being
    // resolved.
    std::lock_guard<std::mutex> guard(m_lock);
    m_groups = groups;
    m_version = version;
    SaveLocked();
}

} // namespace updater
