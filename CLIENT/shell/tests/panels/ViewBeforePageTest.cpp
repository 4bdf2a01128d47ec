// The waiting page over the contact tree between the login and the lists.

#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "LoginTestSupport.h"
#include "MainWindowTestSupport.h"
#include "RoundTabButton.h"
#include "ViewBeforePage.h"

#include <QLabel>

using namespace shelltest;

namespace {

class ViewBeforePageTest : public MainWindowTest {};

void ClickSection(CMainDlg& main, int section)
{
    CRoundTabButton* tab = main.ContactsArea().SectionTab(section);
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
}

} // namespace

TEST_F(ViewBeforePageTest, TheTreeSaysItIsWaitingForTheServerUntilTheListsFillIt)
{
    vortest::Fixture server("main_server.py", {"--ignore", "LST"});
    ServerLog serverLog(server);
    ASSERT_TRUE(server.started());
    CMainDlg& main = MakeWindow();
    CViewBeforePage* page = main.WaitingPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isVisible());
    LoginPorts(server.port(), DeadPort());
    KeyInAndLogin(main);
    ASSERT_TRUE(WaitFor([&] { return main.m_bLoginDone == 1; }));
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"LST -tid 'tid_black'").isEmpty());

    // Signed in, the lists asked for and not come: the tree's whole area says so, readable.
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), main.Tree()->rect());
    EXPECT_EQ(page->Text()->text(), CViewBeforePage::WaitingText());
    EXPECT_LE(page->Text()->sizeHint().width(), page->width());
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        EXPECT_TRUE(main.grab().save(folder + QStringLiteral("/main-waiting-for-lists.png")));

    // Another section takes the tree's place and the page with it.
    ClickSection(main, 1);
    EXPECT_FALSE(page->isVisible());
    ClickSection(main, 0);
    EXPECT_TRUE(page->isVisible());

    serverLog.Control("SEND LST -tid 'tid_contact' -total '0'");
    serverLog.Control("SEND LST -tid 'tid_black' -total '0'");
    ASSERT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1; }));
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(main.Tree()->isVisible());
}
