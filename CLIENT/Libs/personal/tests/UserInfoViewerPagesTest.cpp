/*
 * Drives the user info viewer through the para:: calls and through simulated clicks and typing.
 * Tests open a viewer for one contact with the fixture's recording host as its host window, act on
 * the pages and buttons, then check the widgets and what reached the host. The remark test also
 * moves the fixture's clock by hand, and events must be processed after each step before a prompt
 * can be expected.
 */
#include "ContactRemarkPage.h"
#include "ParaState.h"
#include "ParaTabCtrl.h"
#include "PersonalTestSupport.h"
#include "TypedText.h"
#include "UserBasicInfoPage.h"
#include "UserInfoViewerDlg.h"
#include "VorparaApi.h"
#include "WebPageDlg.h"
#include "WindowTable.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <vector>

using namespace paratest;

namespace {

constexpr std::uint32_t kContact = 20001;

class UserInfoViewerPagesTest : public ParaTest {
protected:
    // The reference points at the dialog held in the library's viewer list, so it is good only
    // while that viewer is open. A null remark opens the remark page with nothing stored.
    CUserInfoViewerDlg& Open(int firstTab, const ContactRemarkRecord* remark = nullptr)
    {
        UserInfoBlock block;
        block.uid = kContact;
        std::strcpy(block.nick, "Ann");
        EXPECT_EQ(para::ShowUserInfoViewer(kContact, &block, remark, host.hwnd(), firstTab), 1);
        return *FindUserInfoViewer(kContact)->viewer;
    }
    // Clicks the tab the way a user does.
    static void ClickTab(CUserInfoViewerDlg& viewer, int index)
    {
        // Clicking the centre of the tab's rectangle lets the tab bar pick the tab by position, so
        // the page switch runs as it would for real input.
        QTest::mouseClick(viewer.Tabs(), Qt::LeftButton, {}, viewer.Tabs()->tabRect(index).center());
    }

    RecordingHost host;
};

TEST_F(UserInfoViewerPagesTest, ContactListModeShowsTheProfilePageWithUpdate)
{
    // 2 is no index in a viewer with two tabs, yet the profile page is the one expected in front.
    CUserInfoViewerDlg& viewer = Open(2);
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("查看用户信息"));
    ASSERT_EQ(viewer.Tabs()->count(), 2);
    EXPECT_EQ(viewer.Tabs()->tabText(0), QStringLiteral("个人资料"));
    EXPECT_EQ(viewer.Tabs()->tabText(1), QStringLiteral("备注信息"));
    EXPECT_TRUE(viewer.InfoPage()->isVisible());
    EXPECT_FALSE(viewer.RemarkPage()->isVisible());
    EXPECT_TRUE(viewer.UpdateButton()->isVisible());
    EXPECT_FALSE(viewer.ModifyButton()->isVisible());
    // Starting at x = 5 with a width of viewer width - 8, the page ends 3 pixels short of the
    // right edge.
    EXPECT_EQ(viewer.InfoPage()->geometry(), QRect(5, 25, viewer.width() - 8, 351));
    EXPECT_EQ(viewer.InfoPage()->Nick(), QStringLiteral("Ann"));
    EXPECT_FALSE(viewer.InfoPage()->WebPage()->IsNavigated()) << "no profile address: the page stays blank";

    ClickTab(viewer, 1);
    EXPECT_FALSE(viewer.InfoPage()->isVisible());
    EXPECT_TRUE(viewer.RemarkPage()->isVisible());
    EXPECT_TRUE(viewer.ModifyButton()->isVisible());
    EXPECT_FALSE(viewer.ModifyButton()->isEnabled()) << "nothing changed yet";
    // Both buttons occupy the same spot, so showing one must go with hiding the other.
    EXPECT_EQ(viewer.ModifyButton()->geometry(), viewer.UpdateButton()->geometry());
}

TEST_F(UserInfoViewerPagesTest, ATabLimitOfFiveLeavesTheRemarkOut)
{
    CUserInfoViewerDlg& viewer = Open(5);
    EXPECT_EQ(viewer.Tabs()->count(), 1);
    // The page is not just hidden but absent, so code using RemarkPage() has to expect null.
    EXPECT_EQ(viewer.RemarkPage(), nullptr);
}

TEST_F(UserInfoViewerPagesTest, UpdateAsksTheHostOnce)
{
    CUserInfoViewerDlg& viewer = Open(0);
    QTest::mouseClick(viewer.UpdateButton(), Qt::LeftButton);
    // The button is disabled by its own click, which keeps a second click from sending another
    // request.
    EXPECT_FALSE(viewer.UpdateButton()->isEnabled());
    ASSERT_EQ(host.kinds.size(), 1u);
    EXPECT_EQ(host.kinds[0], PARA_NOTIFY_REFRESH_USER);
    EXPECT_EQ(host.values[0], static_cast<LPARAM>(kContact));
}

TEST_F(UserInfoViewerPagesTest, ModifyHandsTheSevenFieldsToTheHostAndWaitsForItsAnswer)
{
    ContactRemarkRecord stored;
    std::strcpy(stored.name, "Old");
    std::strcpy(stored.other, "line one");
    CUserInfoViewerDlg& viewer = Open(1, &stored);
    CContactRemarkPage& page = *viewer.RemarkPage();
    EXPECT_EQ(page.Edit(0)->text(), QStringLiteral("Old"));
    EXPECT_EQ(page.RemarkText()->toPlainText(), QStringLiteral("line one"));
    // Preloading uses setText, which does not emit textEdited, and blocks the remark text's
    // signals, so stored data does not count as a change.
    EXPECT_FALSE(viewer.ModifyButton()->isEnabled());

    const char* typed[] = {"Annie", "13900000000", "021-5555", "No. 8 Cotton Road", "200031", "ann@example.org"};
    for (int i = 0; i < 6; ++i) {
        // Selecting first makes the typing replace the old content; otherwise the first field
        // would end up as "OldAnnie".
        page.Edit(i)->selectAll();
        vortest::TypeText(page.Edit(i), QString::fromLatin1(typed[i]));
    }
    // After setPlainText the cursor stands at the start, so without this move the typed words
    // would land before "line one".
    page.RemarkText()->moveCursor(QTextCursor::End);
    vortest::TypeText(page.RemarkText(), QStringLiteral(" and two"));
    ASSERT_TRUE(viewer.ModifyButton()->isEnabled());
    QTest::mouseClick(viewer.ModifyButton(), Qt::LeftButton);

    ASSERT_EQ(host.remarks.size(), 1u);
    const ContactRemarkRecord& sent = host.remarks[0];
    // Collect leaves uid alone, so the number has to be filled in outside the page.
    EXPECT_EQ(sent.uid, kContact);
    EXPECT_STREQ(sent.name, "Annie");
    EXPECT_STREQ(sent.mobile, "13900000000");
    EXPECT_STREQ(sent.phone, "021-5555");
    EXPECT_STREQ(sent.addr, "No. 8 Cotton Road");
    EXPECT_STREQ(sent.zip, "200031");
    EXPECT_STREQ(sent.email, "ann@example.org");
    EXPECT_STREQ(sent.other, "line one and two");
    EXPECT_FALSE(viewer.ModifyButton()->isEnabled()) << "one change at a time";
    EXPECT_TRUE(viewer.RemarkPending());

    // One millisecond short of the limit must stay silent; the next one reaches kRemarkWaitMs
    // exactly and brings the prompt.
    m_clock.Advance(CUserInfoViewerDlg::kRemarkWaitMs - 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_prompter.Questions().empty());
    m_clock.Advance(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_prompter.Questions().size(), 1u);
    EXPECT_EQ(m_prompter.Questions()[0].text, QStringLiteral("修改备注信息超时!"));

    para::NotifyRemarkResult(kContact, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_prompter.Questions().size(), 1u) << "an answer after the time-out is dropped";

    vortest::TypeText(page.Edit(0), QStringLiteral("!"));
    EXPECT_TRUE(viewer.ModifyButton()->isEnabled()) << "a new change can go";
}

TEST_F(UserInfoViewerPagesTest, PostcodeTakesTenDigitsOnly)
{
    CUserInfoViewerDlg& viewer = Open(1);
    QLineEdit* postcode = viewer.RemarkPage()->Edit(4);
    // The validator refuses "a" and "b", which leaves eleven digits, and the maximum length of ten
    // then drops the final 1.
    QTest::keyClicks(postcode, QStringLiteral("12ab345678901"));
    EXPECT_EQ(postcode->text(), QStringLiteral("1234567890"));
}

TEST_F(UserInfoViewerPagesTest, LongTextsAreCutToTheirFields)
{
    CUserInfoViewerDlg& viewer = Open(1);
    CContactRemarkPage& page = *viewer.RemarkPage();
    // These 16 characters pass the edit's limit of 16 but take 32 bytes in GBK, so Collect keeps
    // the first half.
    page.Edit(0)->setText(QStringLiteral("服装服装服装服装服装服装服装服装"));
    // Setting the text by code still emits textChanged, so the limiter runs here too and cuts 250
    // to 200.
    page.RemarkText()->setPlainText(QString(250, QLatin1Char('r')));
    EXPECT_EQ(page.RemarkText()->toPlainText().size(), CContactRemarkPage::kRemarkTextLimit);
    ContactRemarkRecord remark;
    page.Collect(remark);
    EXPECT_EQ(std::strlen(remark.name), 16u) << "16 bytes: eight GBK characters";
    EXPECT_EQ(std::strlen(remark.other), 200u);
}

} // namespace
