// The find-user wizard on its own, against a written-down main window: the mode checks, the ten-per-page
// cache, the refusals before an add and the add answers.

#include "AnimatedIconStatic.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "ScriptedPrompter.h"
#include "SearchAddDlg.h"
#include "SearchHost.h"
#include "SearchModeDlg.h"
#include "SearchResultDlg.h"
#include "SearchSheet.h"
#include "SortListCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <string>
#include <vector>

namespace {

// The signed-in user and the one number that IsContact accepts. The tests of refused adds depend
// on these two.
constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kContact = 20001;

// Plays the main window for the wizard: it writes down what the wizard asks for and returns fixed
// results. Nothing is answered by itself, so a test decides when rows or add results arrive.
class FakeHost : public ISearchHost {
public:
    std::uint32_t LoginUid() const override { return kOwn; }
    bool IsContact(std::uint32_t uid) const override { return uid == kContact; }
    int SendQuery(const char* key, const char* value, std::int32_t serial) override
    {
        // Written as key=value#serial, so the first online search reads "status=online#1".
        queries.push_back(std::string(key) + "=" + value + "#" + std::to_string(serial));
        return sendResult;
    }
    // The wizard reads the rows through this reference. They stay here until it calls
    // ClearSearchResults.
    const UserList& SearchResults() const override { return results; }
    void ClearSearchResults() override { results.clear(); }
    int RequestSearchDetails(std::uint32_t uid) override
    {
        details.push_back(uid);
        return 1;
    }
    void OpenUserDetails(const UserRecord& record) override { opened.push_back(record.uid); }
    int AddContact(std::uint32_t uid) override
    {
        added.push_back(uid);
        return 1;
    }
    int SendVerification(std::uint32_t uid, const char* text) override
    {
        verified.push_back(std::to_string(uid) + ":" + text);
        return 1;
    }
    void SearchSheetClosed() override { ++closed; }

    // The answer to the last query: users first..first+count-1.
    void Answer(std::uint32_t first, int count, const char* nick = "user")
    {
        // Appends without clearing, so several calls build one answer, even one that holds the
        // same number twice.
        for (int i = 0; i < count; ++i) {
            auto record = std::make_unique<UserRecord>();
            record->uid = first + static_cast<std::uint32_t>(i);
            SetRecordText(record->nick, nick);
            results.push_back(std::move(record));
        }
    }

    int sendResult = 1;
    UserList results;
    std::vector<std::string> queries;
    std::vector<std::uint32_t> details;
    std::vector<std::uint32_t> opened;
    std::vector<std::uint32_t> added;
    std::vector<std::string> verified;
    int closed = 0;
};

// A click on Next makes the wizard send a query, which the host records. The test then puts rows
// into the host and calls ShowResults, which stands for the end of the server's answer.
class SearchSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made with new because the wizard deletes itself after closing. It keeps using the host,
        // which as a member of the fixture outlives TearDown.
        m_sheet = new CSearchSheet(host);
        m_sheet->show();
    }
    void TearDown() override
    {
        // A test may have closed the wizard already, and then the QPointer is null.
        if (m_sheet)
            m_sheet->close();
        // No event loop runs here, so the deferred deletion has to be carried out by hand before
        // the host goes away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CSearchSheet& sheet() { return *m_sheet; }
    CSearchResultDlg& results() { return *m_sheet->ResultPage(); }

    void Click(QAbstractButton* button)
    {
        // A mouse click on a disabled button would do nothing without a word, so a wrong button
        // state is reported here.
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        // Clicks close to the left edge, where a radio button has its indicator: the middle of a
        // wide one may lie outside the area that reacts. For a height of 20 the point is (4, 10).
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    }

    // Who is online, then Next: the first query goes out.
    void SearchOnline()
    {
        Click(sheet().ModePage()->OnlineChoice());
        Click(sheet().NextButton());
        ASSERT_EQ(sheet().CurrentPage(), sheet().ResultPage());
    }

    // The server's rows, then the end of its answer.
    void Answer(std::uint32_t first, int count)
    {
        // The rows must be in the host before ShowResults, which reads them from there.
        host.Answer(first, count);
        results().ShowResults();
    }

    std::vector<std::uint32_t> Shown()
    {
        std::vector<std::uint32_t> uids;
        // The row data holds the user number, so the result gives both the users shown and their
        // order.
        for (int row = 0; row < results().List()->RowCount(); ++row)
            uids.push_back(results().List()->GetRowData(row));
        return uids;
    }

    void SelectRow(int row)
    {
        CSortListCtrl* list = results().List();
        // Rows count from 0 in the order shown.
        list->setCurrentItem(list->topLevelItem(row));
    }

    // The timer source and the prompter exist before SetUp makes the wizard and are still there
    // when TearDown closes it.
    CFakeTimerSource timers;
    CScriptedPrompter prompter;
    FakeHost host;
    // Turns null when the wizard deletes itself, which TearDown and the closing test rely on.
    QPointer<CSearchSheet> m_sheet;
};

// Range(30000, 10) gives 30000 to 30009, one full page.
std::vector<std::uint32_t> Range(std::uint32_t first, int count)
{
    std::vector<std::uint32_t> uids;
    for (int i = 0; i < count; ++i)
        uids.push_back(first + static_cast<std::uint32_t>(i));
    return uids;
}

} // namespace

TEST_F(SearchSheetTest, PagesComeTenAtATimeAndOldOnesAgainFromTheCache)
{
    SearchOnline();
    // Serial 1 belongs to the first query of a new wizard.
    ASSERT_EQ(host.queries, std::vector<std::string>{"status=online#1"});
    EXPECT_FALSE(results().NextButton()->isEnabled()) << "nothing to page until the answer";
    Answer(30000, 10);
    EXPECT_EQ(Shown(), Range(30000, 10));
    EXPECT_EQ(results().StatusLine()->text(), QStringLiteral("当前显示第 1 页，本页找到 10 个用户"));
    EXPECT_FALSE(results().PreviousButton()->isEnabled());
    EXPECT_TRUE(results().NextButton()->isEnabled()) << "exactly ten rows: there may be more";

    Click(results().NextButton());
    EXPECT_EQ(host.queries.size(), 2u);
    Answer(30010, 10);
    Click(results().NextButton());
    // Five rows are fewer than a full page of ten, so this page is taken as the last.
    Answer(30020, 5);
    EXPECT_EQ(Shown(), Range(30020, 5));
    EXPECT_TRUE(results().AtEnd());
    EXPECT_EQ(results().CurrentPage(), 3);

    // Going back from page 3 to 1 and forward again sends nothing: the query count stays at the
    // three from the first pass.
    Click(results().PreviousButton());
    EXPECT_EQ(Shown(), Range(30010, 10));
    Click(results().PreviousButton());
    EXPECT_EQ(Shown(), Range(30000, 10));
    EXPECT_FALSE(results().PreviousButton()->isEnabled());
    Click(results().NextButton());
    Click(results().NextButton());
    EXPECT_EQ(Shown(), Range(30020, 5));
    EXPECT_EQ(host.queries.size(), 3u) << "the cache serves every page already fetched";

    // Past the end the search starts again from the first page.
    Click(results().NextButton());
    EXPECT_EQ(host.queries.size(), 4u);
    // Starting over also empties the cache, so the first page is fetched again instead of being
    // shown from old rows.
    EXPECT_EQ(results().CachedCount(), 0u);
    Answer(30000, 10);
    EXPECT_EQ(results().CurrentPage(), 1);
}

TEST_F(SearchSheetTest, AnswersThatWrapAroundOrMisbehaveKeepThePagesSound)
{
    SearchOnline();
    Answer(30000, 10);
    Click(results().NextButton());
    // The server went round: its rows begin again with the first user.
    Answer(30000, 10);
    // The second page begins with 30000, the first user of page one, and that alone marks the end
    // even though ten rows came. Previous stays usable afterwards, since Click insists on an
    // enabled button.
    EXPECT_TRUE(results().AtEnd());
    EXPECT_EQ(Shown(), Range(30000, 10));
    Click(results().PreviousButton());
    EXPECT_EQ(Shown(), Range(30000, 10));

    struct Case {
        const char* what;
        std::vector<std::uint32_t> uids;
        std::vector<std::uint32_t> shown;
        QString firstName;
    };
    // Of twelve rows the first ten are shown, a number that comes twice is shown once, and an
    // empty answer leaves an empty list with a message.
    const Case cases[] = {
        {"twelve rows", Range(40000, 12), Range(40000, 10), QStringLiteral("user")},
        {"a repeated uid", {40000, 40001, 40001, 40002}, {40000, 40001, 40002}, QStringLiteral("user")},
        {"no rows", {}, {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back and then Next sends the same search again, so each case starts from a first page.
        Click(sheet().BackButton());
        Click(sheet().NextButton());
        // Adds the users one by one, because a run of numbers could not contain the repeated
        // 40001.
        for (std::uint32_t uid : c.uids)
            host.Answer(uid, 1);
        results().ShowResults();
        EXPECT_EQ(Shown(), c.shown);
        // An empty list has no row 0 to read, so the status line is checked instead.
        if (c.shown.empty())
            EXPECT_EQ(results().StatusLine()->text(), QStringLiteral("没有找到符合查询条件的用户"));
        else
            EXPECT_EQ(results().List()->topLevelItem(0)->text(1), c.firstName);
    }
    Click(sheet().BackButton());
    Click(sheet().NextButton());
    host.Answer(50000, 1, "");
    results().ShowResults();
    EXPECT_EQ(results().List()->topLevelItem(0)->text(1), QStringLiteral("50000")) << "an empty nick shows the id";
}

TEST_F(SearchSheetTest, TheModePageTakesOnlyWhatCanBeSearched)
{
    struct Case {
        const char* what;
        // Pointers to member functions let one loop drive either the nick or the number field,
        // each with its own radio button.
        QRadioButton* (CSearchModeDlg::*choice)() const;
        QLineEdit* (CSearchModeDlg::*edit)() const;
        QString text;
        QString warning; // empty: the search goes out
        std::string query;
    };
    // 999 is refused and 1000 goes out, so 1000 is the lowest number accepted. Zero and plain text
    // get the same warning as 999, while an empty field has its own.
    const Case cases[] = {
        {"empty nick", &CSearchModeDlg::NickChoice, &CSearchModeDlg::NickEdit, "", QStringLiteral("  请输入要查询的用户帐号。  "), ""},
        {"empty id", &CSearchModeDlg::UidChoice, &CSearchModeDlg::UidEdit, "", QStringLiteral("  请输入要查询的用户ID号。  "), ""},
        {"id 999", &CSearchModeDlg::UidChoice, &CSearchModeDlg::UidEdit, "999", QStringLiteral("  请输入合法的用户ID号。  "), ""},
        {"id 0", &CSearchModeDlg::UidChoice, &CSearchModeDlg::UidEdit, "0", QStringLiteral("  请输入合法的用户ID号。  "), ""},
        {"text as id", &CSearchModeDlg::UidChoice, &CSearchModeDlg::UidEdit, "bob", QStringLiteral("  请输入合法的用户ID号。  "), ""},
        {"id 1000", &CSearchModeDlg::UidChoice, &CSearchModeDlg::UidEdit, "1000", QString(), "uid=1000"},
        {"a nick", &CSearchModeDlg::NickChoice, &CSearchModeDlg::NickEdit, "bob", QString(), "nick=bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A prompter for each case receives that case's warning, so its count starts at zero and
        // entry 0 is the one to read.
        CScriptedPrompter boxes;
        host.queries.clear();
        CSearchModeDlg& mode = *sheet().ModePage();
        Click((mode.*c.choice)());
        QLineEdit* edit = (mode.*c.edit)();
        EXPECT_TRUE(edit->isEnabled());
        // The wizard is shared by all cases, so text from an earlier one may still be in the
        // field.
        edit->clear();
        // Typed key by key, so the field can filter the input as it would for a user.
        QTest::keyClicks(edit, c.text);
        Click(sheet().NextButton());
        if (c.warning.isEmpty()) {
            ASSERT_EQ(host.queries.size(), 1u);
            // Only the beginning is compared, because the serial follows: for "uid=1000" the first
            // eight characters count.
            EXPECT_EQ(host.queries[0].substr(0, c.query.size()), c.query);
            // Returns to the mode page, where the next case makes its choice. A refused search
            // never left it.
            Click(sheet().BackButton());
        } else {
            EXPECT_TRUE(host.queries.empty());
            ASSERT_EQ(boxes.Questions().size(), 1u);
            EXPECT_EQ(boxes.Questions()[0].text, c.warning);
            EXPECT_EQ(sheet().CurrentPage(), sheet().ModePage());
        }
    }
    Click(sheet().ModePage()->OnlineChoice());
    EXPECT_FALSE(sheet().ModePage()->NickEdit()->isEnabled());
    EXPECT_FALSE(sheet().ModePage()->UidEdit()->isEnabled());
}

TEST_F(SearchSheetTest, NobodyIsAskedForWhoCannotBeAdded)
{
    SearchOnline();
    // Fixes the rows the cases refer to: 0 is the user, 1 is an existing contact and 2 can be
    // added.
    host.Answer(kOwn, 1);
    host.Answer(kContact, 1);
    host.Answer(30000, 1);
    results().ShowResults();
    struct Case {
        int row; // -1: none selected
        QString refusal;
    };
    // The case without a selection has to come first, since the later ones leave a row selected.
    const Case cases[] = {
        {-1, QStringLiteral("    请选择一个用户")},
        {0, QStringLiteral("不能添加自己为好友")},
        {1, QStringLiteral("该用户已经在您的好友列表中. ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        CScriptedPrompter boxes;
        if (c.row >= 0)
            SelectRow(c.row);
        Click(sheet().NextButton());
        ASSERT_EQ(boxes.Questions().size(), 1u);
        EXPECT_EQ(boxes.Questions()[0].text, c.refusal);
        // A refusal must come before the request, so the host has seen no add at all.
        EXPECT_TRUE(host.added.empty());
    }
    SelectRow(2);
    Click(results().DetailsButton());
    // The details take two steps: the button asks the host by number, and the window opens only
    // when the record comes back through ShowUserDetails.
    EXPECT_EQ(host.details, std::vector<std::uint32_t>{30000});
    UserRecord details;
    details.uid = 30000;
    results().ShowUserDetails(details);
    EXPECT_EQ(host.opened, std::vector<std::uint32_t>{30000});
}

TEST_F(SearchSheetTest, EachAddAnswerSaysWhatHappenedAndWhatRemains)
{
    struct Case {
        int code;
        QString text;
        bool canFinish;
        bool asksVerification;
    };
    // Code 33 shows the verification field and 34 is a plain refusal. Both leave Finish and Back
    // disabled, while the other codes here enable the two.
    const Case cases[] = {
        {0, QStringLiteral("对方接受了您的添加请求"), true, false},
        {3, QStringLiteral("已经成功发送请求。按后退继续添加，按完成结束添加"), true, false},
        {31, QStringLiteral("好友名单已满"), true, false},
        {32, QStringLiteral("阻止人名单已满"), true, false},
        {33, QStringLiteral("对方需要您进行身份验证"), false, true},
        {34, QStringLiteral("对方拒绝了您的添加请求"), false, false},
        {7, QStringLiteral("服务器忙，此用户帐号末被激活或从末登录过。"), true, false},
    };
    SearchOnline();
    Answer(30000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SelectRow(1);
        Click(sheet().NextButton());
        CSearchAddDlg& add = *sheet().AddPage();
        ASSERT_EQ(sheet().CurrentPage(), &add);
        // Row 1 of the three users starting at 30000 is 30001.
        EXPECT_EQ(host.added.back(), 30001u);
        // Until the answer comes, the user can neither go back nor finish.
        EXPECT_FALSE(sheet().BackButton()->isEnabled());
        EXPECT_FALSE(sheet().FinishButton()->isEnabled());
        EXPECT_TRUE(sheet().CancelButton()->isEnabled()) << "the user can always leave";
        add.OnAddResult(c.code);
        EXPECT_EQ(add.StatusLine()->text(), c.text);
        EXPECT_EQ(sheet().FinishButton()->isEnabled(), c.canFinish);
        EXPECT_EQ(sheet().BackButton()->isEnabled(), c.canFinish);
        EXPECT_EQ(add.VerificationEdit()->isVisible(), c.asksVerification);
        // Back to the results for the next case, as the user would.
        sheet().OnBack();
        // Delivers the rows again, so the next case has a row 1 to select.
        Answer(30000, 3);
    }
}

TEST_F(SearchSheetTest, AVerificationTextGoesOutAndTheWizardCloses)
{
    SearchOnline();
    Answer(30000, 3);
    SelectRow(2);
    Click(sheet().NextButton());
    CSearchAddDlg& add = *sheet().AddPage();
    // Code 33 brings up the verification field, which must be there before text can be typed into
    // it.
    add.OnAddResult(33);
    QTest::keyClicks(add.VerificationEdit(), QStringLiteral("it's me"));
    Click(add.SendButton());
    EXPECT_EQ(host.verified, std::vector<std::string>{"30002:it's me"});
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("验证信息已经发送，请等待对方回应!"));
    // Sending the text also closes the wizard, and the host hears of it once.
    EXPECT_EQ(host.closed, 1);
    // Closing only schedules the deletion. After this the pointer is null, and TearDown has
    // nothing left to close.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_sheet, nullptr);
}

// Writes the wizard's picture for the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(SearchSheetTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    SearchOnline();
    const char* const cities[] = {"杭州", "绍兴", "宁波", "温州", "湖州"};
    for (int i = 0; i < 10; ++i) {
        auto record = std::make_unique<UserRecord>();
        // Numbers go up in steps of 17, from 30000 to 30153, so they do not look like a plain
        // count.
        record->uid = 30000 + static_cast<std::uint32_t>(i) * 17;
        SetRecordText(record->nick, QStringToGbk(QStringLiteral("布行%1").arg(i + 1)));
        // The city names are UTF-8 in the source and GBK in the record. Ten users share five
        // cities, so user 6 has the city of user 1 again.
        SetRecordText(record->city, QStringToGbk(QString::fromUtf8(cities[i % 5])));
        // Put into the host directly, because Answer fills in only the number and the nick.
        host.results.push_back(std::move(record));
    }
    results().ShowResults();
    SelectRow(2);
    // Lets pending layout and paint events finish before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet().grab().save(folder + "/find-users.png"));
}
