/*
 * Walks the wizard for finding and joining groups through its three steps: conditions (0), results
 * (1) and joining (2). A search sends a query, and results reach the list only if they carry the
 * tid of the current search; choosing a group then asks for its access rule, which decides between
 * refusal, direct joining and a written application. The tests play the server with hand-made
 * packets and move a fake clock to reach the time-outs. Going back cancels a running search, so
 * another can start from the first page.
 */
#include "DialogTestSupport.h"

#include "ClusterInfoSheet.h"
#include "ClusterSidePanels.h"
#include "ClusterChatDlg.h"
#include "FindClusterDlg.h"
#include "FixtureLog.h"
#include "SortListCtrl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace grouptest;

namespace {

constexpr std::uint32_t kOwn = 10001;

// One result of a query. The minor id is fixed at 1, so the major id alone tells the groups apart.
std::string Found(const std::string& tid, const char* cond, int majorid, const char* title = "Knit")
{
    return "CLT -tid '" + tid + "' -cmd 'qry' -cond '" + cond + "' -majorid '" + std::to_string(majorid) +
           "' -minorid '1' -title '" + title + "' -ownerid '20002' -max '50' -security '0' -nmember '3'\n";
}

class FindWizardTest : public ManagerTest {
protected:
    void SetUp() override
    {
        Start(kOwn);
        windows.ShowFindDlg();
        wizard = qobject_cast<CFindClusterDlg*>(windows.m_findDlg.data());
        ASSERT_NE(wizard, nullptr);
        // The wizard selects keyword mode by a timer after opening. Running it out here keeps it
        // from changing the mode in the middle of a test.
        clock.Advance(200);
    }

    // Modes count from 1 while the arrays count from 0: 1 searches by group number, 2 by keyword
    // and 3 by a user's number.
    void Search(int mode, const QString& text)
    {
        Click(wizard->m_conditions->m_modeButtons[mode - 1]);
        wizard->m_conditions->m_edits[mode - 1]->setText(text);
        Click(wizard->m_nextButton);
    }

    // Reads the page on display only; Found() holds the results of all pages.
    QStringList Rows() const
    {
        QStringList rows;
        CSortListCtrl* list = wizard->m_results->m_list;
        for (int i = 0; i < list->RowCount(); ++i)
            rows << list->topLevelItem(i)->text(0);
        return rows;
    }

    static QStringList Codes(int first, int last)
    {
        QStringList codes;
        for (int majorid = first; majorid <= last; ++majorid)
            codes << QString::number(majorid) + QStringLiteral("01");
        return codes;
    }

    // Keyword results for groups 1..count, each as the server sends it.
    void Results(int count)
    {
        // All results answer the one running query and share its tid, so a search must have been
        // started before this is called.
        const std::string tid = wizard->m_conditions->Tid();
        for (int majorid = 1; majorid <= count; ++majorid)
            Packet(Found(tid, "keyword", majorid));
    }

    CFindClusterDlg* wizard = nullptr;
};

TEST_F(FindWizardTest, TheConditionsAreCheckedBeforeASearchGoes)
{
    EXPECT_TRUE(wizard->m_conditions->m_modeButtons[1]->isChecked()) << "keyword after 200 ms";
    // The last two digits are the minor id, so "12" leaves nothing for the major id, and
    // "9999999999901" leaves 99999999999, more than 32 bits can hold. Mode 2 is absent because an
    // empty keyword is a valid search.
    const struct {
        int mode;
        QString text;
        QString refusal;
    } cases[] = {
        {1, QString(), QStringLiteral("请输入查询条件！")},
        {3, QString(), QStringLiteral("请输入查询条件！")},
        {1, QStringLiteral("12"), QStringLiteral("请输入有效的群ID号！")},
        {1, QStringLiteral("9999999999901"), QStringLiteral("请输入有效的群ID号！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::size_t sent = host.Sent().size();
        Search(c.mode, c.text);
        EXPECT_EQ(BoxTexts(prompter).back(), c.refusal);
        EXPECT_EQ(host.Sent().size(), sent);
        EXPECT_EQ(wizard->Step(), 0);
    }
    // 12305 splits into major id 123 and minor id 5.
    Search(1, QStringLiteral("12305"));
    EXPECT_EQ(FieldOf(host.Sent().back(), "majorid"), "123");
    EXPECT_EQ(FieldOf(host.Sent().back(), "minorid"), "5");
    EXPECT_EQ(wizard->Step(), 1);
}

TEST_F(FindWizardTest, EnterInTheConditionsSearchesAndEscapeNeverCloses)
{
    wizard->m_conditions->m_edits[1]->setText(QStringLiteral("Knit"));
    // Escape goes first, as Return leaves the page that holds this field.
    QTest::keyClick(wizard->m_conditions->m_edits[1], Qt::Key_Escape);
    EXPECT_TRUE(wizard->isVisible());
    QTest::keyClick(wizard->m_conditions->m_edits[1], Qt::Key_Return);
    EXPECT_EQ(wizard->Step(), 1);
    EXPECT_EQ(FieldOf(host.Sent().back(), "keyword"), "Knit");
    EXPECT_TRUE(wizard->m_results->isVisible());
    EXPECT_FALSE(wizard->m_conditions->isVisible());
}

TEST_F(FindWizardTest, AnEmptyKeywordIsSearchedAndTwelveResultsPageByTen)
{
    Search(2, QString());
    EXPECT_EQ(FieldOf(host.Sent().back(), "cond"), "keyword");
    EXPECT_EQ(wizard->m_results->m_status->text(), QStringLiteral("正在等待查询结果，请稍候...."));
    Results(12);
    Packet(Found(wizard->m_conditions->Tid(), "keyword", 3)); // listed once only
    EXPECT_EQ(Rows(), Codes(1, 10));
    EXPECT_EQ(wizard->m_results->m_status->text(), QStringLiteral("本页找到 10 个符合查找条件的群"));
    Click(wizard->m_results->m_next);
    EXPECT_EQ(Rows(), Codes(11, 12));
    EXPECT_FALSE(wizard->m_results->m_next->isEnabled());
    Click(wizard->m_results->m_previous);
    EXPECT_EQ(Rows(), Codes(1, 10));
    EXPECT_FALSE(wizard->m_results->m_previous->isEnabled());
    // Twelve and not thirteen: the repeated group 3 was dropped from the results, not merely
    // hidden on the page.
    EXPECT_EQ(wizard->Found().size(), 12u);
}

TEST_F(FindWizardTest, FailedSearchesSayWhyAndLateAnswersOfACancelledSearchAreIgnored)
{
    const struct {
        std::int32_t error;
        QString text;
    } cases[] = {
        {CLUSTER_ERR_BUSY, QStringLiteral("服务器正忙或您要查找的群不存在！")},
        {CLUSTER_ERR_NO_GROUP, QStringLiteral("您要查找的群不存在！")},
    };
    for (const auto& c : cases) {
        Search(1, QStringLiteral("70001"));
        Nak(LastTid(), c.error);
        EXPECT_EQ(wizard->m_results->m_status->text(), c.text);
        // Back on the conditions page, from where the next round can search again.
        Click(wizard->m_backButton);
    }
    Search(2, QStringLiteral("Knit"));
    // Read before going back, because the next search puts its own tid in this place.
    const std::string cancelled = wizard->m_conditions->Tid();
    Click(wizard->m_backButton);
    EXPECT_EQ(manager.FindPendingRequest(cancelled.c_str()), nullptr);
    Search(2, QStringLiteral("Knit"));
    // Arrives while the second search for the same keyword is running; only the tid shows that it
    // belongs to the first.
    Packet(Found(cancelled, "keyword", 9));
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(FindWizardTest, WithoutAnswersTheSearchEndsAfterItsWait)
{
    Search(3, QStringLiteral("20002"));
    EXPECT_EQ(FieldOf(host.Sent().back(), "cond"), "cltofuid");
    const std::string tid = wizard->m_conditions->Tid();
    // The wait runs out without a single result, which ends the search and also drops its request,
    // so nothing is left pending.
    clock.Advance(CFindClusterDlg::kResultWaitMs);
    EXPECT_EQ(wizard->m_results->m_status->text(), QStringLiteral("没有找到符合查找条件的群！"));
    EXPECT_EQ(manager.FindPendingRequest(tid.c_str()), nullptr);
}

TEST_F(FindWizardTest, JoiningFollowsTheGroupsSecurity)
{
    // The own user is already in group 5/1. Results list majors 1 to 6 in order, so this group is
    // row 4, and choosing it is refused before the joining page opens.
    manager.AddCluster(Group(5, 1, 20002, {}, {kOwn}));
    Search(2, QStringLiteral("Knit"));
    Results(6);
    wizard->m_results->m_list->setCurrentItem(wizard->m_results->m_list->topLevelItem(4));
    Click(wizard->m_nextButton);
    EXPECT_EQ(BoxTexts(prompter).back(), QStringLiteral("您已经加入了该群！"));
    EXPECT_EQ(wizard->Step(), 1);

    // Security 2 closes the group to everyone, so no further answer is needed. With 0 the wizard
    // sends a join, which is then refused or accepted. The value -1 marks the round in which even
    // the access question stays unanswered and the clock runs out.
    const struct {
        int majorid;
        int security;
        std::function<void()> answer;
        QString status;
    } cases[] = {
        {1, 2, [] {}, QStringLiteral("管理员不允许任人加入此群！")},
        {2, 0, [&] { Nak(LastTid(), CLUSTER_ERR_FULL); }, QStringLiteral("不能加入群，此群人数已满！")},
        {3, 0, [&] { Ack(LastTid()); }, QStringLiteral("加入群成功。")},
        {4, -1, [&] { clock.Advance(CFindClusterDlg::kJoinWaitMs); },
         QStringLiteral("等待服务器超时，服务器正忙或网络已经断开。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.majorid);
        // Groups are listed in the order they were sent, so major id 3 is at row 2.
        wizard->m_results->m_list->setCurrentItem(wizard->m_results->m_list->topLevelItem(c.majorid - 1));
        Click(wizard->m_nextButton);
        ASSERT_EQ(wizard->Step(), 2);
        const std::string access = host.Sent().back();
        EXPECT_EQ(FieldOf(access, "cmd"), "access");
        EXPECT_FALSE(wizard->m_nextButton->isEnabled());
        EXPECT_EQ(wizard->m_nextButton->text(), QStringLiteral("完成"));
        if (c.security >= 0) {
            Packet("CLT -tid '" + FieldOf(access, "tid") + "' -cmd 'access' -majorid '" + std::to_string(c.majorid) +
                   "' -minorid '1' -security '" + std::to_string(c.security) + "'\n");
        }
        // The join is now the last request, so LastTid() in the answers below names it and no
        // longer the access question.
        if (c.security == 0)
            EXPECT_EQ(FieldOf(host.Sent().back(), "cmd"), "join");
        c.answer();
        EXPECT_EQ(wizard->m_join->m_status->text(), c.status);
        EXPECT_TRUE(wizard->m_nextButton->isEnabled());
        EXPECT_TRUE(wizard->m_backButton->isEnabled());
        // Returns to the results, which are still listed, so the next round can choose another row
        // without a new search.
        Click(wizard->m_backButton);
    }
}

TEST_F(FindWizardTest, AnApplicationIsWrittenOnTheJoiningPage)
{
    Search(2, QStringLiteral("Knit"));
    Results(1);
    // No row is picked first, yet the click has to move on to joining the one group listed.
    Click(wizard->m_nextButton);
    Packet("CLT -tid '" + LastTid() + "' -cmd 'access' -majorid '1' -minorid '1' -security '1'\n");
    EXPECT_TRUE(wizard->m_join->m_send->isVisible());
    EXPECT_FALSE(wizard->m_nextButton->isEnabled());
    EXPECT_TRUE(wizard->m_join->InApplyMode());
    wizard->m_join->m_text->setPlainText(QStringLiteral("let me in"));
    SaveDialogShot(*wizard, QStringLiteral("group-find-wizard.png"));
    // Sending also has to enable the finish button, as Click below fails on a disabled one.
    Click(wizard->m_join->m_send);
    EXPECT_EQ(FieldOf(host.Sent().back(), "cmd"), "apply");
    EXPECT_EQ(FieldOf(host.Sent().back(), "content"), "let me in");
    EXPECT_EQ(wizard->m_join->m_status->text(),
              QStringLiteral("请等待对方验证，按上一步可继续添加其他群，按完成结束查找。"));
    QPointer<QWidget> watched(wizard);
    Click(wizard->m_nextButton);
    EXPECT_TRUE(Gone(watched));
    EXPECT_TRUE(windows.m_findDlg.isNull());
}

TEST_F(FindWizardTest, TheToolbarOpensTheWizardAndAFoundGroupsSheetIsViewOnlyAndGoesWithTheNextSearch)
{
    // A group of the own user is needed only to have a chat window with a toolbar to click.
    manager.AddCluster(Group(7, 3, kOwn));
    ASSERT_EQ(windows.OpenChatWindow(7, 3), 1);
    auto* chat = qobject_cast<ClusterChatDlg*>(manager.FindCluster(7, 3)->chatWindow.data());
    ASSERT_NE(chat, nullptr);
    Click(qobject_cast<QAbstractButton*>(chat->ToolBar()->ButtonOf(CClusterToolBar::kFind)));
    EXPECT_EQ(windows.m_findDlg.data(), wizard) << "the open wizard comes to the front";

    Search(2, QStringLiteral("Knit"));
    Results(2);
    Click(wizard->m_results->m_info);
    // The sheet hangs on the found group, not on the wizard's page. The QPointer lets the test see
    // it go when the next search discards the earlier results.
    QPointer<QWidget> sheet(wizard->Found().front()->infoSheet.data());
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(qobject_cast<CClusterInfoSheet*>(sheet.data())->Mode(), CClusterInfoSheet::kView);
    Click(wizard->m_backButton);
    // Going back alone is not checked; the sheet has to be gone after the new search has started.
    Search(2, QStringLiteral("Knit"));
    EXPECT_TRUE(Gone(sheet));
}

} // namespace
