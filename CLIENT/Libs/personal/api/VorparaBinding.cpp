/*
 * Binds the personal settings library at run time and keeps one binding for the whole process. The
 * first ParaLibrary() call picks the path, loads the file and fills every export pointer, or
 * leaves them all null; later calls reuse that outcome. LoadedParaLibrary() and
 * CloseParaLibraryWindows() look at the same binding without causing a load.
 */
#include "VorparaBinding.h"

#include "AppFolder.h"

#include <QDebug>

#include <dlfcn.h>

namespace {

struct ProcessBinding {
    std::string path;
    CVorparaLibrary library;
    bool tried = false;
};

ProcessBinding& Binding()
{
    static ProcessBinding binding;
    return binding;
}

} // namespace

CVorparaLibrary::~CVorparaLibrary()
{
    Release();
}

void** CVorparaLibrary::Slot(int ordinal)
{
    // The order must match kVorparaExportNames, since Load pairs the two by ordinal: 4 gives
    // entries[3], pfnPickFace, and the name "PickFace". Ordinals run from 1 to kVorparaExportCount
    // and are not checked here.
    void** const entries[kVorparaExportCount] = {
        reinterpret_cast<void**>(&pfnParaStubOrd1),         reinterpret_cast<void**>(&pfnCloseAllParaWindows),
        reinterpret_cast<void**>(&pfnAddCustomFace),        reinterpret_cast<void**>(&pfnPickFace),
        reinterpret_cast<void**>(&pfnParaStubOrd5),         reinterpret_cast<void**>(&pfnNotifyRemarkResult),
        reinterpret_cast<void**>(&pfnPassToUserInfoViewer), reinterpret_cast<void**>(&pfnDestroySettingsWindow),
        reinterpret_cast<void**>(&pfnParaStubOrd9),         reinterpret_cast<void**>(&pfnShowPersonalSettings),
        reinterpret_cast<void**>(&pfnShowUserInfoViewer),
    };
    return entries[ordinal - 1];
}

bool CVorparaLibrary::Load(const std::string& path)
{
    Release();
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // and not some later call. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded
    // afterwards.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        qWarning("cannot load the personal settings library %s: %s", path.c_str(), why ? why : "unknown");
        return false;
    }
    for (int ordinal = 1; ordinal <= kVorparaExportCount; ++ordinal) {
        void* entry = dlsym(m_handle, kVorparaExportNames[ordinal - 1]);
        if (!entry) {
            qWarning("the personal settings library lacks %s", kVorparaExportNames[ordinal - 1]);
            // Nothing of it has run yet, so it can go again.
            dlclose(m_handle);
            // Clears the pointers bound in earlier rounds, which would now lead into an unloaded
            // library, and the handle that IsLoaded() tests.
            Release();
            return false;
        }
        *Slot(ordinal) = entry;
    }
    return true;
}

void CVorparaLibrary::Release()
{
    for (int ordinal = 1; ordinal <= kVorparaExportCount; ++ordinal)
        *Slot(ordinal) = nullptr;
    // Qt keeps pointers into a library that made widgets and meta types: unloading it would leave them
    // dangling, so the handle is dropped without dlclose.
    m_handle = nullptr;
}

CVorparaLibrary* ParaLibrary()
{
    ProcessBinding& binding = Binding();
    if (!binding.tried) {
        // Set before the attempt, so a failed load also counts as tried.
        binding.tried = true;
        // Folder and file name are joined as they are, so the folder must end in a separator.
        if (binding.path.empty())
            binding.path = GetProgramFolder() + kVorparaLibraryFile;
        binding.library.Load(binding.path);
    }
    return binding.library.IsLoaded() ? &binding.library : nullptr;
}

CVorparaLibrary* LoadedParaLibrary()
{
    CVorparaLibrary& library = Binding().library;
    return library.IsLoaded() ? &library : nullptr;
}

void SetParaLibraryPath(const std::string& path)
{
    Binding().path = path;
}

void CloseParaLibraryWindows()
{
    CVorparaLibrary& library = Binding().library;
    if (!library.IsLoaded())
        return;
    // No null checks are needed: a loaded library has all its exports bound.
    library.pfnCloseAllParaWindows();
    library.pfnDestroySettingsWindow();
}
