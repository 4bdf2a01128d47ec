#include "WebEngineLibrary.h"

#include "ProgramModule.h"
#include "WebEngineSandbox.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>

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

constexpr char kGlIntegration[] = "QT_XCB_GL_INTEGRATION";

// The program's pages need no GL: drawn in software, the engine maps no GL driver (a software rasterizer of
// tens of megabytes where there is no GPU), makes no GL context and starts no GPU process. The X11 platform
// picks its GL integration once, at the first question about GL; the variable is gone again before any
// child process could inherit it. A user's own choice of integration stands.
void DrawPagesWithoutGl()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsSet(kGlIntegration))
        return;
    qputenv(kGlIntegration, QByteArrayLiteral("none"));
    QOpenGLContext::supportsThreadedOpenGL();
    qunsetenv(kGlIntegration);
}

PFN_CreateWebView LoadEntry()
{
    PrepareWebEngineSandbox();
    DrawPagesWithoutGl();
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
