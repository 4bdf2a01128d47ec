#include "WebEngineLibrary.h"

#include "AppFolder.h"
#include "WebEngineSandbox.h"

#include <QLoggingCategory>

#include <dlfcn.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWebEngineLibrary, "vorlan.web.engine")

namespace {

QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Without a shared GL context the engine still logs the one it would share, at info level, and falls
// over reading it: that one line stays unwritten.
void QuietEngineContext(QLoggingCategory* category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0)
        category->setEnabled(QtInfoMsg, false);
}

void* OpenEngineLibrary()
{
    const std::string beside = GetProgramFolder() + kWebEngineLibraryFile;
    const std::string path = ::access(beside.c_str(), F_OK) == 0 ? beside : std::string(kWebEngineLibraryFile);
    // Kept loaded for good: Qt holds pointers into a library that made widgets.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        qCWarning(lcWebEngineLibrary) << "cannot load the web engine library" << path.c_str() << (why ? why : "");
    }
    return handle;
}

PFN_CreateWebView LoadEntry()
{
    PrepareWebEngineSandbox();
    // Qt takes the shared GL contexts only before the application starts, and making them then costs every
    // start a GL context: loaded later, the engine draws its pages without sharing one.
    g_previousFilter = QLoggingCategory::installFilter(QuietEngineContext);
    void* handle = OpenEngineLibrary();
    if (!handle)
        return nullptr;
    const auto entry = reinterpret_cast<PFN_CreateWebView>(dlsym(handle, kCreateWebViewExport));
    if (!entry)
        qCWarning(lcWebEngineLibrary) << "the web engine library lacks" << kCreateWebViewExport;
    return entry;
}

} // namespace

PFN_CreateWebView WebEngineEntry()
{
    static const PFN_CreateWebView entry = LoadEntry();
    return entry;
}
