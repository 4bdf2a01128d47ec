/*
 * Mirrors a list of leftover file names between memory and a text file: the constructor reads it,
 * and later changes rewrite it whole under the mutex.
 */
#include "TempFileList.h"

#include "FileUtils.h"
#include "UpdaterLog.h"

#include <cerrno>
#include <fstream>

#include <unistd.h>

namespace updater {
namespace {

DropLog g_oddLine("odd line in the temporary-file list; dropped");

// A line break inside a name would make two names of it when the file is read back. The unsigned
// cast lets GBK bytes from 0x80 up pass.
bool Usable(const std::string& line)
{
    if (line.empty())
        return false;
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

} // namespace

TTempFileList::TTempFileList(std::string listFile)
    : m_listFile(std::move(listFile))
{
    for (std::string& line : ReadTextLines(m_listFile)) {
        if (Usable(line))
            m_names.push_back(std::move(line));
        else
            g_oddLine.Note();
    }
}

void TTempFileList::Add(const std::string& gbkName)
{
    if (!Usable(gbkName))
        return;
    std::lock_guard guard(m_lock);
    m_names.push_back(gbkName);
    SaveLocked();
}

size_t TTempFileList::Clear()
{
    std::lock_guard guard(m_lock);
    bool removed = false;
    // Walking backwards keeps the indexes still to visit valid after an erase.
    for (size_t i = m_names.size(); i-- > 0;) {
        const std::string path = DiskPathOf(m_names[i]);
        // Only a failed unlink keeps a name for the next call; a file that access cannot find
        // counts as gone.
        if (::access(path.c_str(), F_OK) == 0 && ::unlink(path.c_str()) != 0)
            continue;
        m_names.erase(m_names.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    if (removed)
        SaveLocked();
    return m_names.size();
}

std::vector<std::string> TTempFileList::Names() const
{
    std::lock_guard guard(m_lock);
    return m_names;
}

// The caller holds m_lock.
void TTempFileList::SaveLocked() const
{
    std::ofstream out(m_listFile, std::ios::binary | std::ios::trunc);
    for (const std::string& name : m_names)
        out << name << "\r\n";
    if (!out)
        qCWarning(lcUpdater, "cannot write the temporary-file list %s", m_listFile.c_str());
}

} // namespace updater
