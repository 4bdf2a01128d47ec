/*
 * Holds the shared-file records in a vector and mirrors them in a file of fixed-size slots. The
 * constructor loads the file, changes only raise a counter, and Save writes the whole list back
 * when the counter is above zero; the destructor does so a last time. Each record gets a key while
 * the program runs, because indexes shift when records are deleted. The mutex is recursive, so
 * methods can call each other and be called by someone who already holds it.
 */
#include "DBFileServer.h"

#include "FileUtils.h"
#include "GbkText.h"
#include "UpdaterLog.h"

#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {
namespace {

// Without the unsigned cast, GBK bytes from 0x80 up could be negative and would be trimmed as
// blanks.
bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}

std::string TrimPath(const std::string& path)
{
    size_t begin = 0;
    size_t end = path.size();
    while (begin < end && IsBlankOrControl(path[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(path[end - 1]))
        --end;
    return path.substr(begin, end - begin);
}

// The dot must stand behind the last separator: "a/b.c" has an extension, "a.b/c" has none.
bool HasExtension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// A failure stays in ec instead of throwing; the open that follows then fails.
void MakeFolderOf(const std::string& fileName)
{
    std::error_code ec;
    const auto folder = std::filesystem::path(fileName).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
}

} // namespace

TDBFileServer::TDBFileServer(std::string fileName)
    : m_fileName(std::move(fileName))
{
    Load();
}

TDBFileServer::~TDBFileServer()
{
    Save(false);
}

// Leaves a valid empty list of 4 bytes, discarding whatever the file held.
void TDBFileServer::CutToSignature(int fd)
{
    if (::ftruncate(fd, 0) != 0 || !WriteExactly(fd, kSignature, sizeof kSignature, 0))
        qCWarning(lcUpdater, "cannot reset the shared-file list %s", m_fileName.c_str());
}

void TDBFileServer::Load()
{
    std::lock_guard guard(m_lock);
    MakeFolderOf(m_fileName);
    // There is no O_CREAT here: a missing file just means an empty list, and Save makes the file
    // later.
    UniqueFd file(::open(m_fileName.c_str(), O_RDWR | O_CLOEXEC));
    if (!file)
        return;
    struct stat info{};
    uint8_t head[4] = {};
    const bool whole = ::fstat(file.Get(), &info) == 0 && ReadExactly(file.Get(), head, 4, 0);
    // A file under 4 bytes, one of kForeignSize or more, or one with another signature is emptied
    // on disk at once, not just ignored.
    if (!whole || info.st_size >= kForeignSize || std::memcmp(head, kSignature, 4) != 0) {
        qCWarning(lcUpdater, "shared-file list %s is not ours; it starts empty", m_fileName.c_str());
        CutToSignature(file.Get());
        return;
    }
    const int64_t count = (info.st_size - 4) / static_cast<int64_t>(TShareFileRecord::kSize);
    // The division above has dropped the partial tail: 661 bytes are the signature, one record and
    // 100 bytes left over. Counting this as a change makes the next Save write the file without
    // them.
    if ((info.st_size - 4) % static_cast<int64_t>(TShareFileRecord::kSize) != 0) {
        qCWarning(lcUpdater, "shared-file list %s ends in a partial record", m_fileName.c_str());
        ++m_changes;
    }
    uint8_t slot[TShareFileRecord::kSize];
    for (int64_t i = 0; i < count; ++i) {
        if (!ReadExactly(file.Get(), slot, sizeof slot, 4 + i * static_cast<int64_t>(sizeof slot)))
            break;
        TShareFileRecord record = TShareFileRecord::Unpack(slot);
        // One damaged record must not cost the others: it is left out and the file rewritten without it.
        if (record.fileSize <= 0) {
            qCWarning(lcUpdater, "shared-file record %lld has no size; skipped", static_cast<long long>(i));
            ++m_changes;
            continue;
        }
        record.path = TrimPath(record.path);
        // Entries without a usable path are dropped here, and the raised counter has the file
        // rewritten without them.
        if (record.path.empty() || !HasExtension(record.path)) {
            ++m_changes;
            continue;
        }
        // Keys are given anew on each load, starting at 1, so they must not be kept from one run
        // to the next.
        record.key = m_nextKey++;
        m_records.push_back(std::move(record));
    }
}

bool TDBFileServer::Add(const TShareFileRecord& record, bool replace)
{
    std::lock_guard guard(m_lock);
    const int at = FindByPath(record.path);
    if (at < 0) {
        m_records.push_back(record);
        m_records.back().key = m_nextKey++;
        ++m_changes;
        return true;
    }
    if (!replace)
        return false;
    // The overwritten record keeps its old key, so a batch that remembers the key still finds it.
    const uint64_t key = m_records[at].key;
    m_records[at] = record;
    m_records[at].key = key;
    ++m_changes;
    return true;
}

int TDBFileServer::FindByPath(const std::string& path)
{
    std::lock_guard guard(m_lock);
    const std::string wanted = LowerAscii(path);
    for (int i = static_cast<int>(m_records.size()) - 1; i >= 0; --i) {
        if (LowerAscii(m_records[i].path) == wanted)
            return i;
    }
    return -1;
}

int TDBFileServer::FindByDigest(const TMD4Digest& digest)
{
    std::lock_guard guard(m_lock);
    for (int i = static_cast<int>(m_records.size()) - 1; i >= 0; --i) {
        if (DigestEqual(m_records[i].digest, digest))
            return i;
    }
    return -1;
}

int TDBFileServer::FindByKey(uint64_t key)
{
    std::lock_guard guard(m_lock);
    for (int i = static_cast<int>(m_records.size()) - 1; i >= 0; --i) {
        if (m_records[i].key == key)
            return i;
    }
    return -1;
}

void TDBFileServer::DeleteByPath(const std::string& path)
{
    std::lock_guard guard(m_lock);
    // An unknown path gives -1, which DeleteAt ignores.
    DeleteAt(FindByPath(path));
}

void TDBFileServer::DeleteAt(int index)
{
    std::lock_guard guard(m_lock);
    if (index < 0 || index >= static_cast<int>(m_records.size()))
        return;
    // Later records move down by one, so indexes and pointers taken before this no longer fit.
    // Loops that delete therefore run from the end.
    m_records.erase(m_records.begin() + index);
    ++m_changes;
}

void TDBFileServer::Clear()
{
    std::lock_guard guard(m_lock);
    m_records.clear();
    ++m_changes;
}

int TDBFileServer::Count()
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_records.size());
}

TShareFileRecord* TDBFileServer::Get(int index)
{
    std::lock_guard guard(m_lock);
    if (index < 0 || index >= static_cast<int>(m_records.size()))
        return nullptr;
    return &m_records[index];
}

void TDBFileServer::Changed()
{
    std::lock_guard guard(m_lock);
    ++m_changes;
}

bool TDBFileServer::Save(bool force)
{
    std::lock_guard guard(m_lock);
    if (m_changes < 1 && !force)
        return true;
    MakeFolderOf(m_fileName);
    UniqueFd file(::open(m_fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!file) {
        qCWarning(lcUpdater, "cannot write the shared-file list %s", m_fileName.c_str());
        return false;
    }
    // The whole image is built first, 4 + 2 * 557 = 1118 bytes for two records. Setting the file
    // to that length before writing leaves no old records behind a list that became shorter.
    std::vector<uint8_t> bytes(4 + TShareFileRecord::kSize * m_records.size());
    std::memcpy(bytes.data(), kSignature, 4);
    uint8_t slot[TShareFileRecord::kSize];
    for (size_t i = 0; i < m_records.size(); ++i) {
        m_records[i].Pack(slot);
        std::memcpy(bytes.data() + 4 + i * sizeof slot, slot, sizeof slot);
    }
    if (::ftruncate(file.Get(), static_cast<off_t>(bytes.size())) != 0
        || !WriteExactly(file.Get(), bytes.data(), bytes.size(), 0)) {
        qCWarning(lcUpdater, "cannot write the shared-file list %s", m_fileName.c_str());
        return false;
    }
    ::fsync(file.Get());
    // Reset only after the write went through, so after a failure the next Save tries again even
    // without force.
    m_changes = 0;
    return true;
}

} // namespace updater
