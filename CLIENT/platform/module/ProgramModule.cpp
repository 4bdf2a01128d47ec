/*
 * Loads companion libraries on demand and looks up their exports. One table under one mutex keeps
 * a handle per file name, so each file is tried once, whether that succeeds or fails, and later
 * calls go straight to the symbol lookup.
 */
#include "ProgramModule.h"

#include "AppFolder.h"

#include <QLoggingCategory>

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>

Q_LOGGING_CATEGORY(lcProgramModule, "vorlan.module")

namespace {

struct LoadedModule {
    void* handle = nullptr;
    std::set<std::string> reportedMissing;
};

std::mutex g_mutex;
std::map<std::string, LoadedModule> g_modules; // by file, under g_mutex; a file that failed stays null

void* Open(const std::string& file)
{
    const std::string beside = GetProgramFolder() + file;
    // With no file beside the program the bare name is passed on, which leaves the search to the
    // dynamic loader.
    const std::string path = ::access(beside.c_str(), F_OK) == 0 ? beside : file;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        qCWarning(lcProgramModule) << "cannot load the library" << path.c_str() << (why ? why : "");
    }
    return handle;
}

} // namespace

void* ProgramModuleExport(const std::string& file, const char* name)
{
    std::lock_guard lock(g_mutex);
    const auto [at, added] = g_modules.try_emplace(file);
    LoadedModule& module = at->second;
    if (added)
        module.handle = Open(file);
    if (!module.handle)
        return nullptr;
    void* entry = dlsym(module.handle, name);
    // insert() reports true only for a name not yet in the set, which limits the warning to one
    // per export.
    if (!entry && module.reportedMissing.insert(name).second)
        qCWarning(lcProgramModule) << "the library" << file.c_str() << "lacks" << name;
    return entry;
}
