#include "CurlLibrary.h"

#include "UpdaterLog.h"

#include <dlfcn.h>

namespace updater {
namespace {

template <typename Function> bool Resolve(void* handle, const char* name, Function& slot)
{
    slot = reinterpret_cast<Function>(dlsym(handle, name));
    if (!slot)
        qCWarning(lcUpdater, "%s lacks %s", kCurlLibraryFile, name);
    return slot != nullptr;
}

bool Load(TCurlLibrary& library)
{
    // Kept loaded for good: its global state stays initialised for every later session.
    void* handle = dlopen(kCurlLibraryFile, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        qCWarning(lcUpdater, "cannot load %s: %s", kCurlLibraryFile, why ? why : "not found");
        return false;
    }
    CURLcode (*globalInit)(long) = nullptr;
    const bool complete = Resolve(handle, "curl_global_init", globalInit)
        && Resolve(handle, "curl_easy_init", library.easyInit)
        && Resolve(handle, "curl_easy_cleanup", library.easyCleanup)
        && Resolve(handle, "curl_easy_reset", library.easyReset)
        && Resolve(handle, "curl_easy_setopt", library.easySetopt)
        && Resolve(handle, "curl_easy_getinfo", library.easyGetinfo)
        && Resolve(handle, "curl_easy_perform", library.easyPerform)
        && Resolve(handle, "curl_easy_strerror", library.easyStrerror);
    if (!complete)
        return false;
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        qCWarning(lcUpdater, "%s did not initialise", kCurlLibraryFile);
        return false;
    }
    return true;
}

} // namespace

const TCurlLibrary* CurlLibrary()
{
    static TCurlLibrary library{};
    static const bool loaded = Load(library);
    return loaded ? &library : nullptr;
}

} // namespace updater
