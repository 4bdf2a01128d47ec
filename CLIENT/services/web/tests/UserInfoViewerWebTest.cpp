#include "FakeTimerSource.h"
#include "ParaExports.h"
#include "ParaState.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "UserBasicInfoPage.h"
#include "UserInfoViewerDlg.h"
#include "UserRecord.h"
#include "WebBrowser2.h"
#include "WebPageDlg.h"
#include "WebSiteRequests.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The user-information viewer's profile page, loaded by the real engine from a local site.
class UserInfoViewerWebTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.started()); }
    void TearDown() override
    {
        para::DestroySettingsWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    vortest::Fixture site{ QStringLiteral("web_site.py") };
    vortest::TempHome home;
    CFakeTimerSource clock;
    CScriptedPrompter prompter;
};

TEST_F(UserInfoViewerWebTest, ShowsTheProfilePageAndUpdateLoadsItAgain)
{
    UserInfoBlock block;
    block.uid = 20001;
    std::snprintf(block.pageAddress, sizeof block.pageAddress, "http://127.0.0.1:%u/page/Ann", site.port());
    ASSERT_EQ(para::ShowUserInfoViewer(20001, &block, nullptr, 0, 2), 1);
    CUserInfoViewerDlg* viewer = FindUserInfoViewer(20001)->viewer;
    CWebBrowser2* browser = viewer->InfoPage()->WebPage()->Browser();
    EXPECT_TRUE(viewer->InfoPage()->WebPage()->IsNavigated());
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser->Title() == QStringLiteral("Ann"); }, 20000));
    EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/Ann"));

    QTest::mouseClick(viewer->UpdateButton(), Qt::LeftButton);
    EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/Ann"));
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTest::qWait(1000);
    EXPECT_TRUE(viewer->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/user-info-viewer.png")));
}

} // namespace
