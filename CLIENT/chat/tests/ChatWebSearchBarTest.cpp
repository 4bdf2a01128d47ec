/*
 * Types words into the chat window's search box and checks which web addresses would be opened.
 * OpenedUrls stands in for the browser: while it lives, QDesktopServices hands it http and https
 * addresses, and the tests compare its list with the expected ones. Focus events are sent by hand
 * because the box swaps its hint text on gaining and losing focus.
 */
#include "ChatDlgTestSupport.h"

#include "ChatWebSearchBar.h"
#include "BitmapRgnButton.h"
#include "SkinComboBox.h"
#include "TypedText.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

using namespace chattest;

namespace {

// QDesktopServices calls the open slot by name through Qt's meta-object system, hence Q_OBJECT and
// the .moc include at the end.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls()
    {
        for (const char* scheme : { "http", "https" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers point at this object, so they must be removed before it goes away.
    ~OpenedUrls() override
    {
        for (const char* scheme : { "http", "https" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QByteArray> opened;
public Q_SLOTS:
    // Stores the encoded form, since the tests check the percent escapes themselves.
    void open(const QUrl& url) { opened.push_back(url.toEncoded()); }
};

// Delivered directly to the widget, so the test does not depend on the window being active on the
// desktop.
void SendFocus(QWidget* widget, QEvent::Type type)
{
    QFocusEvent event(type, Qt::MouseFocusReason);
    QApplication::sendEvent(widget, &event);
}

class ChatWebSearchBarTest : public ChatDlgTest {
protected:
    // Types the words into the chat window's search box the way a user does and presses Enter.
    void searchFor(CChatWebSearchBar& bar, const QString& words)
    {
        QLineEdit* edit = bar.WordBox()->lineEdit();
        // Gaining the focus removes the hint; selecting and deleting then clears words left from
        // an earlier search, so searches can follow each other.
        SendFocus(edit, QEvent::FocusIn);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        vortest::TypeText(edit, words);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    OpenedUrls urls;
};

const QByteArray kResult = "http://search.vorlan.example/search?q=";

TEST_F(ChatWebSearchBarTest, WordsGoEncodedIntoTheResultAddress)
{
    CChatDlg& dlg = Open();
    CChatWebSearchBar* bar = dlg.SearchBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->ShowsHint());
    EXPECT_EQ(bar->WordBox()->currentText(), QStringLiteral("请输入要搜索的关键字 ..."));

    // Characters with a meaning in a query are escaped: & becomes %26, + becomes %2B and a blank
    // %20. Chinese words are sent as GBK bytes, two for each character.
    searchFor(*bar, QStringLiteral("a&b c"));
    searchFor(*bar, QStringLiteral("  a+b&c"));
    searchFor(*bar, QStringLiteral("服装"));
    ASSERT_EQ(urls.opened.size(), 3);
    EXPECT_EQ(urls.opened[0], kResult + "a%26b%20c");
    EXPECT_EQ(urls.opened[1], kResult + "a%2Bb%26c") << "leading blanks are dropped";
    EXPECT_EQ(urls.opened[2], kResult + "%B7%FE%D7%B0") << "the GBK bytes of the words";
}

// A click while the hint shows and a search for blanks alone both count as no words, and neither
// adds an entry to the box's list.
TEST_F(ChatWebSearchBarTest, EmptyOrHintOpensTheHomePage)
{
    CChatDlg& dlg = Open();
    CChatWebSearchBar* bar = dlg.SearchBar();
    QTest::mouseClick(bar->SearchButton(), Qt::LeftButton);
    searchFor(*bar, QStringLiteral("   "));
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened[0], QByteArray("http://search.vorlan.example/"));
    EXPECT_EQ(urls.opened[1], QByteArray("http://search.vorlan.example/"));
    EXPECT_EQ(bar->WordBox()->count(), 0);
}

// Repeating a search adds no second entry, and neither does "cotton", the beginning of the kept
// "cotton shirt". All three searches still open a page.
TEST_F(ChatWebSearchBarTest, WordsAreKeptOnceForReuse)
{
    CChatDlg& dlg = Open();
    CChatWebSearchBar* bar = dlg.SearchBar();
    searchFor(*bar, QStringLiteral("cotton shirt"));
    searchFor(*bar, QStringLiteral("cotton shirt"));
    searchFor(*bar, QStringLiteral("cotton"));
    ASSERT_EQ(bar->WordBox()->count(), 1);
    EXPECT_EQ(bar->WordBox()->itemText(0), QStringLiteral("cotton shirt"));
    EXPECT_EQ(urls.opened.size(), 3);
}

// Escape discards the typed word without searching; leaving the box empty restores the hint too.
TEST_F(ChatWebSearchBarTest, EscapeBringsTheHintBackAndFocusLeavesIt)
{
    CChatDlg& dlg = Open();
    CChatWebSearchBar* bar = dlg.SearchBar();
    QLineEdit* edit = bar->WordBox()->lineEdit();
    SendFocus(edit, QEvent::FocusIn);
    EXPECT_TRUE(edit->text().isEmpty()) << "the hint goes when the box gets the focus";
    vortest::TypeText(edit, QStringLiteral("denim"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(bar->ShowsHint());
    EXPECT_TRUE(urls.opened.isEmpty());
    SendFocus(edit, QEvent::FocusIn);
    SendFocus(edit, QEvent::FocusOut);
    EXPECT_TRUE(bar->ShowsHint()) << "an empty box shows the hint again";
}

} // namespace

#include "ChatWebSearchBarTest.moc"
