/*
 * Binds the libcurl functions used by the web sources at run time and shares them as one table.
 * The first call of CurlLibrary resolves the names and runs libcurl's global initialisation; later
 * calls return the same outcome, a failed load included.
 */
#include "CurlLibrary.h"

#include "ProgramModule.h"
#include "UpdaterLog.h"

namespace updater {
namespace {

bool Load(TCurlLibrary& library)
{
    const char* file = kCurlLibraryFile;
    CURLcode (*globalInit)(long) = nullptr;
    // The chain stops at the first export that does not resolve, and a partly filled table is
    // never handed out.
    const bool complete = ResolveProgramModuleExport(file, "curl_global_init", globalInit)
        && ResolveProgramModuleExport(file, "curl_easy_init", library.easyInit)
        && ResolveProgramModuleExport(file, "curl_easy_cleanup", library.easyCleanup)
        && ResolveProgramModuleExport(file, "curl_easy_reset", library.easyReset)
        && ResolveProgramModuleExport(file, "curl_easy_setopt", library.easySetopt)
        && ResolveProgramModuleExport(file, "curl_easy_getinfo", library.easyGetinfo)
        && ResolveProgramModuleExport(file, "curl_easy_perform", library.easyPerform)
        && ResolveProgramModuleExport(file, "curl_easy_strerror", library.easyStrerror);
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
    // A function-local static is initialised once even when several threads arrive together, so
    // curl_global_init does not run twice here.
    static const bool loaded = Load(library);
    return loaded ? &library : nullptr;
}

} // namespace updater
