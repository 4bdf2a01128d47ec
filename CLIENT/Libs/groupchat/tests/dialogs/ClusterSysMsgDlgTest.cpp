/*
 * Shows the group system notices and checks their wording, their late correction by a server
 * answer and their removal on closing. Most notices are opened through the window manager and
 * found again as the newest entry of its window list. An accepted application also starts a query
 * for the group, and tests feed the reply in as a packet carrying that query's tid.
 */
#include "GroupTestSupport.h"

#include "ClusterSysMsgDlg.h"
#include "FixtureLog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace grouptest;

namespace {

constexpr std::uint32_t kOwn = 10001;

class NoticeTest : public ManagerTest {
protected:
    void SetUp() override
    {
        Start(kOwn);
        // Own user is a member of group 3/7 but not its owner, so the appointment and dismissal
        // notices can apply to it.
        manager.AddCluster(Group(3, 7, 20002, {}, {kOwn}));
        GbkSafeCopy(manager.FindCluster(3, 7)->title, sizeof manager.FindCluster(3, 7)->title, "Dyers");
    }

    // Null when no window is open or the newest one is of another type, so callers check the
    // result before using it.
    CClusterSysMsgDlg* Latest() const
    {
        return windows.m_windows.empty() ? nullptr : dynamic_cast<CClusterSysMsgDlg*>(windows.m_windows.back().data());
    }
};

TEST_F(NoticeTest, EachKindSaysItsOwnText)
{
    // The number in brackets is the major id followed by the minor id in two digits: 3 and 7 give
    // 307, 3 and 12 give 312. The refusal passes an empty title and so shows the number alone. The
    // last two calls pass only ids, so "Dyers" has to come from the group stored in SetUp.
    struct Case {
        std::function<void()> show;
        QString text;
    } cases[] = {
        {[&] { windows.ShowMemberQuitNotice(20003, "u", 3, 7, "Dyers"); },
         QStringLiteral("用户 20003 退出了群 Dyers(307)")},
        {[&] { windows.ShowSelfQuitNotice(kOwn, "u", 3, 7, "Dyers"); }, QStringLiteral("您退出了群 Dyers(307)")},
        {[&] { windows.ShowMemberJoinedNotice(20003, "u", 3, 7, "Dyers"); },
         QStringLiteral("用户 20003 加入到群 Dyers(307) 中")},
        {[&] { windows.ShowDestroyedNotice(20002, "u", 3, 7, "Dyers"); },
         QStringLiteral("群 Dyers(307) 被系统管理员或用户 20002 注销")},
        {[&] { windows.ShowApplyResultNotice(20002, "u", 3, 12, "", 0); },
         QStringLiteral("管理员 20002 拒绝了您加入群 312 的申请")},
        {[&] { windows.ShowAppointedNotice(3, 7); }, QStringLiteral("  您已经被任命为群 Dyers(307) 的副管理员。")},
        {[&] { windows.ShowDeposedNotice(3, 7); }, QStringLiteral("  您已经被取消了群 Dyers(307) 的副管理员资格。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        c.show();
        CClusterSysMsgDlg* dialog = Latest();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->m_text->toPlainText(), c.text);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("群系统消息"));
        EXPECT_TRUE(dialog->isVisible());
    }
    // Each notice opens a window of its own and none replaces an earlier one.
    EXPECT_EQ(windows.m_windows.size(), 7u);
}

TEST_F(NoticeTest, AnAcceptedApplicationNamesTheGroupAndItsOwnerOnceTheQueryAnswers)
{
    windows.ShowApplyResultNotice(20009, "u", 3, 7, "", 1);
    CClusterSysMsgDlg* dialog = Latest();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->m_text->toPlainText(), QStringLiteral("管理员 20009 同意了您加入群 307 的申请"));
    const std::string tid = dialog->QueryTid();
    // The query must be the last request sent and be registered for this dialog's window, since
    // that is how the answer finds its way back.
    ASSERT_EQ(tid, LastTid());
    EXPECT_EQ(manager.FindPendingRequest(tid.c_str())->askingWindow, dialog->hwnd());
    // The answer names owner 20002, which replaces the 20009 the notice was opened with, and
    // brings the title that was lacking.
    Packet("CLT -tid '" + tid + "' -cmd 'qry' -cond 'cltid' -majorid '3' -minorid '7' -title 'Dyers' "
           "-ownerid '20002' -max '50' -security '1' -nmember '9'\n");
    EXPECT_EQ(dialog->m_text->toPlainText(), QStringLiteral("管理员 20002 同意了您加入群 Dyers(307) 的申请"));
    EXPECT_EQ(dialog->m_uidEdit->text(), QStringLiteral("20002"));
    EXPECT_EQ(dialog->m_codeEdit->text(), QStringLiteral("307"));
    EXPECT_STREQ(dialog->QueryTid(), "");
    EXPECT_FALSE(dialog->m_ok->isVisible());

    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const QImage shot = dialog->grab().toImage();
    const QString out = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (!out.isEmpty()) {
        EXPECT_TRUE(shot.save(out + QStringLiteral("/group-notice.png")));
    }

    // The QPointer turns null when the dialog is destroyed, so the wait proves deletion and not
    // just hiding.
    QPointer<CClusterSysMsgDlg> watched(dialog);
    QTest::mouseClick(dialog->m_close, Qt::LeftButton);
    EXPECT_TRUE(vortest::WaitFor([&] { return watched.isNull(); }));
    EXPECT_TRUE(windows.m_windows.empty());
}

TEST_F(NoticeTest, ClosingBeforeTheAnswerDropsTheQuerySoTheAnswerChangesNothing)
{
    windows.ShowApplyResultNotice(20009, "u", 3, 7, "", 1);
    CClusterSysMsgDlg* dialog = Latest();
    ASSERT_NE(dialog, nullptr);
    // Copied into a string because the tid is still needed after the dialog has closed.
    const std::string tid = dialog->QueryTid();
    dialog->close();
    EXPECT_EQ(manager.FindPendingRequest(tid.c_str()), nullptr);
    // With the request gone the packet finds no taker: it returns 0 and the title 'X' does not
    // overwrite "Dyers".
    EXPECT_EQ(Packet("CLT -tid '" + tid + "' -cmd 'qry' -cond 'cltid' -majorid '3' -minorid '7' -title 'X'\n"), 0);
    EXPECT_STREQ(manager.FindCluster(3, 7)->title, "Dyers");
}

TEST_F(NoticeTest, AnAppointmentFromTheServerShowsItsNoticeAndTheManagerClosesWhatIsOpen)
{
    manager.m_pRuntime->ready = 1;
    // No request of this test has the tid 'v'; the appointment comes unasked, and its uid is the
    // own user's.
    Packet("CLT -tid 'v' -cmd 'vicemanager' -subcmd 'appoint' -majorid '3' -minorid '7' -uid '10001'\n");
    ASSERT_NE(Latest(), nullptr);
    EXPECT_EQ(Latest()->m_text->toPlainText(), QStringLiteral("  您已经被任命为群 Dyers(307) 的副管理员。"));
    EXPECT_TRUE(IsViceManager(manager.FindCluster(3, 7), kOwn));
    QPointer<QWidget> open(Latest());
    CloseAllWindows(&windows.m_windows);
    EXPECT_TRUE(vortest::WaitFor([&] { return open.isNull(); }));
}

} // namespace
