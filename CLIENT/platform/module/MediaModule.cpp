/*
 * Forwards export lookups to the program module loader under a file name that can be changed at
 * run time; the mutex guards that name.
 */
#include "MediaModule.h"

#include "ProgramModule.h"

#include <mutex>

namespace {

std::mutex g_mutex;

std::string& FileInUse()
{
    static std::string file = kMediaModuleFile;
    return file;
}

std::string CurrentFile()
{
    // Returns a copy, so the lock is released before any library is loaded.
    std::lock_guard lock(g_mutex);
    return FileInUse();
}

} // namespace

void* MediaModuleExport(const char* name)
{
    return ProgramModuleExport(CurrentFile(), name);
}

void SetMediaModuleFile(const std::string& file)
{
    std::lock_guard lock(g_mutex);
    FileInUse() = file;
}
