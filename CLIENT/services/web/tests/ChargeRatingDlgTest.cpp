#include "AddChannel.h"
#include "ChargeRatingDlg.h"
#include "TestSupport.h"
#include "WebBrowser2.h"
#include "WebSiteRequests.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// The rating page after a lesson: the page fills the window, loads its address, and only the caption's
// close button ends the window.
TEST(ChargeRatingDlgTest, ShowsTheRatingPageAndIgnoresEnterAndEscape)
{
    vortest::Fixture site{QStringLiteral("web_site.py")};
    ASSERT_TRUE(site.started());
    const QString address = QStringLiteral("http://127.0.0.1:%1/page/Rate").arg(site.port());
    CChargeRatingDlg dialog(address);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("评价"));
    ASSERT_NE(dialog.Page(), nullptr);
    EXPECT_EQ(dialog.Page()->geometry(), dialog.rect());
    QSignalSpy done(dialog.Page()->Browser(), &CWebBrowser2::DownloadComplete);
    ASSERT_TRUE(!done.isEmpty() || done.wait(20000));
    EXPECT_EQ(dialog.Page()->Url(), address);
    EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/Rate"));

    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}
