/*
 * Writes and removes the registry entries that lead from a class id to the library implementing
 * it. Registration asks the dynamic loader which module contains a given address and stores that
 * module's path under the class key.
 */
#include "ComRegistration.h"

#include "Registry.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

std::string ComClassKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

std::string ComModulePath(const void* address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // The loader's name for a module may be relative or a link; the registry gets the absolute,
    // resolved path, which holds in any working directory.
    if (!realpath(info.dli_fname, resolved))
        return {};
    return resolved;
}

HRESULT ComRegisterInprocServer(REFCLSID clsid, const std::string& progId, const std::string& threadingModel,
                                const void* anyAddressInModule)
{
    const std::string path = ComModulePath(anyAddressInModule);
    if (path.empty())
        return SELFREG_E_CLASS;
    const std::string key = ComClassKey(clsid);
    bool ok = RegSetString(RegHive::ClassesRoot, key + "\\InprocServer32", "", path) &&
        RegSetString(RegHive::ClassesRoot, key + "\\InprocServer32", "ThreadingModel", threadingModel);
    if (ok && !progId.empty()) {
        // Linked both ways, so that the class id leads to the ProgID and back.
        ok = RegSetString(RegHive::ClassesRoot, key + "\\ProgID", "", progId) &&
            RegSetString(RegHive::ClassesRoot, progId + "\\CLSID", "", GuidToString(clsid));
    }
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT ComUnregisterInprocServer(REFCLSID clsid, const std::string& progId)
{
    RegDeleteTree(RegHive::ClassesRoot, ComClassKey(clsid));
    if (!progId.empty())
        RegDeleteTree(RegHive::ClassesRoot, progId);
    return S_OK;
}
