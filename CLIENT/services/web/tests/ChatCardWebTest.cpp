#include "ChatSubPage.h"
#include "SidePageMode.h"
#include "SideTestFakes.h"
#include "TestSupport.h"
#include "VorHtmlView.h"
#include "WebPopupWnd.h"
#include "WebSiteRequests.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The chat window's side page in chat card mode, its card loaded by the real engine from a local site.
TEST(ChatCardWebTest, TheSidePageShowsThePeersCard)
{
    vortest::Fixture site{QStringLiteral("web_site.py")};
    ASSERT_TRUE(site.started());
    vortest::TempHome home;
    QFile config(home.file(QStringLiteral("VorlanConfig.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("[WebSites]\r\nChatCardPage=http://127.0.0.1:%1/page/card-%u-%n\r\n")
                     .arg(site.port())
                     .toUtf8());
    config.close();
    SidePageMode = kSidePageChatCard;
    sidetest::FakeOwner owner;
    {
        CChatSubPage side(&owner);
        side.SetPeerUid(10002);
        side.SetPeerNick("ann");
        side.SetPageRect(0, 0, 143, 300);
        ASSERT_TRUE(side.Create());
        ASSERT_NE(side.ChatCard(), nullptr);
        EXPECT_TRUE(side.IsChatCardLoaded());
        CVorHtmlView* view = side.ChatCard()->View();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->Title() == QStringLiteral("card-10002-ann"); }, 20000));
        EXPECT_EQ(webtest::NextRequest(site), QByteArray("GET /page/card-10002-ann"));
    }
    SidePageMode = 0;
}

} // namespace
