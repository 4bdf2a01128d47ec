#include "WebEngineLibrary.h"

#include "ProgramModule.h"
#include "WebEngineSandbox.h"

#include <QLoggingCategory>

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

PFN_CreateWebView LoadEntry()
{
    PrepareWebEngineSandbox();
    // Qt takes the shared GL contexts only before the application starts, and making them then costs every
    // start a GL context: loaded later, the engine draws its pages without sharing one.
    g_previousFilter = QLoggingCategory::installFilter(QuietEngineContext);
    return reinterpret_cast<PFN_CreateWebView>(ProgramModuleExport(kWebEngineLibraryFile, kCreateWebViewExport));
}

} // namespace

PFN_CreateWebView WebEngineEntry()
{
    static const PFN_CreateWebView entry = LoadEntry();
    return entry;
}
