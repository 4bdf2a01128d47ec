/*
 * Follows the user card from opening to closing within the main window. SignedIn() prepares an own
 * user and one contact, and the card is then opened by the header's link or through UserCards().
 * The tests compare what the card shows with the places an edit must reach: the stored parameter,
 * the header and the own user's record. Messages are counted through prompter, so a silent path
 * shows as an unchanged count. The last tests cover the card's drawing and its place beside the
 * window.
 */
#include "BitmapRgnButton.h"
#include "ContactsArea.h"
#include "GbkText.h"
#include "HoverLabel.h"
#include "MainHeadPanel.h"
#include "MainWindowTestSupport.h"
#include "PanelTestSupport.h"
#include "UserCardController.h"
#include "PresenceController.h"
#include "UserCardDlg.h"

#include <QLineEdit>
#include <QScreen>
#include <QTest>

using namespace shelltest;

namespace {

class UserCardTest : public MainWindowTest {
protected:
    // Record texts are kept in GBK, so the Chinese ones are converted first. The contact is moved
    // into m_listContacts, which owns it from then on; tests fetch it again with
    // FindContact(20001).
    CMainDlg& SignedIn()
    {
        CMainDlg& main = MakeWindow();
        g_dwLoginUid = 10001;
        main.OnLoginSuccess();
        SetRecordText(main.m_ownUser.nick, "Me");
        SetRecordText(main.m_ownUser.status, "online");
        auto contact = std::make_unique<UserRecord>();
        contact->uid = 20001;
        SetRecordText(contact->nick, QStringToGbk(QStringLiteral("小红")));
        SetRecordText(contact->status, "away");
        SetRecordText(contact->signContent, QStringToGbk(QStringLiteral("今天开会")));
        main.m_listContacts.push_back(std::move(contact));
        return main;
    }

    CUserCardDlg& OpenOwnCard(CMainDlg& main)
    {
        QTest::mouseClick(main.ContactsArea().HeadPanel()->CardLink(), Qt::LeftButton);
        EXPECT_NE(main.UserCards().Card(), nullptr);
        return *main.UserCards().Card();
    }

    static std::string StoredSignature()
    {
        // "<missing>" keeps a signature that was not stored apart from one stored empty.
        char text[256] = {};
        return GetTextParam(10001, "private_content", text, sizeof text) ? GbkToUtf8(text) : "<missing>";
    }

    static void RemoveContact(CMainDlg& main, std::uint32_t uid)
    {
        auto& list = main.m_listContacts;
        // Erasing the entry destroys its record, so a pointer taken earlier from FindContact()
        // must not be used afterwards.
        list.erase(std::remove_if(list.begin(), list.end(), [uid](const auto& r) { return r->uid == uid; }), list.end());
    }
};

} // namespace

TEST(UserCardWords, EveryPresenceHasItsWord)
{
    // An unknown keyword such as "dancing" and an empty one give the same word as "logout".
    const std::pair<const char*, const char*> cases[] = {
        {"online", "在线"}, {"idle", "空闲"}, {"phone", "电话中"}, {"busy", "忙碌"}, {"away", "离开"},
        {"rest", "休息中"}, {"sleep", "睡觉中"}, {"hide", "隐身"}, {"logout", "离线"}, {"dancing", "离线"}, {"", "离线"},
    };
    for (const auto& [keyword, word] : cases)
        EXPECT_EQ(CardStatusWord(keyword), QString::fromUtf8(word)) << keyword;
}

TEST_F(UserCardTest, AnEditedOwnSignatureIsStoredAndShownInTheHeader)
{
    CMainDlg& main = SignedIn();
    // Set before the card opens, because its signature field is filled from this setting: it shows
    // "old" below.
    SetRecordText(g_Settings.szSignText, "old");
    CUserCardDlg& card = OpenOwnCard(main);
    EXPECT_EQ(card.NickEdit()->text(), QStringLiteral("Me"));
    EXPECT_EQ(card.UidEdit()->text(), QStringLiteral("10001"));
    EXPECT_EQ(card.StatusEdit()->text(), QStringLiteral("在线"));
    EXPECT_EQ(card.SignatureEdit()->text(), QStringLiteral("old"));
    EXPECT_FALSE(card.SignatureEdit()->isReadOnly());
    EXPECT_TRUE(card.UpdateLink()->isVisible());

    card.SignatureEdit()->setText(QStringLiteral("新的签名"));
    QTest::mouseClick(card.UpdateLink(), Qt::LeftButton);
    // One click must give one message and bring the new text to the store, the header and the own
    // user's record alike; a place left out would go on showing the old signature.
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("修改个人信息成功!"));
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("个人信息"));
    EXPECT_EQ(StoredSignature(), "新的签名");
    EXPECT_EQ(main.ContactsArea().HeadPanel()->SignText(), QStringLiteral("新的签名"));
    EXPECT_EQ(GbkToQString(RecordText(main.m_ownUser.signContent)), QStringLiteral("新的签名"));

    // Enter in the signature does the same.
    card.SignatureEdit()->setFocus();
    card.SignatureEdit()->setText(QStringLiteral("again"));
    QTest::keyClick(card.SignatureEdit(), Qt::Key_Return);
    // The count includes the message of the click above, so Enter has added exactly one. The card
    // stays open after either way of saving.
    EXPECT_EQ(prompter.Questions().size(), 2u);
    EXPECT_EQ(StoredSignature(), "again");
    EXPECT_TRUE(card.isVisible());
}

TEST_F(UserCardTest, AnOverLongSignatureIsStoredCutOnACharacterBound)
{
    CMainDlg& main = SignedIn();
    CUserCardDlg& card = OpenOwnCard(main);
    // 99 characters of two GBK bytes make 198 bytes. 50 of them, 100 bytes, are stored, and the
    // field is set to the same cut text, so the user sees what was kept.
    card.SignatureEdit()->setText(QString(99, QChar(0x7B7E)));
    QTest::mouseClick(card.UpdateLink(), Qt::LeftButton);
    EXPECT_EQ(StoredSignature(), QString(50, QChar(0x7B7E)).toStdString());
    EXPECT_EQ(card.SignatureEdit()->text(), QString(50, QChar(0x7B7E)));
}

TEST_F(UserCardTest, ClosingTheOwnCardStoresAChangedSignatureWithoutAWord)
{
    CMainDlg& main = SignedIn();
    CUserCardDlg& card = OpenOwnCard(main);
    card.SignatureEdit()->setText(QStringLiteral("closed with it"));
    // Closing saves as the update link does but raises no message. The card is gone afterwards, so
    // the checks go through main and the reference is not used again.
    QTest::mouseClick(card.CloseButton(), Qt::LeftButton);
    EXPECT_EQ(main.UserCards().Card(), nullptr);
    EXPECT_TRUE(prompter.Questions().empty());
    EXPECT_EQ(StoredSignature(), "closed with it");
    EXPECT_EQ(main.ContactsArea().HeadPanel()->SignText(), QStringLiteral("closed with it"));
}

TEST_F(UserCardTest, AnotherUsersCardIsReadOnlyAndEnterDoesNothing)
{
    CMainDlg& main = SignedIn();
    // The contact's "away" must come out as its word and its nick inside the shop link's text.
    main.UserCards().Show(CUserCardDlg::kOtherCard, main.FindContact(20001), 0, 0);
    CUserCardDlg& card = *main.UserCards().Card();
    EXPECT_EQ(card.NickEdit()->text(), QStringLiteral("小红"));
    EXPECT_EQ(card.StatusEdit()->text(), QStringLiteral("离开"));
    EXPECT_EQ(card.SignatureEdit()->text(), QStringLiteral("今天开会"));
    EXPECT_TRUE(card.SignatureEdit()->isReadOnly());
    EXPECT_FALSE(card.UpdateLink()->isVisible());
    EXPECT_EQ(card.DetailsLink()->text(), QStringLiteral("查看用户详细资料"));
    EXPECT_EQ(card.ShopLink()->text(), QStringLiteral("查看 小红 的店铺"));

    card.SignatureEdit()->setFocus();
    // Enter saves on the own card. Here it must neither store the contact's signature under the
    // own uid, nor raise a message, nor close the card.
    QTest::keyClick(card.SignatureEdit(), Qt::Key_Return);
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(prompter.Questions().empty());
    EXPECT_EQ(StoredSignature(), "<missing>");
}

TEST_F(UserCardTest, TheCardFollowsTheOwnPresence)
{
    CMainDlg& main = SignedIn();
    CUserCardDlg& card = OpenOwnCard(main);
    // The global status and the header are both set to "busy" before the card is read.
    SetRecordText(g_szLoginStatus, "busy");
    main.Presence().ShowOwnStatus("Me", "busy");
    EXPECT_EQ(card.StatusEdit()->text(), QStringLiteral("忙碌"));

    // Another user's card keeps its own presence.
    main.UserCards().Show(CUserCardDlg::kOtherCard, main.FindContact(20001), 0, 0);
    // card was taken before the second Show(), so this relies on Show() refilling the open window
    // instead of replacing it. The own change to "online" must leave the contact's "away"
    // standing.
    main.Presence().ShowOwnStatus("Me", "online");
    EXPECT_EQ(card.StatusEdit()->text(), QStringLiteral("离开"));
}

TEST_F(UserCardTest, AUserWhoLeftTheListsClosesTheCard)
{
    CMainDlg& main = SignedIn();
    main.UserCards().Show(CUserCardDlg::kOtherCard, main.FindContact(20001), 0, 0);
    // A QPointer turns null when its object is destroyed, which lets the test follow the card past
    // its closing.
    QPointer<CUserCardDlg> card = main.UserCards().Card();
    ASSERT_TRUE(card);
    RemoveContact(main, 20001);
    // The card finds its user missing while its own method is still running. So Card() is null at
    // once, but the object itself is deleted later.
    card->UpdateStatus();
    EXPECT_EQ(main.UserCards().Card(), nullptr);
    RunQueued();
    // Outside a running event loop Qt holds deferred deletions back, so they are sent by hand
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card);
}

TEST_F(UserCardTest, TheDetailsLinkOfAUserWhoLeftSaysSoAndCloses)
{
    CMainDlg& main = SignedIn();
    main.UserCards().Show(CUserCardDlg::kOtherCard, main.FindContact(20001), 0, 0);
    CUserCardDlg* card = main.UserCards().Card();
    // The user goes while the card is open, so the click has to look the user up again; it then
    // gives the message and closes the card.
    RemoveContact(main, 20001);
    QTest::mouseClick(card->DetailsLink(), Qt::LeftButton);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("此用户已经从好友列表中或群成员列表中删除！"));
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(main.UserCards().Card(), nullptr);

    // A user still listed: the details open and the card closes without a word.
    main.UserCards().ShowOwn();
    ASSERT_NE(main.UserCards().Card(), nullptr);
    QTest::mouseClick(main.UserCards().Card()->DetailsLink(), Qt::LeftButton);
    // Still the one message from above: opening the details of a listed user adds none.
    EXPECT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(main.UserCards().Card(), nullptr);
}

TEST_F(UserCardTest, TheDetailsLinksArrowShowsTheCardThroughItsMagentaGround)
{
    // The pictures are copied before the window is made, so the arrow can be found when the card
    // is drawn.
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    CMainDlg& main = SignedIn();
    CUserCardDlg& card = OpenOwnCard(main);
    CHoverLabel* details = card.DetailsLink();
    ASSERT_TRUE(details->isVisible());
    // A fixed 32-bit format lets the colours be compared exactly.
    const QImage shot = details->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int magenta = 0;
    int arrow = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // The arrow is looked for in the first 12 columns. Each comparison adds 0 or 1, so the two
        // sums count pixels of the ground colour and of the arrow's.
        for (int x = 0; x < 12; ++x) {
            const QColor c = shot.pixelColor(x, y);
            magenta += c == QColor(255, 0, 255);
            arrow += c == QColor(40, 90, 200);
        }
    }
    EXPECT_EQ(magenta, 0);
    EXPECT_GT(arrow, 6) << "the arrow itself is still drawn";
}

TEST_F(UserCardTest, TheCardStandsBesideTheMainWindowAndFollowsIt)
{
    CMainDlg& main = SignedIn();
    // Positions are counted from the usable screen area, so a task bar or a screen that does not
    // begin at 0 does not disturb the cases.
    const QRect area = main.screen()->availableGeometry();
    const int cardWidth = CUserCardDlg::kWidth;
    struct Case {
        const char* what;
        QPoint mainAt;
        bool fromTree;
        int treeY;
        QPoint cardAt; // relative to the main window's top left, x of -1: beside its right edge
    };
    // From a tree the left edge counts 38 pixels further in: a window at 290 leaves 328 pixels,
    // enough for the card, while one at 250 leaves 288 and sends it to the right side.
    const Case cases[] = {
        {"room on the left", QPoint(area.left() + 400, area.top() + 20), false, 0, QPoint(-cardWidth, 60)},
        {"no room on the left", QPoint(area.left() + 100, area.top() + 20), false, 0, QPoint(-1, 60)},
        {"from a tree, the left edge counts 38 pixels inward", QPoint(area.left() + 290, area.top() + 20), true, 150,
         QPoint(38 - cardWidth, 150)},
        {"from a tree without room", QPoint(area.left() + 250, area.top() + 20), true, 150, QPoint(-1, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.move(c.mainAt);
        if (c.fromTree)
            main.UserCards().ShowAt(main.Tree(), main.y() + c.treeY, main.FindContact(20001), 0, 0);
        else
            main.UserCards().Show(CUserCardDlg::kOtherCard, main.FindContact(20001), 0, 0);
        ASSERT_NE(main.UserCards().Card(), nullptr);
        // On the right the card overlaps the window by three pixels. On the left its right edge
        // meets the window's left edge, or lies 38 pixels inside it when opened from a tree.
        const QPoint expected(c.cardAt.x() == -1 ? main.width() - 3 : c.cardAt.x(), c.cardAt.y());
        EXPECT_EQ(main.UserCards().Card()->pos() - main.pos(), expected);
        // The card keeps its place beside the window when the window moves.
        main.move(main.pos() + QPoint(0, 10));
        EXPECT_EQ(main.UserCards().Card()->pos() - main.pos(), expected);
    }

    // Low on the screen the card's bottom stays on it.
    main.move(area.left() + 100, area.bottom() - 100);
    main.UserCards().Show(CUserCardDlg::kOtherCard, main.FindContact(20001), 0, 0);
    EXPECT_EQ(main.UserCards().Card()->geometry().bottom(), area.bottom());

    // Minimised, the main window takes the card away.
    main.showMinimized();
    EXPECT_EQ(main.UserCards().Card(), nullptr);
}
