/*
 * Drives a popup web window over a local site and checks its placement, which navigations it
 * accepts and when its loading tip goes. The fixture gives each test its own site, parent and
 * popup. Pages load in real time through the event loop, while the tip's delay moves only when a
 * test advances the fake clock. The requests reported by the site show which navigations reached
 * it.
 */
#include "FakeTimerSource.h"
#include "SkinStatic.h"
#include "TestSupport.h"
#include "VorHtmlView.h"
#include "WebPopupWnd.h"
#include "WebSiteRequests.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class WebPopupWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.started());
        parent.resize(500, 400);
        parent.show();
        // The four numbers are edges, not a size: 410 - 10 gives the width 400 and 320 - 20 the
        // height 300.
        ASSERT_TRUE(popup->Create(&parent, 10, 20, 410, 320, 11058));
    }
    QString address(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(site.port()).arg(QString::fromLatin1(path));
    }
    // The load of the page the window was last given has ended.
    bool loaded()
    {
        // The spy sees only signals sent after it is made, so call this right after Navigate,
        // before the event loop runs again.
        QSignalSpy done(popup->View(), &CWebBrowser2::DownloadComplete);
        return done.wait(20000);
    }
    vortest::Fixture site{ QStringLiteral("web_site.py") };
    CFakeTimerSource clock;
    QWidget parent;
    // Not deleted here: Create makes it a child of parent, whose destructor deletes it.
    CWebPopupWnd* popup = new CWebPopupWnd;
};

TEST_F(WebPopupWndTest, IsAVisibleChildOverItsRectangle)
{
    EXPECT_EQ(popup->parentWidget(), &parent);
    EXPECT_EQ(popup->geometry(), QRect(10, 20, 400, 300));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Id(), 11058);
    EXPECT_EQ(popup->View()->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(popup->View()->Owner(), popup);
}

TEST_F(WebPopupWndTest, NavigatesOnceUnlessForced)
{
    popup->Navigate(address("/page/First"), false);
    EXPECT_TRUE(popup->LoadingTip()->isVisible());
    ASSERT_TRUE(loaded());
    popup->Navigate(address("/page/Second"), false);
    EXPECT_EQ(popup->Url(), address("/page/First")) << "a second navigation without force does nothing";
    popup->Navigate(address("/page/Third"), true);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(popup->View()->Title(), QStringLiteral("Third"));
    EXPECT_EQ(webtest::RequestsSoFar(site), (QList<QByteArray>{ "GET /page/First", "GET /page/Third" }));
}

TEST_F(WebPopupWndTest, TipGoesAfterItsDelay)
{
    popup->SetTipDelay(10);
    popup->Navigate(address("/page/Tip"), true);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(popup->LoadingTip()->isVisible());
    clock.Advance(10);
    EXPECT_FALSE(popup->LoadingTip()->isVisible());
}

TEST_F(WebPopupWndTest, AddressWithoutAHostNameIsIgnored)
{
    // Force is on, so it is the address that gets refused and not a repeated navigation.
    popup->Navigate(QStringLiteral("localhost"), true);
    EXPECT_FALSE(popup->IsNavigated());
    EXPECT_FALSE(popup->LoadingTip()->isVisible());
}

} // namespace
