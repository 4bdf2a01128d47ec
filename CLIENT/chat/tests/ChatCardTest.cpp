// The chat card: in chat card mode the side page shows a web page about the peer while nothing runs. The
// card's address here is one the pages refuse, so nothing loads; the engine loads cards in web_tests.

#include "BitmapTabBar.h"
#include "ChatDlgTestSupport.h"
#include "ChatSubPage.h"
#include "ChatVideoPage.h"
#include "FilePage.h"
#include "FileRequestList.h"
#include "MyVideoPage.h"
#include "SidePageMode.h"
#include "SideTestFakes.h"
#include "WebPopupWnd.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

using namespace chattest;
using sidetest::FakeOwner;

namespace {

// Puts the chat in card mode with a card address in the configuration. The mode and the file have
// to be in place before a test opens its window, because the side page decides at creation whether
// it has a card.
class ChatCardTest : public ChatDlgTest {
protected:
    void SetUp() override
    {
        ChatDlgTest::SetUp();
        SidePageMode = kSidePageChatCard;
        QFile config(m_home.file(QStringLiteral("VorlanConfig.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[WebSites]\r\nChatCardPage=file:///cards/%u.html?nick=%n\r\n");
    }
    void TearDown() override
    {
        // SidePageMode is a global that outlives the fixture. Left set, it would give later tests
        // in the same process a card they don't expect.
        SidePageMode = 0;
        ChatDlgTest::TearDown();
    }

    static QString CardAddress(const char* nick)
    {
        return QStringLiteral("file:///cards/%1.html?nick=%2").arg(kPeerUid).arg(QLatin1String(nick));
    }
};

TEST_F(ChatCardTest, TheCardStandsInForThePagesUntilSomethingRunsAndComesBackAfter)
{
    CChatDlg& dlg = Open();
    CChatSubPage* side = dlg.SidePage();
    ASSERT_NE(side, nullptr);
    CWebPopupWnd* card = side->ChatCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->Id(), CChatSubPage::kChatCardId);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->geometry(), side->rect());
    EXPECT_FALSE(side->TabBar()->isVisible());
    EXPECT_FALSE(side->PeerVideoPage()->isVisible());
    EXPECT_FALSE(side->OwnVideoPage()->isVisible());
    EXPECT_FALSE(side->FilePage()->isVisible());
    EXPECT_TRUE(side->IsChatCardLoaded());
    // The nick is expected as percent-encoded UTF-8, three bytes for each of its two characters.
    EXPECT_EQ(card->Url(), CardAddress("%E4%B9%99%E6%96%B9"));

    // A file offered: the pages come; withdrawn: the card is back with the next layout.
    dlg.FileRequests()->AddSendRequest("/d/a.txt", 12, 10, "a.txt");
    side->UpdateLayout();
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(side->TabBar()->isVisible());
    EXPECT_TRUE(side->PeerVideoPage()->isVisible());
    dlg.FileRequests()->CancelAll();
    side->UpdateLayout();
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(side->TabBar()->isVisible());
    EXPECT_FALSE(side->PeerVideoPage()->isVisible());
}

TEST_F(ChatCardTest, APeerWithoutProfileIsWaitedForUntilItComesOrTheSixteenthTick)
{
    // A nick that is just the uid in digits counts as a profile that hasn't come yet, which holds
    // the card back.
    SetRecordText(m_peer.nick, std::to_string(kPeerUid));
    CChatDlg& dlg = Open();
    CChatSubPage* side = dlg.SidePage();
    EXPECT_FALSE(side->IsChatCardLoaded());
    EXPECT_TRUE(side->ChatCard()->Url().isEmpty());
    m_clock.Advance(CChatSubPage::kChatCardPeriodMs * 3);
    EXPECT_FALSE(side->IsChatCardLoaded());
    // The profile arrives: the card loads with the nick.
    SetRecordText(m_peer.nick, "ann");
    // The clock stands still here, so the load comes from the refresh and not from a tick.
    dlg.RefreshPeerInfo();
    EXPECT_TRUE(side->IsChatCardLoaded());
    EXPECT_EQ(side->ChatCard()->Url(), CardAddress("ann"));
    // The next window must start its own count of ticks, so the first one goes before it opens.
    delete m_dlg.data();

    SetRecordText(m_peer.nick, std::to_string(kPeerUid));
    CChatDlg& second = Open();
    side = second.SidePage();
    // Fifteen ticks and then one more check the limit from both sides.
    m_clock.Advance(CChatSubPage::kChatCardPeriodMs * 15);
    EXPECT_FALSE(side->IsChatCardLoaded());
    m_clock.Advance(CChatSubPage::kChatCardPeriodMs);
    EXPECT_TRUE(side->IsChatCardLoaded()) << "the sixteenth tick loads with the nick as it is";
    EXPECT_EQ(side->ChatCard()->Url(), CardAddress("10002"));
    EXPECT_EQ(side->ChatCard()->isVisible(), true);
}

TEST_F(ChatCardTest, ABroadcastWindowNeverLoadsACardAndWithoutTheModeThereIsNone)
{
    // Builds a side page without a chat window. The nick is a real one, so a missing profile can't
    // be what keeps the card from loading.
    const auto makeSide = [](FakeOwner& owner) {
        auto side = std::make_unique<CChatSubPage>(&owner);
        side->SetPeerUid(kPeerUid);
        side->SetPeerNick("ann");
        side->SetPageRect(0, 0, 143, 300);
        EXPECT_TRUE(side->Create());
        return side;
    };
    FakeOwner owner;
    owner.broadcast = true;
    const auto broadcast = makeSide(owner);
    // The mode alone makes the card window; broadcasting stops its loading, not its creation.
    ASSERT_NE(broadcast->ChatCard(), nullptr);
    EXPECT_FALSE(broadcast->IsChatCardLoaded());
    EXPECT_TRUE(broadcast->ChatCard()->Url().isEmpty());

    SidePageMode = 0;
    FakeOwner plain;
    const auto page = makeSide(plain);
    EXPECT_EQ(page->ChatCard(), nullptr);
    // Navigating without a card must do nothing, and the page must not count as loaded afterwards.
    page->NavigateChatCard();
    EXPECT_FALSE(page->IsChatCardLoaded());
    EXPECT_TRUE(page->TabBar()->isVisible());
}

} // namespace
