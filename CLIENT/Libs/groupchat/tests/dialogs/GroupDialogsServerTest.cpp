/*
 * Runs the group dialogs of two clients, Alice and Bob, against a scripted server process, so that
 * packets travel in both directions for real. SignIn must come first in each test; after it Alice
 * makes groups and Bob searches for, joins or applies to them through the wizard. Server answers
 * arrive in their own time and are awaited by polling, while the dialogs' timers run on a fake
 * clock that moves only when a test advances it.
 */
#include "DialogTestSupport.h"

#include "ClusterApplicationDlg.h"
#include "ClusterSysMsgDlg.h"
#include "CreateClusterDlg.h"
#include "FindClusterDlg.h"
#include "FixtureLog.h"
#include "GroupClient.h"
#include "SortListCtrl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace grouptest;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;

// Two signed-in clients over the scripted group server, both ready for packets.
class GroupDialogsServerTest : public ::testing::Test {
protected:
    // The arguments go to the server script, which starts with the fixture, so a derived class has
    // to choose them in its constructor.
    explicit GroupDialogsServerTest(QStringList serverArgs = {}) : server("main_server.py", serverArgs) {}

    void SignIn()
    {
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(pictureServer.started());
        alice = std::make_unique<GroupClient>(kAlice, server.port(), pictureServer.port());
        bob = std::make_unique<GroupClient>(kBob, server.port(), pictureServer.port());
        // Both logins must be through before the group lists are requested, and the lists are
        // awaited so that no answer of the start-up falls into a test.
        ASSERT_TRUE(vortest::WaitFor([&] { return alice->LoggedIn() && bob->LoggedIn(); }));
        alice->manager.RequestClusterList();
        bob->manager.RequestClusterList();
        ASSERT_TRUE(vortest::WaitFor(
            [&] { return alice->manager.m_pendingRequests.empty() && bob->manager.m_pendingRequests.empty(); }));
        clock.Advance(2000);
    }

    // Alice makes a group directly; its ids are 700 + n and 1 in the order made.
    void Make(const char* title, int max, int security)
    {
        // Waiting for the group to appear before returning keeps creations in order, and the tests
        // rely on that for ids such as 701 and 728.
        const std::size_t before = alice->manager.m_clusters.size();
        ASSERT_EQ(alice->manager.SendCreate(title, "", "", max, security, 0, ""), 1);
        ASSERT_TRUE(vortest::WaitFor([&] { return alice->manager.m_clusters.size() == before + 1; }));
    }

    CFindClusterDlg* OpenWizard(GroupClient& client)
    {
        client.windows.ShowFindDlg();
        // Lets the wizard's opening timer select keyword mode now, so that it cannot override a
        // mode chosen later.
        clock.Advance(200);
        return qobject_cast<CFindClusterDlg*>(client.windows.m_findDlg.data());
    }

    static void Search(CFindClusterDlg& wizard, int mode, const QString& text)
    {
        Click(wizard.m_conditions->m_modeButtons[mode - 1]);
        wizard.m_conditions->m_edits[mode - 1]->setText(text);
        Click(wizard.m_nextButton);
    }

    static QStringList Rows(const CFindClusterDlg& wizard)
    {
        QStringList rows;
        for (int i = 0; i < wizard.m_results->m_list->RowCount(); ++i)
            rows << wizard.m_results->m_list->topLevelItem(i)->text(0);
        return rows;
    }

    // The codes of the n-th groups made: 1 gives 701 and minor id 1, hence "70101".
    static QStringList Codes(int first, int last)
    {
        QStringList codes;
        for (int n = first; n <= last; ++n)
            codes << QString::number(700 + n) + QStringLiteral("01");
        return codes;
    }

    // Chooses the listed group with that code and moves on to joining it.
    static void Choose(CFindClusterDlg& wizard, const QString& code)
    {
        // Looks at the displayed page only. For a code that is on another page the selection would
        // stay as it was, so callers turn to the right page first.
        CSortListCtrl* list = wizard.m_results->m_list;
        for (int i = 0; i < list->RowCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == code)
                list->setCurrentItem(list->topLevelItem(i));
        }
        Click(wizard.m_nextButton);
        ASSERT_EQ(wizard.Step(), 2);
    }

    // Polls, because the text changes only when the server's answer has come in.
    static bool StatusIs(const CFindClusterDlg& wizard, const QString& text)
    {
        return vortest::WaitFor([&] { return wizard.m_join->m_status->text() == text; });
    }

    StoreHome store;
    CFakeTimerSource clock{1000};
    CScriptedPrompter prompter;
    // Stands before the picture server, whose arguments read this folder's path during
    // construction.
    QTemporaryDir pictures;
    vortest::Fixture server;
    vortest::FixtureLog serverLog{server};
    vortest::Fixture pictureServer{"picture_server.py", {"--store", pictures.path()}};
    // Runs the windows' deletions once both managers are gone.
    DeferredDeletes deferredDeletes;
    // Members are destroyed in reverse order, so Bob and then Alice go first, while the servers,
    // the clock and the prompter they work with still exist.
    std::unique_ptr<GroupClient> alice;
    std::unique_ptr<GroupClient> bob;
};

TEST_F(GroupDialogsServerTest, BobFindsPagesAndJoinsAlicesGroupsAsTheirSecurityAllows)
{
    SignIn();
    // Groups 701 to 725 share the word "Knit"; with the three below Alice owns 28.
    for (int n = 1; n <= 25; ++n)
        Make(("Knit " + std::to_string(n)).c_str(), 50, 0);
    Make("Closed", 50, 2);  // 726
    Make("Apply", 50, 1);   // 727
    // Room for one member, which Alice takes by making the group, so Bob finds it full.
    Make("Full", 1, 0);     // 728

    CFindClusterDlg* wizard = OpenWizard(*bob);
    ASSERT_NE(wizard, nullptr);
    Search(*wizard, 2, QStringLiteral("Knit"));
    ASSERT_TRUE(vortest::WaitFor([&] { return wizard->Found().size() == 25; }));
    EXPECT_EQ(Rows(*wizard), Codes(1, 10));
    Click(wizard->m_results->m_next);
    EXPECT_EQ(Rows(*wizard), Codes(11, 20));
    Click(wizard->m_results->m_next);
    EXPECT_EQ(Rows(*wizard), Codes(21, 25));
    EXPECT_FALSE(wizard->m_results->m_next->isEnabled());
    Click(wizard->m_results->m_previous);
    EXPECT_EQ(Rows(*wizard), Codes(11, 20));
    Click(wizard->m_results->m_previous);
    EXPECT_EQ(Rows(*wizard), Codes(1, 10));
    EXPECT_FALSE(wizard->m_results->m_previous->isEnabled());

    Click(wizard->m_backButton);
    // Searching by Alice's number finds all her groups, 25 and 3, whatever their titles.
    Search(*wizard, 3, QString::number(kAlice));
    ASSERT_TRUE(vortest::WaitFor([&] { return wizard->Found().size() == 28; }));
    Click(wizard->m_backButton);
    Search(*wizard, 1, QStringLiteral("72801"));
    ASSERT_TRUE(vortest::WaitFor([&] { return wizard->Found().size() == 1; }));
    EXPECT_EQ(Rows(*wizard), QStringList{QStringLiteral("72801")});
    Choose(*wizard, QStringLiteral("72801"));
    EXPECT_TRUE(StatusIs(*wizard, QStringLiteral("不能加入群，此群人数已满！")));

    // The first click leaves the joining page for the results, the second leaves the results for
    // the conditions.
    Click(wizard->m_backButton);
    Click(wizard->m_backButton);
    Search(*wizard, 3, QString::number(kAlice));
    ASSERT_TRUE(vortest::WaitFor([&] { return wizard->Found().size() == 28; }));
    // Two pages on are rows 21 to 28, where 726 is listed.
    Click(wizard->m_results->m_next);
    Click(wizard->m_results->m_next);
    Choose(*wizard, QStringLiteral("72601"));
    EXPECT_TRUE(StatusIs(*wizard, QStringLiteral("管理员不允许任人加入此群！")));
    Click(wizard->m_backButton);
    // The results come back on the third page, where they were left, so two steps lead to the
    // first page and 701.
    Click(wizard->m_results->m_previous);
    Click(wizard->m_results->m_previous);
    Choose(*wizard, QStringLiteral("70101"));
    EXPECT_TRUE(StatusIs(*wizard, QStringLiteral("加入群成功。")));
    EXPECT_NE(bob->manager.FindCluster(701, 1), nullptr);
    // Bob's joining has to reach Alice's client too, as an event to her host window.
    EXPECT_TRUE(vortest::WaitFor([&] { return alice->host.Heard(CLUSTER_EVT_MEMBER_JOINED); }));
}

TEST_F(GroupDialogsServerTest, AnApplicationIsAcceptedByTheOwnerAndTheApplicantsNoticeNamesTheGroup)
{
    SignIn();
    Make("Apply", 50, 1);
    // The handler already set is kept and called first, so the client's own handling goes on. It
    // is captured by copy because this local variable ends with the test body, while the handler
    // stays on the host.
    auto aliceSends = alice->host.onEvent;
    alice->host.onEvent = [&, aliceSends](const HostWindow::Event& event) {
        aliceSends(event);
        // The test takes the part of the host program here: it opens the window when the event
        // arrives.
        if (event.code == CLUSTER_EVT_APPLY_RECEIVED) {
            alice->windows.ShowApplicationDlg(event.notice.majorid, event.notice.minorid, event.notice.subject,
                                              event.notice.group, event.notice.text, nullptr);
        }
    };
    auto bobSends = bob->host.onEvent;
    bob->host.onEvent = [&, bobSends](const HostWindow::Event& event) {
        bobSends(event);
        // The title is passed empty, so the notice has to ask the server for it.
        if (event.code == CLUSTER_EVT_APPLY_ACCEPTED)
            bob->windows.ShowApplyResultNotice(kAlice, "", event.notice.majorid, event.notice.minorid, "", 1);
    };

    CFindClusterDlg* wizard = OpenWizard(*bob);
    ASSERT_NE(wizard, nullptr);
    Search(*wizard, 1, QStringLiteral("70101"));
    ASSERT_TRUE(vortest::WaitFor([&] { return wizard->Found().size() == 1; }));
    Choose(*wizard, QStringLiteral("70101"));
    // The group has security 1, so the access answer turns the joining page into a form for the
    // application.
    ASSERT_TRUE(vortest::WaitFor([&] { return wizard->m_join->InApplyMode(); }));
    wizard->m_join->m_text->setPlainText(QStringLiteral("Bob here"));
    Click(wizard->m_join->m_send);

    CClusterApplicationDlg* application = nullptr;
    // Alice's window appears only after Bob's application has passed through the server, so her
    // list is looked at again on each poll.
    ASSERT_TRUE(vortest::WaitFor([&] {
        application = alice->windows.m_windows.empty()
            ? nullptr
            : qobject_cast<CClusterApplicationDlg*>(alice->windows.m_windows.back().data());
        return application != nullptr;
    }));
    EXPECT_TRUE(application->Message().endsWith(QStringLiteral("附加信息：Bob here")));
    Click(application->m_agree);

    CClusterSysMsgDlg* notice = nullptr;
    ASSERT_TRUE(vortest::WaitFor([&] {
        // Searches Bob's whole list instead of trusting the notice to be the last window.
        for (const QPointer<QWidget>& window : bob->windows.m_windows) {
            if (auto* shown = dynamic_cast<CClusterSysMsgDlg*>(window.data()))
                notice = shown;
        }
        // At first the notice shows only the number 70101. Waiting for the title before it proves
        // that the query was answered as well.
        return notice && notice->m_text->toPlainText().contains(QStringLiteral("Apply(70101)"));
    }));
    // Alice's consent must also make Bob a member, not just produce the notice.
    EXPECT_TRUE(vortest::WaitFor([&] { return bob->manager.FindCluster(701, 1) != nullptr; }));
}

TEST_F(GroupDialogsServerTest, AliceCreatesAGroupInTheDialog)
{
    SignIn();
    alice->windows.ShowCreateDlg();
    auto* dialog = qobject_cast<CCreateClusterDlg*>(alice->windows.m_createDlg.data());
    ASSERT_NE(dialog, nullptr);
    dialog->m_titleEdit->setText(QStringLiteral("Loom"));
    Click(dialog->m_next);
    // The clock is not advanced here, so only the server's answer can finish the dialog, not its
    // time-out.
    ASSERT_TRUE(vortest::WaitFor([&] { return dialog->Done(); }));
    EXPECT_EQ(dialog->m_result->m_code->text(), QStringLiteral("70101"));
    EXPECT_EQ(dialog->m_result->m_title->text(), QStringLiteral("Loom"));
    EXPECT_EQ(dialog->m_next->text(), QStringLiteral("完成"));
    // The server's own log confirms that the group was made there with ids 701 and 1.
    EXPECT_EQ(serverLog.WaitLine("GROUP create"), "GROUP create 701 1");
}

// A server that leaves "access" unanswered.
class SilentAccessTest : public GroupDialogsServerTest {
protected:
    // Only "access" goes unanswered; signing in, creating and searching still work, so the test
    // can reach the joining page.
    SilentAccessTest() : GroupDialogsServerTest({QStringLiteral("--clt-ignore"), QStringLiteral("access")}) {}
};

TEST_F(SilentAccessTest, TheJoiningPageGivesUpAfterTenSeconds)
{
    SignIn();
    Make("Quiet", 50, 0);
    CFindClusterDlg* wizard = OpenWizard(*bob);
    ASSERT_NE(wizard, nullptr);
    Search(*wizard, 2, QStringLiteral("Quiet"));
    ASSERT_TRUE(vortest::WaitFor([&] { return wizard->Found().size() == 1; }));
    Choose(*wizard, QStringLiteral("70101"));
    EXPECT_FALSE(wizard->m_nextButton->isEnabled());
    // Steps over the whole wait at once, so the test does not spend that time.
    clock.Advance(CFindClusterDlg::kJoinWaitMs);
    EXPECT_EQ(wizard->m_join->m_status->text(), QStringLiteral("等待服务器超时，服务器正忙或网络已经断开。"));
    EXPECT_TRUE(wizard->m_nextButton->isEnabled());
}

} // namespace
