#include "AddChannel.h"
#include "FakeTimerSource.h"
#include "SkinStatic.h"
#include "TestSupport.h"
#include "WebAddress.h"
#include "WebBrowser2.h"
#include "WebSiteRequests.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A channel page over a local site; time for the tip is driven by hand.
class AddChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.started());
        page = std::make_unique<CAddChannel>();
        page->resize(400, 300);
        page->show();
    }
    QString address(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(site.port()).arg(path);
    }
    bool waitLoaded(QSignalSpy& spy) { return !spy.isEmpty() || spy.wait(20000); }

    vortest::Fixture site{ QStringLiteral("web_site.py") };
    CFakeTimerSource clock;
    std::unique_ptr<CAddChannel> page;
};

TEST_F(AddChannelTest, TipShowsWhileLoadingThenThePageTitle)
{
    QSignalSpy done(page->Browser(), &CWebBrowser2::DownloadComplete);
    EXPECT_EQ(page->NavigateTo(address(QStringLiteral("/page/Channel%20One"))), 1);
    EXPECT_TRUE(page->LoadingTip()->isVisible());
    EXPECT_EQ(page->LoadingTip()->text(), QStringLiteral("正在加载...."));
    EXPECT_EQ(page->LoadingTip()->geometry(), QRect(160, 142, 80, 16));
    ASSERT_TRUE(waitLoaded(done));
    EXPECT_TRUE(done.first().first().toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->Browser()->Title() == QStringLiteral("Channel One"); }, 10000));
    // The tip stays for 200 ms after the load.
    EXPECT_TRUE(page->LoadingTip()->isVisible());
    clock.Advance(199);
    EXPECT_TRUE(page->LoadingTip()->isVisible());
    clock.Advance(1);
    EXPECT_FALSE(page->LoadingTip()->isVisible());
    EXPECT_EQ(clock.ActiveTimers(), 0u);
    EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/Channel%20One"));
}

TEST_F(AddChannelTest, AddressWithoutAHostNameIsNotLoaded)
{
    for (const char* text : { "abc", ".abc", "abc.", "" }) {
        page->SetUrl(QString::fromLatin1(text));
        EXPECT_EQ(page->Navigate(), 0) << text;
    }
    EXPECT_FALSE(page->IsLoaded());
    EXPECT_EQ(page->Browser()->View(), nullptr) << "no engine for a page that never loads";
    EXPECT_FALSE(page->LoadingTip()->isVisible());

    QSignalSpy done(page->Browser(), &CWebBrowser2::DownloadComplete);
    page->SetUrl(address(QStringLiteral("/page/Kept")));
    EXPECT_EQ(page->Navigate(), 1);
    ASSERT_TRUE(waitLoaded(done));
    EXPECT_TRUE(page->IsLoaded());
}

TEST_F(AddChannelTest, EmptyAddressKeepsTheOldOne)
{
    page->SetUrl(QStringLiteral("http://www.example.org/start"));
    EXPECT_EQ(page->NavigateTo(QString()), 0);
    EXPECT_EQ(page->Url(), QStringLiteral("http://www.example.org/start"));
    EXPECT_FALSE(page->IsLoaded());
}

TEST_F(AddChannelTest, RefreshBeforeAnyLoadDoesNothing)
{
    page->Refresh();
    page->ResizeBrowser();
    EXPECT_EQ(page->Browser()->View(), nullptr);
}

TEST_F(AddChannelTest, OnlyWebAddressesAreLoaded)
{
    vortest::LogCapture log;
    for (const char* text : { "file:///etc/hosts", "ftp://files.example.org/a", "javascript:alert(1).x" })
        EXPECT_EQ(page->NavigateTo(QString::fromLatin1(text)), 0) << text;
    EXPECT_FALSE(page->LoadingTip()->isVisible());
    EXPECT_EQ(log.lines(QStringLiteral("refused a page address")).size(), 3);
}

TEST_F(AddChannelTest, TipSwitchedOffIsNeverShown)
{
    page->SetTipEnabled(false);
    QSignalSpy done(page->Browser(), &CWebBrowser2::DownloadComplete);
    EXPECT_EQ(page->NavigateTo(address(QStringLiteral("/page/Quiet"))), 1);
    EXPECT_FALSE(page->LoadingTip()->isVisible());
    ASSERT_TRUE(waitLoaded(done));
    EXPECT_FALSE(page->LoadingTip()->isVisible());
}

TEST_F(AddChannelTest, RefreshLoadsThePageAgain)
{
    QSignalSpy done(page->Browser(), &CWebBrowser2::DownloadComplete);
    page->NavigateTo(address(QStringLiteral("/page/Again")));
    ASSERT_TRUE(waitLoaded(done));
    EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/Again"));
    page->Refresh();
    EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/Again"));
}

TEST(WebAddressTest, HostNameNeedsAnInnerDot)
{
    EXPECT_FALSE(LooksLikeHostName(QStringLiteral("abc")));
    EXPECT_FALSE(LooksLikeHostName(QStringLiteral(".ab")));
    EXPECT_FALSE(LooksLikeHostName(QStringLiteral("ab.")));
    EXPECT_TRUE(LooksLikeHostName(QStringLiteral("a.b")));
    EXPECT_FALSE(LooksLikeHostName(QStringLiteral(".a.")));
    EXPECT_TRUE(LooksLikeHostName(QStringLiteral(".a.b")));
}

TEST(WebAddressTest, CredentialsLeaveTheAddress)
{
    QUrl url;
    ASSERT_TRUE(ToWebUrl(QStringLiteral("http://me:secret@www.example.org/x"), &url));
    EXPECT_EQ(url.toString(), QStringLiteral("http://www.example.org/x"));
    ASSERT_TRUE(ToWebUrl(QStringLiteral("www.example.org"), &url));
    EXPECT_EQ(url.scheme(), QStringLiteral("http"));
}

} // namespace

namespace {

// The engine paints a moment after the load has ended: waits until the middle of the page has the colour.
bool PaintedWith(QWidget& widget, QColor colour)
{
    return QTest::qWaitFor([&] {
        const QImage shot = widget.grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() - 20) == colour;
    }, 10000);
}

TEST_F(AddChannelTest, ThePageIsDrawnAndScreenshot)
{
    QSignalSpy done(page->Browser(), &CWebBrowser2::DownloadComplete);
    page->NavigateTo(address(QStringLiteral("/page/%E9%A2%91%E9%81%93")));
    ASSERT_TRUE(waitLoaded(done));
    ASSERT_TRUE(PaintedWith(*page, QColor(0x30, 0x60, 0xc0))) << "the page's own background";
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        EXPECT_TRUE(page->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/web-channel.png")));
}

} // namespace
