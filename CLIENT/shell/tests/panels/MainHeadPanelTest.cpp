/*
 * Tests the head panel in two settings. After SignedIn() it is the panel inside the main window,
 * where clicks really open the status menu, the own card or a web address. From HostedPanel() it
 * stands alone with a RecordingHost, which turns its requests into words in m_asked that a test
 * compares as a whole list. Mouse positions come from the rectangles the panel itself reports, and
 * settings reach it through the configuration file in the test's home folder.
 */
#include "ContactsArea.h"
#include "GbkText.h"
#include "HeadPanelHost.h"
#include "HeaderText.h"
#include "HoverLabel.h"
#include "MainHeadPanel.h"
#include "MainWindowTestSupport.h"
#include "MenuXP.h"
#include "PortraitWnd.h"
#include "PresenceController.h"
#include "ToolkitFont.h"
#include "UserCardController.h"
#include "UserCardDlg.h"

#include <QDesktopServices>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

// The web addresses the program hands to the browser.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Sends http addresses given to QDesktopServices to the slot instead of a browser. Qt finds
    // the slot by its name, hence Q_OBJECT here and the moc file included at the end.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    // The handler is global to the program; left registered, it would point to a destroyed object.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back(url); }
};

// A host that writes down what the panel asks of it.
class RecordingHost final : public IHeadPanelHost {
public:
    // The panel takes ownership of the host, so the record lives in the fixture, where the test
    // can still read it, and the host keeps a reference.
    explicit RecordingHost(std::vector<std::string>& asked) : m_asked(asked) {}

    CPortraitManager* PortraitManager() override { return nullptr; }
    std::uint32_t LoginUid() const override { return 10001; }
    void OwnPortraitChanged() override { m_asked.push_back("portrait"); }
    void ShowStatusMenu() override { m_asked.push_back("menu"); }
    void ShowOwnCard() override { m_asked.push_back("card"); }
    void OwnStateChanged(const QString& text) override { m_asked.push_back("state " + text.toStdString()); }

private:
    std::vector<std::string>& m_asked;
};

class MainHeadPanelTest : public MainWindowTest {
protected:
    CMainDlg& SignedIn()
    {
        CMainDlg& main = MakeWindow();
        // The uid is in place before OnLoginSuccess() runs; the card tests look for the same 10001
        // on the own card.
        g_dwLoginUid = 10001;
        main.OnLoginSuccess();
        return main;
    }

    // A panel of its own, asking a recording host.
    CMainHeadPanel& HostedPanel()
    {
        auto* panel = new CMainHeadPanel;
        // The host is set before Create(), so requests made during creation would be recorded as
        // well. The size follows, since the tests take their click points from the panel's
        // rectangles.
        panel->SetHost(std::make_unique<RecordingHost>(m_asked));
        panel->Create(&m_parent);
        panel->resize(260, 80);
        return *panel;
    }

    void WriteConfig(const QByteArray& text)
    {
        // WriteOnly empties the file first, so a case sees its own text and no keys of the case
        // before.
        QFile file(m_home.file("VorlanConfig.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Stands before m_parent so that it is destroyed after it: the recording host refers to this
    // list.
    std::vector<std::string> m_asked;
    QWidget m_parent;
};

} // namespace

TEST_F(MainHeadPanelTest, AnOverLongSignatureEndsInDotsWithoutASplitCharacter)
{
    CMainDlg& main = SignedIn();
    CMainHeadPanel& panel = *main.ContactsArea().HeadPanel();
    QString typed;
    // 13 letters and 36 two-byte characters, 85 bytes in GBK. Mixing the two keeps character
    // bounds off a fixed two-byte step, so a cut by bytes alone could split a character.
    for (int i = 0; i < 49; ++i)
        typed += i % 4 == 0 ? QStringLiteral("a") : QStringLiteral("签");
    SetRecordText(g_Settings.szSignName, QStringToGbk(QStringLiteral("小明")));
    SetRecordText(g_Settings.szSignText, QStringToGbk(typed));
    main.Presence().ShowOwnStatus("Me", "online");

    const QString line = panel.LineText();
    ASSERT_TRUE(line.startsWith(QStringLiteral("小明("))) << line.toStdString();
    ASSERT_TRUE(line.endsWith(QStringLiteral("...)(在线)"))) << line.toStdString();
    // Takes off the three characters of "小明(" in front and the eight of "...)(在线)" behind. What is
    // left has to be a beginning of the typed text.
    const QString kept = line.mid(3, line.size() - 3 - 8);
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_TRUE(typed.startsWith(kept)) << kept.toStdString();
    // Half a character would turn into the replacement character when decoded.
    EXPECT_FALSE(kept.contains(QChar::ReplacementCharacter));
    EXPECT_LE(QFontMetrics(ToolkitFont(12, QFont::Bold)).horizontalAdvance(line), panel.TextRect().width());

    // A wider window gives the signature more room.
    main.resize(main.width() + 200, main.height());
    // The signature is still cut at the first width, so a line fitted anew to the wider panel must
    // hold more of it.
    EXPECT_GT(panel.LineText().size(), line.size());
}

TEST_F(MainHeadPanelTest, TheLinksShowTheirWholeTextAtTheDefaultAndTheSmallestWindowSize)
{
    CMainDlg& main = SignedIn();
    CMainHeadPanel& panel = *main.ContactsArea().HeadPanel();
    main.show();
    // Both sizes are read before the loop resizes the window, so the first is really the default
    // one.
    const QSize sizes[] = {main.size(), main.minimumSize()};
    for (const QSize& size : sizes) {
        main.resize(size);
        // Lets the layout settle, as the geometry checked below depends on it.
        QCoreApplication::processEvents();
        for (const char* text : {"行业搜索", "我的名片"}) {
            SCOPED_TRACE(text);
            CHoverLabel* link = nullptr;
            for (CHoverLabel* candidate : panel.findChildren<CHoverLabel*>()) {
                if (candidate->text() == QString::fromUtf8(text))
                    link = candidate;
            }
            ASSERT_NE(link, nullptr);
            EXPECT_TRUE(link->isVisible());
            // Below its size hint a label would cut off part of its text.
            EXPECT_GE(link->width(), link->sizeHint().width());
            EXPECT_GE(link->height(), link->sizeHint().height());
            // Room for the underline below the centred text.
            EXPECT_GE(link->height(), QFontMetrics(link->font()).height() + 4);
            EXPECT_TRUE(panel.rect().contains(link->geometry())) << size.width() << "x" << size.height();
        }
    }
}

TEST_F(MainHeadPanelTest, BrokenStoredTextsAreShownWithoutTheirBrokenByte)
{
    CMainDlg& main = SignedIn();
    // A lead byte with nothing after it, as a cut store value may end.
    SetRecordText(g_Settings.szSignName, std::string("Li\xD5"));
    SetRecordText(g_Settings.szSignText, "");
    main.Presence().ShowOwnStatus("Li", "busy");
    EXPECT_TRUE(main.ContactsArea().HeadPanel()->LineText().endsWith(QStringLiteral("(忙碌)")));
    EXPECT_TRUE(main.ContactsArea().HeadPanel()->LineText().startsWith(QStringLiteral("Li")));
}

TEST_F(MainHeadPanelTest, ThePressAndTheReleaseDecideBetweenStatusMenuAndOwnCard)
{
    CMainDlg& main = SignedIn();
    CMainHeadPanel& panel = *main.ContactsArea().HeadPanel();
    const QPoint text = panel.TextRect().center();
    const QPoint card = panel.CardAreaRect().center();

    // Pressed on the line and let go over the card area: the own card, not the menu.
    QTest::mousePress(&panel, Qt::LeftButton, {}, text);
    // The release point chooses what opens; the press has only to land on the line or the card
    // area.
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, card);
    ASSERT_NE(main.UserCards().Card(), nullptr);
    EXPECT_EQ(main.UserCards().Card()->ShownUid(), 10001u);
    EXPECT_EQ(main.UserCards().Card()->EditMode(), CUserCardDlg::kOwnCard);
    EXPECT_EQ(main.findChild<CMenuXP*>(QStringLiteral("statusMenu")), nullptr);

    QTest::mouseClick(&panel, Qt::LeftButton, {}, text);
    auto* menu = main.findChild<CMenuXP*>(QStringLiteral("statusMenu"));
    ASSERT_NE(menu, nullptr);
    menu->close();

    // Elsewhere on the panel nothing happens.
    main.UserCards().Destroy();
    // The card of the first part must be gone, or the last check could not tell it from one opened
    // by the click that follows.
    RunQueued();
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(panel.width() - 3, panel.height() - 3));
    EXPECT_EQ(main.UserCards().Card(), nullptr);
}

TEST_F(MainHeadPanelTest, TheCardLinkOpensTheOwnCard)
{
    CMainDlg& main = SignedIn();
    QTest::mouseClick(main.ContactsArea().HeadPanel()->CardLink(), Qt::LeftButton);
    ASSERT_NE(main.UserCards().Card(), nullptr);
    EXPECT_TRUE(main.UserCards().Card()->isVisible());
    EXPECT_EQ(main.UserCards().Card()->ShownUid(), 10001u);
    EXPECT_EQ(main.ContactsArea().HeadPanel()->CardLink()->text(), QStringLiteral("我的名片"));
    EXPECT_EQ(main.ContactsArea().HeadPanel()->SearchLink()->text(), QStringLiteral("行业搜索"));
}

TEST_F(MainHeadPanelTest, TheSearchLinkOpensTheWebSearchHomeTheDeploymentNames)
{
    const struct {
        const char* what;
        QByteArray config;
        QUrl opened;
    } cases[] = {
        {"no setting", "[interface]\r\n", QUrl(QStringLiteral("http://search.vorlan.example/"))},
        {"the deployment's", "[WebSites]\r\nSearchHome=http://127.0.0.1:9/search\r\n",
         QUrl(QStringLiteral("http://127.0.0.1:9/search"))},
    };
    // One window serves both cases and is made before either configuration is written, so the
    // address has to be looked up at the click and not kept from the start.
    CMainDlg& main = SignedIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteConfig(c.config);
        // Made anew in each round, so the list starts empty and holds just the address of this
        // click.
        OpenedUrls urls;
        QTest::mouseClick(main.ContactsArea().HeadPanel()->SearchLink(), Qt::LeftButton);
        EXPECT_EQ(urls.opened, QList<QUrl>{c.opened});
    }
}

TEST_F(MainHeadPanelTest, ThePortraitStandsWhereTheConfigurationSays)
{
    struct Case {
        const char* what;
        QByteArray config;
        QPoint pos;
    };
    // A missing or empty value counts as 0. Of 1234567 the first five digits are read, giving
    // 12345.
    const Case cases[] = {
        {"no keys", "[interface]\r\n", QPoint(0, 0)},
        {"both keys", "[interface]\r\nmain_status_bmp_offsetx=7\r\nmain_status_bmp_offsety=9\r\n", QPoint(7, 9)},
        {"empty values", "[interface]\r\nmain_status_bmp_offsetx=\r\nmain_status_bmp_offsety=3\r\n", QPoint(0, 3)},
        {"at most five digits are read", "[interface]\r\nmain_status_bmp_offsetx=1234567\r\n", QPoint(12345, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteConfig(c.config);
        QWidget parentWidget;
        // The position is checked on a new panel per case, created after its configuration is
        // written.
        auto* panel = new CMainHeadPanel;
        panel->Create(&parentWidget);
        EXPECT_EQ(panel->PortraitPos(), c.pos);
        EXPECT_EQ(panel->PortraitWindow().geometry(), QRect(c.pos, QSize(50, 50)));
    }
}

TEST_F(MainHeadPanelTest, ThePressAndTheReleaseTellTheHostWhatToOpen)
{
    // The values are indexes into points[] below, so both must keep the same order.
    enum Where { kText, kCard, kElsewhere };
    const struct {
        const char* what;
        Where press;
        Where release;
        Qt::MouseButton button;
        std::vector<std::string> asked;
    } cases[] = {
        {"on the line", kText, kText, Qt::LeftButton, {"menu"}},
        {"from the line to the card area", kText, kCard, Qt::LeftButton, {"card"}},
        {"on the card area", kCard, kCard, Qt::LeftButton, {"card"}},
        {"from the card area to the line", kCard, kText, Qt::LeftButton, {"menu"}},
        {"from the line to elsewhere", kText, kElsewhere, Qt::LeftButton, {}},
        {"pressed elsewhere", kElsewhere, kText, Qt::LeftButton, {}},
        {"the right button", kText, kText, Qt::RightButton, {}},
    };
    // The same panel goes through all the cases, so a press must not linger: after "from the line
    // to elsewhere", a press elsewhere released on the line still has to ask for nothing.
    CMainHeadPanel& panel = HostedPanel();
    const QPoint points[] = {panel.TextRect().center(), panel.CardAreaRect().center(),
                             QPoint(panel.width() - 3, panel.height() - 3)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_asked.clear();
        QTest::mousePress(&panel, c.button, {}, points[c.press]);
        QTest::mouseRelease(&panel, c.button, {}, points[c.release]);
        EXPECT_EQ(m_asked, c.asked);
    }
}

TEST_F(MainHeadPanelTest, TheHostHearsOfTheCardLinkAndThePresence)
{
    CMainHeadPanel& panel = HostedPanel();
    QTest::mouseClick(panel.CardLink(), Qt::LeftButton);
    panel.SetStateText(QStringToGbk(QStringLiteral("忙碌")));
    panel.SetNameText("Me");
    // Setting the state tells the host, setting the name does not. The list is not cleared after
    // HostedPanel(), so creating the panel must not have asked for anything either. The state goes
    // in as GBK and is recorded as UTF-8.
    EXPECT_EQ(m_asked, (std::vector<std::string>{"card", "state 忙碌"}));
    EXPECT_EQ(panel.StateText(), QStringLiteral("忙碌"));
}

#include "MainHeadPanelTest.moc"
