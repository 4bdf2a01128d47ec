#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace updater {

// Temporary files of downloads that could not be deleted when their task ended; kept in a list file (one
// GBK name a line) and tried again on every pass until they are gone.
class TTempFileList {
public:
    // listFile is a file-system path; the list is loaded when it exists.
    explicit TTempFileList(std::string listFile);

    void Add(const std::string& gbkName);
    // Deletes what it can, from the last name to the first; returns how many names are left.
    size_t Clear();
    std::vector<std::string> Names() const;

private:
    void SaveLocked() const;

    std::string m_listFile;
    mutable std::mutex m_lock;
    std::vector<std::string> m_names;
};

} // namespace updater
