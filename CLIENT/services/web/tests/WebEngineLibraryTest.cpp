// The web engine is a library loaded by the first page a browser opens: a program that shows no page never
// maps the engine, nor makes the GL context the engine would share.

#include "TestSupport.h"
#include "WebBrowser2.h"

#include <QCoreApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr char kChildVariable[] = "VOR_ENGINE_LOAD_CHILD";

bool EngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

// A fresh copy of this program, so that no earlier test has loaded the engine.
TEST(WebEngineLibraryTest, TheEngineComesWithTheFirstPage)
{
    vortest::Fixture site(QStringLiteral("web_site.py"));
    ASSERT_TRUE(site.started());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QString::number(site.port()));
    QProcess copy;
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=WebEngineLibraryTest.ACopyLoadsTheEngineForItsFirstPage")});
    ASSERT_TRUE(copy.waitForFinished(90000)) << copy.readAll().toStdString();
    const QByteArray output = copy.readAll();
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(copy.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(WebEngineLibraryTest, ACopyLoadsTheEngineForItsFirstPage)
{
    const QByteArray port = qgetenv(kChildVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the copy of the engine loading test";
    EXPECT_FALSE(EngineMapped()) << "the program starts without the engine";
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr) << "no GL context is shared at start";
    CWebBrowser2 browser;
    browser.resize(300, 200);
    browser.show();
    EXPECT_FALSE(EngineMapped()) << "a browser that shows no page loads no engine";
    EXPECT_EQ(browser.View(), nullptr);

    ASSERT_EQ(browser.Navigate(QStringLiteral("http://127.0.0.1:%1/page/First%20Page").arg(QString::fromLatin1(port))),
              1);
    EXPECT_TRUE(EngineMapped());
    ASSERT_NE(browser.View(), nullptr);
    EXPECT_EQ(browser.View()->parentWidget(), &browser);
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.Title() == QStringLiteral("First Page"); }, 60000));
}
