/*
 * Loads the wizard's shared library on demand and keeps its one export, so the first successful
 * call does the work and later ones return the kept pointer.
 */
#include "VoravconfBinding.h"

#include "AppFolder.h"

#include <QDebug>

#include <dlfcn.h>

namespace {

struct Binding {
    std::string path;
    PFN_ShowAvSetupWizard entry = nullptr;
};

Binding& TheBinding()
{
    static Binding binding;
    return binding;
}

} // namespace

void SetAvWizardLibraryPath(const std::string& path)
{
    TheBinding().path = path;
}

// Only success is kept: after a failure the next call tries again, and once bound, a newly set
// path has no effect.
PFN_ShowAvSetupWizard AvWizardExport()
{
    Binding& binding = TheBinding();
    if (binding.entry)
        return binding.entry;
    const std::string path = binding.path.empty() ? GetProgramFolder() + kVoravconfLibraryFile : binding.path;
    // The handle stays open for good: Qt keeps pointers into a library that made widgets.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, which must not reach the %s below.
        const char* why = dlerror();
        qWarning("cannot load the setup wizard library %s: %s", path.c_str(), why ? why : "unknown");
        return nullptr;
    }
    binding.entry = reinterpret_cast<PFN_ShowAvSetupWizard>(dlsym(handle, kShowAvSetupWizardExport));
    if (!binding.entry)
        qWarning("the setup wizard library %s lacks %s", path.c_str(), kShowAvSetupWizardExport);
    return binding.entry;
}
