/*
 * Drives the search bar with synthetic focus, key and mouse events and compares the addresses it
 * asks the desktop to open; a last test checks addresses built from the settings file. OpenedUrls
 * takes over http addresses, so they are recorded instead of reaching a browser. The user store
 * lives in a temporary home and outlasts a single bar, so a test can close one bar, open another
 * and see what was remembered.
 */
#include "BitmapRgnButton.h"
#include "SkinComboBox.h"
#include "SkinEdit.h"
#include "TestSupport.h"
#include "TypedText.h"
#include "UserSettings.h"
#include "Vormmng.h"
#include "WebSearchBar.h"
#include "WebSites.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr std::uint32_t kUid = 10001;

class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Qt finds the receiver by the name "open", so that method has to stay a slot with this name.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    // Unregistered here so that a later http address is not sent to a destroyed object.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QList<QByteArray> opened;
public Q_SLOTS:
    // The encoded form keeps the percent escapes, so the tests can compare the exact bytes of the
    // keyword.
    void open(const QUrl& url) { opened.push_back(url.toEncoded()); }
};

class WebSearchBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VormmngStartup();
        // The root folder is set before the user store is created, so that the store lands in the
        // temporary home.
        VormmngSetRootFolder((home.path() + "/Users/").toUtf8().constData());
        InitUserStore(kUid);
    }
    void TearDown() override
    {
        // The bar is destroyed while the user store beneath it is still up.
        bar.reset();
        VormmngShutdown();
        VormmngFinish();
    }
    // A second call builds the new bar before the old one is destroyed, and references to the old
    // one then dangle. Tests that need the old bar gone first reset it themselves.
    CWebSearchBar& Open()
    {
        bar = std::make_unique<CWebSearchBar>(kUid);
        bar->resize(240, 28);
        bar->show();
        return *bar;
    }
    // Types into the keyword box the way a user does and presses Enter.
    void SearchFor(const QString& keyword)
    {
        // The focus event is sent directly, so the test does not depend on the window being
        // active. selectAll then lets the typed text replace the previous keyword.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(bar->KeywordEdit(), &in);
        bar->KeywordEdit()->selectAll();
        vortest::TypeText(bar->KeywordEdit(), keyword);
        QTest::keyClick(bar->KeywordEdit(), Qt::Key_Return);
    }

    vortest::TempHome home;
    OpenedUrls urls;
    std::unique_ptr<CWebSearchBar> bar;
};

TEST_F(WebSearchBarTest, TheKindsTextStaysClearOfTheBoxFrame)
{
    CSkinComboBox* kinds = Open().KindList();
    ASSERT_EQ(kinds->currentText(), QStringLiteral("企业"));
    const QImage shot = kinds->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Leaves out the rightmost 17 pixels, so that nothing drawn there counts as text.
    const int textRight = shot.width() - 2 - 15;
    // Counts the pixels of a row that are darker than middle grey.
    const auto inkInRow = [&](int y) {
        int ink = 0;
        for (int x = 1; x < textRight; ++x)
            ink += qGray(shot.pixel(x, y)) < 128;
        return ink;
    };
    int textInk = 0;
    for (int y = 1; y < shot.height() - 1; ++y)
        textInk += inkInRow(y);
    EXPECT_GT(textInk, 20) << "the kind is written";
    // The left edge at half height supplies the frame colour; a letter reaching into the bottom
    // row would break the match.
    const QColor frame = shot.pixelColor(0, shot.height() / 2);
    for (int x = 1; x < textRight; ++x)
        EXPECT_EQ(shot.pixelColor(x, shot.height() - 1), frame) << "bottom frame at x " << x;
    int first = -1;
    int last = -1;
    for (int y = 1; y < shot.height() - 1; ++y) {
        if (inkInRow(y) == 0)
            continue;
        first = first < 0 ? y : first;
        last = y;
    }
    // Both count blank rows inside the frame. With a height of 22 and ink in rows 6 to 15, above
    // is 6 - 1 = 5 and below is 22 - 2 - 15 = 5.
    const int above = first - 1;
    const int below = shot.height() - 2 - last;
    EXPECT_GE(below, 2) << "air between the text and the bottom frame";
    EXPECT_LE(std::abs(above - below), 1) << "the text stands in the middle: " << above << " above, " << below << " below";
}

TEST_F(WebSearchBarTest, KeywordGoesEncodedIntoThePortalsSearchPage)
{
    CWebSearchBar& searchBar = Open();
    ASSERT_EQ(searchBar.KindList()->count(), 3);
    EXPECT_EQ(searchBar.KindList()->itemText(0), QStringLiteral("企业"));
    EXPECT_EQ(searchBar.KindList()->currentIndex(), 0);
    EXPECT_TRUE(searchBar.ShowsHint());
    SearchFor(QStringLiteral("a&b c"));
    searchBar.KindList()->setCurrentIndex(1);
    SearchFor(QStringLiteral("服装"));
    searchBar.KindList()->setCurrentIndex(2);
    SearchFor(QStringLiteral("x+y"));
    ASSERT_EQ(urls.opened.size(), 3);
    // Each kind leads to its own path. Characters with a meaning in a query are escaped, & as %26
    // and + as %2B, and Chinese text goes out as its GBK bytes, two per character.
    EXPECT_EQ(urls.opened[0], QByteArray("http://trade.vorlan.example/sc/p1.html?keywords=a%26b%20c"));
    EXPECT_EQ(urls.opened[1], QByteArray("http://trade.vorlan.example/sp/part/p1.html?keywords=%B7%FE%D7%B0"));
    EXPECT_EQ(urls.opened[2], QByteArray("http://trade.vorlan.example/search/buy/p1.html?keywords=x%2By"));
}

TEST_F(WebSearchBarTest, HintOrEmptyKeywordOpensNothing)
{
    CWebSearchBar& searchBar = Open();
    // The box still shows its hint here, which must not be taken for a keyword.
    QTest::mouseClick(searchBar.SearchButton(), Qt::LeftButton);
    SearchFor(QString());
    EXPECT_TRUE(urls.opened.isEmpty());
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(searchBar.KeywordEdit(), &out);
    EXPECT_TRUE(searchBar.ShowsHint()) << "an empty box shows the hint again";
}

TEST_F(WebSearchBarTest, TheChosenKindIsRememberedAndAnOutOfRangeOneIgnored)
{
    Open().KindList()->setCurrentIndex(2);
    bar.reset();
    char stored[16] = {};
    ASSERT_TRUE(GetTextParam(kUid, "search_bar_current_select", stored, sizeof stored));
    EXPECT_STREQ(stored, "2");
    EXPECT_EQ(Open().KindList()->currentIndex(), 2);
    bar.reset();
    // The three kinds have the indexes 0 to 2, so a stored 5 matches none and the new bar starts
    // at the first.
    ASSERT_TRUE(SetTextParam(kUid, "search_bar_current_select", "5"));
    EXPECT_EQ(Open().KindList()->currentIndex(), 0);
}

TEST(WebSitesTest, FixedAddressesComeFromTheSettings)
{
    vortest::TempHome home;
    char text[256] = {};
    EXPECT_EQ(GetPasswordRecoveryUrl(text, sizeof text), 1);
    EXPECT_STREQ(text, "http://www.vorlan.example/getpassword.asp");
    EXPECT_EQ(GetHomeHostName(text, sizeof text), 0);
    EXPECT_STREQ(text, "www.vorlan.example");
    // The first checks ran without this file and saw the built-in addresses; the same calls now
    // have to pick up the new settings.
    QFile config(home.file(QStringLiteral("VorlanConfig.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[WebSites]\r\nHomePage=https://portal.example.org\r\nTradePortal=http://trade.example.org/\r\n");
    config.close();
    EXPECT_EQ(GetPasswordRecoveryUrl(text, sizeof text), 1);
    EXPECT_STREQ(text, "https://portal.example.org/getpassword.asp");
    char title[16] = {};
    // TradePortal ends in a slash and HomePage does not, yet both join their path with exactly
    // one. Index 3 is one past the last kind and is refused with 0.
    EXPECT_EQ(BuildTradeSearchUrl(0, text, sizeof text, title, sizeof title, "k"), 1);
    EXPECT_STREQ(text, "http://trade.example.org/sc/p1.html?keywords=k");
    EXPECT_EQ(BuildTradeSearchUrl(3, text, sizeof text, title, sizeof title, "k"), 0);
}

} // namespace

#include "WebSearchBarTest.moc"
