#pragma once

#include "ShareFileRecord.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace updater {

// The list of shared files and its file: a 4-byte signature, then one 557-byte record per file.
// Every operation takes the list's lock; a caller that walks the list or keeps a record holds Lock().
class TDBFileServer {
public:
    static constexpr uint8_t kSignature[4] = {0x43, 0x46, 0x00, 0x02};
    static constexpr int64_t kForeignSize = 524288001;

    // fileName is a file-system path; the file is loaded at once.
    explicit TDBFileServer(std::string fileName);
    ~TDBFileServer();
    TDBFileServer(const TDBFileServer&) = delete;
    TDBFileServer& operator=(const TDBFileServer&) = delete;

    // Appends when no record has the path (ASCII case ignored); with replace, overwrites the one that has.
    bool Add(const TShareFileRecord& record, bool replace);
    // Searches run from the last record to the first; -1 when absent.
    int FindByPath(const std::string& path);
    int FindByDigest(const TMD4Digest& digest);
    int FindByKey(uint64_t key);
    void DeleteByPath(const std::string& path);
    void DeleteAt(int index);
    void Clear();
    int Count();
    // Valid while the caller holds Lock() and the list keeps its length; nullptr outside the range.
    TShareFileRecord* Get(int index);
    // A change made through Get.
    void Changed();
    // Writes the file when something changed or force is set; false when it cannot be written.
    bool Save(bool force);

    std::recursive_mutex& Lock() { return m_lock; }
    const std::string& FileName() const { return m_fileName; }

private:
    void Load();
    void CutToSignature(int fd);

    std::string m_fileName;
    std::recursive_mutex m_lock;
    std::vector<TShareFileRecord> m_records;
    uint64_t m_nextKey = 1;
    int m_changes = 0;
};

} // namespace updater
