/*
 * Opens the find window, the present dialog and the broadcast window over a local site and checks
 * their layout, the page each one loads and how they close. Two clocks are at work: pages load in
 * real time while the event loop runs, and the windows' own timers fire only when a test advances
 * the fake clock. A test therefore waits for the load first and advances the clock afterwards. The
 * site's request lines are read in order, and each read consumes one.
 */
#include "AddChannel.h"
#include "BroadcastInfoDlg.h"
#include "FakeTimerSource.h"
#include "PresentDlg.h"
#include "SkinStatic.h"
#include "TestSupport.h"
#include "VorHtmlView.h"
#include "WebBrowser2.h"
#include "WebFindDlg.h"
#include "WebPopupWnd.h"
#include "WebSiteRequests.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The windows that show one page each, over a local site; time for their timers is driven by hand.
class WebWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.started()); }
    // Runs before the fixture's members are destroyed, so a window still waiting for its deferred
    // deletion goes while the clock, the home folder and the site exist.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QString address(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(site.port()).arg(path);
    }
    void WriteSites(const QString& lines)
    {
        QFile config(home.file(QStringLiteral("VorlanConfig.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("[WebSites]\r\n%1").arg(lines).toUtf8());
    }
    static void SaveShot(QWidget& window, const char* name)
    {
        // Pictures are taken only when the variable names a folder; other runs also skip the
        // one-second wait, which gives the page real time to be painted.
        const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QTest::qWait(1000);
        EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name)));
    }

    vortest::Fixture site{ QStringLiteral("web_site.py") };
    vortest::TempHome home;
    CFakeTimerSource clock;
};

TEST_F(WebWindowsTest, TheFindWindowShowsTheConfiguredFindPage)
{
    // Written before the window is made, so that the address is in place whenever the window reads
    // it.
    WriteSites(QStringLiteral("FindPage=%1\r\n").arg(address(QStringLiteral("/page/Find%20Users"))));
    // The window deletes itself after closing; the guarded pointer turns null then, which the last
    // check relies on.
    QPointer<CWebFindDlg> window = new CWebFindDlg;
    window->Create();
    window->show();
    window->Activate();
    CWebBrowser2* browser = window->Page()->Browser();
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser->Title() == QStringLiteral("Find Users"); }, 20000));
    EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/Find%20Users"));
    window->resize(500, 400);
    // The page leaves 2 pixels free at the left, right and bottom and none at the top: contents of
    // 500 by 400 give a page of 496 by 398 at (2, 0).
    EXPECT_EQ(window->Page()->geometry(), window->contentsRect().adjusted(2, 0, -2, -2));
    window->close();
    // Closing only queues the deletion, and no event loop runs here to carry it out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(WebWindowsTest, ThePresentDialogKeepsItsCornerTakesTheSetSizeAndLoadsThePage)
{
    QWidget owner;
    owner.setGeometry(100, 120, 300, 200);
    CPresentDlg dialog(&owner);
    dialog.SetUrl(address(QStringLiteral("/page/Present")));
    dialog.SetSize(500, 300);
    dialog.SetTitle(QStringLiteral("赠送子弹"));
    dialog.move(140, 160);
    QPoint corner;
    // exec() blocks until the dialog closes, so the checks are queued beforehand and run inside
    // its event loop; accept() at their end lets exec() return.
    QTimer::singleShot(0, [&] {
        corner = dialog.pos();
        EXPECT_EQ(dialog.size(), QSize(500, 300));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("赠送子弹"));
        CWebPopupWnd* web = dialog.WebWindow();
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->Id(), CPresentDlg::kWebId);
        EXPECT_EQ(web->geometry(), dialog.rect());
        // The title can arrive before the load ends, and the tip's delay counts from that end, so
        // both are awaited before the clock moves.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return web->View()->Title() == QStringLiteral("Present") && !web->View()->IsLoading(); }, 20000));
        // The tip goes 10 ms after the load.
        clock.Advance(CPresentDlg::kTipDelayMs);
        EXPECT_FALSE(web->LoadingTip()->isVisible());
        dialog.resize(420, 260);
        EXPECT_EQ(web->geometry(), dialog.rect());
        dialog.accept();
    });
    dialog.exec();
    EXPECT_EQ(corner, QPoint(140, 160));
    EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/Present"));
}

TEST_F(WebWindowsTest, TheBroadcastWindowLoadsItsPageAndReloadsIt)
{
    QPointer<CBroadcastInfoDlg> window = new CBroadcastInfoDlg;
    window->SetUrl(address(QStringLiteral("/page/Broadcast")));
    ASSERT_TRUE(window->Create());
    window->SetTitle(QStringLiteral("广播信息"));
    window->show();
    EXPECT_EQ(window->size(), QSize(550, 450));
    EXPECT_EQ(window->Page()->geometry(), window->contentsRect().adjusted(2, 0, -2, -2));
    CWebBrowser2* browser = window->Page()->Browser();
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser->Title() == QStringLiteral("Broadcast"); }, 20000));
    EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/Broadcast"));

    // Made before the refresh, since waiting for the request below runs the event loop and the
    // load may end during that wait. The later check therefore accepts a signal already caught as
    // well as one still to come.
    QSignalSpy reloaded(browser, &CWebBrowser2::DownloadComplete);
    window->Refresh();
    EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/Broadcast"));
    EXPECT_TRUE(!reloaded.isEmpty() || reloaded.wait(20000));
    clock.Advance(CAddChannel::kTipDelayMs);
    EXPECT_EQ(clock.ActiveTimers(), 0u) << "the loading tip is gone";

    window->ShowSoon();
    // ShowSoon only starts a timer; the window is raised to stay on top when the clock reaches the
    // delay.
    EXPECT_EQ(clock.ActiveTimers(), 1u);
    clock.Advance(CBroadcastInfoDlg::kShowDelayMs);
    EXPECT_EQ(clock.ActiveTimers(), 0u);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->isVisible());
    SaveShot(*window, "broadcast-info.png");
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(WebWindowsTest, TheBroadcastWindowRefusesAddressesThatAreNotWebPages)
{
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1).x", "ftp://127.0.0.1/a.txt"}) {
        SCOPED_TRACE(refused);
        CBroadcastInfoDlg window;
        window.SetUrl(QString::fromLatin1(refused));
        ASSERT_TRUE(window.Create());
        // The view stays null until a browser gets its first page, so null here shows that the
        // address was dropped before any page was made.
        EXPECT_EQ(window.Page()->Browser()->View(), nullptr);
        EXPECT_FALSE(window.Page()->LoadingTip()->isVisible());
    }
    // This keeps the event loop running for 500 ms, so a request sent late would still be seen.
    EXPECT_TRUE(webtest::RequestsSoFar(site).isEmpty());
}

} // namespace
