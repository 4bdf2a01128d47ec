// The user card as a deployment shapes it in "VorlanConfig.ini": the shop link, which asks the updater
// servers for the user's shop, and the own display name, which stays read-only unless the deployment lets
// the user change it.

#include "ClientSettings.h"
#include "ContactsArea.h"
#include "GbkText.h"
#include "HoverLabel.h"
#include "MainHeadPanel.h"
#include "MainWindowTestSupport.h"
#include "PortraitCtrl.h"
#include "UserCardController.h"
#include "UserCardDlg.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

using namespace shelltest;

namespace {

// Takes the place of the system browser. Qt finds the open slot by its name, so the class needs
// Q_OBJECT and, being defined in a .cpp, the moc include at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they were opened. Nothing empties the list during a test, so a second
    // opened shop makes the count 2.
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back(url); }
};

class UserCardSwitchesTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The registration is process-wide and covers the http scheme alone. The slot name is a
        // string, so renaming open() would still compile but the addresses would no longer arrive.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    }

    void TearDown() override
    {
        // Unregistered while m_urls still exists, so that Qt is not left with a handler belonging
        // to a finished test.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        MainWindowTest::TearDown();
        // The settings are global, so they go back to defaults and are loaded again. Otherwise the
        // switches of this test would carry into the next one.
        g_ClientSettings = ClientSettings();
        LoadGlobalConfiguration();
    }

    // The program starts over these switches and the user signs in with one contact.
    CMainDlg& StartWith(const QByteArray& switches)
    {
        // The order matters: the file must be written and closed before the settings are loaded,
        // and the window is made after that so that it starts under the new switches.
        QFile file(m_home.file(QStringLiteral("VorlanConfig.ini")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // With empty switches the section has no key at all, which is how a test reaches the
        // default of a switch.
        file.write("[ClientSettings]\n" + switches + "\n");
        file.close();
        // Starts from defaults, so a switch that is absent from the file cannot keep the value of
        // the previous case.
        g_ClientSettings = ClientSettings();
        LoadGlobalConfiguration();
        CMainDlg& main = MakeWindow();
        g_dwLoginUid = 10001;
        InitUserStore(10001);
        main.OnLoginSuccess();
        SetRecordText(main.m_ownUser.nick, "Me");
        auto contact = std::make_unique<UserRecord>();
        // OpenContactCard looks the contact up by this number, and the shop query is expected to
        // carry it.
        contact->uid = 20001;
        // Records hold GBK bytes, so Chinese text is converted on the way in and, where a test
        // compares it, on the way out.
        SetRecordText(contact->nick, QStringToGbk(QStringLiteral("小红")));
        SetRecordText(contact->status, "online");
        main.m_listContacts.push_back(std::move(contact));
        return main;
    }

    CUserCardDlg& OpenOwnCard(CMainDlg& main)
    {
        // Goes through the link in the header as the user would. The returned reference is good
        // only until the card closes, which a click on the shop link brings about.
        QTest::mouseClick(main.ContactsArea().HeadPanel()->CardLink(), Qt::LeftButton);
        EXPECT_NE(main.UserCards().Card(), nullptr);
        return *main.UserCards().Card();
    }

    CUserCardDlg& OpenContactCard(CMainDlg& main)
    {
        // Asks the controller directly instead of clicking in the tree. It needs the contact that
        // StartWith added.
        main.UserCards().Show(CUserCardDlg::kOtherCard, main.FindContact(20001), 0, 0);
        EXPECT_NE(main.UserCards().Card(), nullptr);
        return *main.UserCards().Card();
    }

    std::vector<std::string> Queries() const
    {
        std::vector<std::string> queries;
        for (const std::string& line : log) {
            // rfind with start position 0 can match only at the beginning, so this is a "starts
            // with" check that skips the other log entries.
            if (line.rfind("updater query ", 0) == 0)
                queries.push_back(line);
        }
        return queries;
    }

    UrlCatcher m_urls;
};

} // namespace

TEST_F(UserCardSwitchesTest, OnlyShopLinkModeTwoOffersTheShopLink)
{
    const struct {
        const char* line;
        // The last case has no key and still offers the link, so the default acts like mode 2.
        bool offered;
    } cases[] = {{"nShopLinkMode=0", false}, {"nShopLinkMode=1", false}, {"nShopLinkMode=2", true}, {"", true}};
    for (const auto& c : cases) {
        CMainDlg& main = StartWith(c.line);
        CUserCardDlg& card = OpenContactCard(main);
        EXPECT_EQ(card.ShopLink()->isVisible(), c.offered) << c.line;
        EXPECT_EQ(card.ShopLabel()->isVisible(), c.offered) << c.line;
        // The texts are expected in the hidden cases too: the mode changes visibility, not
        // content.
        EXPECT_EQ(card.ShopLabel()->text(), QStringLiteral("商 城 店 铺："));
        EXPECT_EQ(card.ShopLink()->text(), QStringLiteral("查看 小红 的店铺"));
        // Drops the window and its card, so the next case builds its own under the new switches.
        m_dlg.reset();
    }
}

TEST_F(UserCardSwitchesTest, TheShopLinkAsksTheUpdaterServersForTheUsersNumberAndOpensTheShop)
{
    CMainDlg& main = StartWith("nShopLinkMode=2");
    // Set before the click, because the fake updater hands it out as the answer to the query.
    updater.shopReply = "http://127.0.0.1:9/shop/20001";
    QPointer<CUserCardDlg> card = &OpenContactCard(main);
    QTest::mouseClick(card->ShopLink(), Qt::LeftButton);
    // The outcome of the click is checked after the queued work has run.
    RunQueued();
    // Comparing the whole list proves that one query went out and that it carried the contact's
    // number, not the user's own 10001.
    EXPECT_EQ(Queries(), std::vector<std::string>{"updater query 20001"});
    ASSERT_EQ(m_urls.opened.size(), 1);
    EXPECT_EQ(m_urls.opened[0], QUrl(QStringLiteral("http://127.0.0.1:9/shop/20001")));
    EXPECT_TRUE(prompter.Questions().empty());
    EXPECT_EQ(main.UserCards().Card(), nullptr) << "the card closes after the link";

    // The own card asks for the own shop.
    updater.shopReply = "http://127.0.0.1:9/shop/10001";
    CUserCardDlg& own = OpenOwnCard(main);
    EXPECT_EQ(own.ShopLink()->text(), QStringLiteral("Me 的店铺"));
    QTest::mouseClick(own.ShopLink(), Qt::LeftButton);
    RunQueued();
    // The log still holds the query for 20001, so only the last entry belongs to the own card.
    EXPECT_EQ(Queries().back(), "updater query 10001");
    EXPECT_EQ(m_urls.opened.size(), 2);
}

TEST_F(UserCardSwitchesTest, AShopQueryWithoutAWebAddressSaysSoAndOpensNothing)
{
    CMainDlg& main = StartWith("nShopLinkMode=2");
    // No answer (no server, a timeout or a short reply), an answer that is no web address.
    for (const char* reply : {"", "12345", "file:///etc/passwd", "javascript:alert(1)"}) {
        updater.shopReply = reply;
        // The prompter keeps its questions across the loop, so each reply is measured against the
        // count before it: the first goes from 0 to 1, the fourth from 3 to 4.
        const std::size_t asked = prompter.Questions().size();
        CUserCardDlg& card = OpenContactCard(main);
        QTest::mouseClick(card.ShopLink(), Qt::LeftButton);
        RunQueued();
        ASSERT_EQ(prompter.Questions().size(), asked + 1) << reply;
        EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("没有找到该用户的店铺。"));
        EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("提示"));
        EXPECT_EQ(main.UserCards().Card(), nullptr);
    }
    EXPECT_TRUE(m_urls.opened.isEmpty());
}

TEST_F(UserCardSwitchesTest, ACardClosedWhileItsShopQueryWaitsIsLeftAlone)
{
    CMainDlg& main = StartWith("nShopLinkMode=2");
    updater.shopReply = "http://127.0.0.1:9/shop/20001";
    QPointer<CUserCardDlg> card = &OpenContactCard(main);
    // Runs in the middle of the query and destroys the card before the answer is used. Close alone
    // would leave the object alive until its deferred deletion is handled, so that is forced here.
    updater.duringQuery = [&] {
        card->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QTest::mouseClick(card->ShopLink(), Qt::LeftButton);
    RunQueued();
    // The QPointer has become null, so the card was really gone. A valid address came back all the
    // same, yet neither the shop nor a message may appear.
    EXPECT_FALSE(card);
    EXPECT_TRUE(m_urls.opened.isEmpty());
    EXPECT_TRUE(prompter.Questions().empty());
}

TEST_F(UserCardSwitchesTest, TheOwnDisplayNameIsEditableOnlyWhenTheDeploymentAllowsIt)
{
    for (const char* line : {"bCardOptionB=1", "bCardOptionB=0"}) {
        // The switch works in reverse: bCardOptionB=0 makes the name editable and 1 keeps it
        // read-only.
        const bool editable = std::string(line) == "bCardOptionB=0";
        CMainDlg& main = StartWith(line);
        CUserCardDlg& own = OpenOwnCard(main);
        EXPECT_EQ(own.SignNameEdit()->isVisible(), editable) << line;
        EXPECT_EQ(own.SignNameEdit()->isReadOnly(), !editable) << line;
        EXPECT_EQ(own.SignNameLink()->isVisible(), editable) << line;
        EXPECT_EQ(own.StatusEdit()->isVisible(), !editable) << line << ": the name takes the presence row";
        // Nothing of the row hides under the portrait or under another control.
        if (editable) {
            const QRect portrait = own.Portrait()->geometry();
            EXPECT_FALSE(own.SignNameLink()->geometry().intersects(portrait));
            EXPECT_FALSE(own.SignNameEdit()->geometry().intersects(own.SignNameLink()->geometry()));
            // With the name row in place, the signature field must still end at the same right
            // edge as the number field.
            EXPECT_EQ(own.SignatureEdit()->geometry().right(), own.UidEdit()->geometry().right());
        }

        // Another user's display name is never edited here.
        CUserCardDlg& other = OpenContactCard(main);
        EXPECT_FALSE(other.SignNameEdit()->isVisible()) << line;
        EXPECT_TRUE(other.SignNameEdit()->isReadOnly()) << line;
        EXPECT_FALSE(other.SignNameLink()->isVisible()) << line;
        EXPECT_TRUE(other.StatusEdit()->isVisible()) << line;
        m_dlg.reset();
    }
}

TEST_F(UserCardSwitchesTest, AnEditedOwnDisplayNameIsStoredAndShownInTheHeader)
{
    CMainDlg& main = StartWith("bCardOptionB=0");
    CUserCardDlg& own = OpenOwnCard(main);
    own.SignNameEdit()->setText(QStringLiteral("老板"));
    QTest::mouseClick(own.SignNameLink(), Qt::LeftButton);
    // The store returns GBK, two bytes for each of these characters, so the name takes four bytes
    // and a terminator.
    char stored[80] = {};
    ASSERT_TRUE(GetTextParam(10001, "private_sign", stored, sizeof stored));
    EXPECT_EQ(GbkToQString(stored), QStringLiteral("老板"));
    // One save has to reach the user store, the global settings, the own record and the header.
    // Missing one would leave the old name showing somewhere.
    EXPECT_EQ(GbkToQString(RecordText(g_Settings.szSignName)), QStringLiteral("老板"));
    EXPECT_EQ(GbkToQString(RecordText(main.m_ownUser.signName)), QStringLiteral("老板"));
    EXPECT_TRUE(main.ContactsArea().HeadPanel()->NameText().contains(QStringLiteral("老板")))
        << main.ContactsArea().HeadPanel()->NameText().toStdString();
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("修改个人信息成功!"));
}

#include "UserCardSwitchesTest.moc"
