// The web engine and its sandbox: where the sandbox cannot run (as root, or without the namespaces it needs)
// the engine runs without it and says so, instead of taking the program down when a page opens.

#include "TestSupport.h"
#include "WebBrowser2.h"
#include "WebEngineSandbox.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Carries the local site's port to the child copy. It is unset in an ordinary run, which is how
// the child's test knows to skip itself.
constexpr char kChildVariable[] = "VOR_SANDBOX_CHILD";

} // namespace

TEST(WebEngineSandboxTest, TheSandboxGoesOnlyWhereItCannotRun)
{
    // Root is named ahead of missing namespaces, and a switch set by the user gives no reason at
    // all: {true, false, true} yields an empty string although the sandbox could not run there.
    const struct {
        const char* what;
        WebEngineSandboxFacts facts;
        const char* reason;
    } cases[] = {
        {"a user with namespaces", {false, true, false}, ""},
        {"root", {true, true, false}, "the program runs as root"},
        {"root without namespaces", {true, false, false}, "the program runs as root"},
        {"no namespaces", {false, false, false}, "this system lets no program make the namespaces of the sandbox"},
        {"switched off by the user", {true, false, true}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebEngineSandboxOffReason(c.facts), QString::fromUtf8(c.reason)) << c.what;
}

// A copy of this program, started without the sandbox switch the test run sets, opens a page.
TEST(WebEngineSandboxTest, APageOpensWhateverTheSandboxCanDo)
{
    vortest::Fixture site(QStringLiteral("web_site.py"));
    ASSERT_TRUE(site.started());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited switch would settle the matter before the program's own check, and the message
    // expected below for root would not be put to the test.
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    environment.insert(QString::fromLatin1(kChildVariable), QString::number(site.port()));
    QProcess copy;
    copy.setProcessEnvironment(environment);
    // One merged stream lets the checks below find the page line and the engine's message wherever
    // each was written.
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=WebEngineSandboxTest.ACopyOpensThePage")});
    // Longer than the 60 seconds the copy waits for its title, so that a page that fails to open
    // is reported by the copy itself.
    ASSERT_TRUE(copy.waitForFinished(90000)) << copy.readAll().toStdString();
    const QByteArray output = copy.readAll();
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(copy.exitCode(), 0) << output.toStdString();
    // The exit code is not enough, because a skipped test also exits with 0; this line is printed
    // only after the title arrived.
    EXPECT_TRUE(output.contains("PAGE SHOWN: Sandbox Page")) << output.toStdString();
    if (geteuid() == 0)
        EXPECT_TRUE(output.contains("the web engine runs without its sandbox: the program runs as root"))
            << output.toStdString();
}

TEST(WebEngineSandboxTest, ACopyOpensThePage)
{
    const QByteArray port = qgetenv(kChildVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the copy of the sandbox test";
    CWebBrowser2 browser;
    browser.resize(300, 200);
    browser.show();
    QSignalSpy done(&browser, &CWebBrowser2::DownloadComplete);
    ASSERT_EQ(browser.Navigate(QStringLiteral("http://127.0.0.1:%1/page/Sandbox%20Page").arg(QString::fromLatin1(port))),
              1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.Title() == QStringLiteral("Sandbox Page"); }, 60000));
    std::printf("PAGE SHOWN: %s\n", browser.Title().toUtf8().constData());
    // Standard output into a pipe is buffered, so without the flush the line could be lost if the
    // copy crashed while closing the browser.
    std::fflush(stdout);
}
