/*
 * Drives the invite, application, invitation and apply dialogs as a user would and checks what
 * goes to the server, which box appears and whether the window is gone. Cases open a dialog
 * through the window manager in `windows`, click its buttons, then read the last text in
 * host.Sent() or play the server with Ack, Nak or Packet. A reply is matched to its request by the
 * tid, so a case takes the tid from the text just sent. Waits run on the test's clock, so
 * time-outs come with clock.Advance.
 */
#include "DialogTestSupport.h"

#include "ApplyJoinDlg.h"
#include "ClusterApplicationDlg.h"
#include "ClusterInfoPages.h"
#include "ClusterInfoSheet.h"
#include "ClusterInvitationDlg.h"
#include "ClusterInviteDlg.h"
#include "FixtureLog.h"
#include "HoverLabel.h"

#include <QLineEdit>
#include <QPushButton>

using namespace grouptest;

namespace {

constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kOther = 20002;

class MembershipTest : public ManagerTest {
protected:
    void SetUp() override
    {
        Start(kOwn);
        // 123/5: the user owns it; 3/7: the user is a plain member.
        manager.AddCluster(Group(123, 5, kOwn, {}, {30003}));
        manager.AddCluster(Group(3, 7, kOther, {}, {kOwn}));
    }

    // The newest window in the list as a T, or null when the list is empty or the newest is of
    // another class. Callers must check the pointer before use.
    template <typename T>
    T* LatestListed() const
    {
        return windows.m_windows.empty() ? nullptr : qobject_cast<T*>(windows.m_windows.back().data());
    }

    // The invite dialog is read from its own slot, m_inviteDlg, not from the m_windows list the
    // other dialogs use. A failed ShowInviteDlg is only recorded here, so the caller still has to
    // test the pointer.
    CClusterInviteDlg* Invite(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
    {
        EXPECT_EQ(windows.ShowInviteDlg(majorid, minorid, uid), 0);
        return qobject_cast<CClusterInviteDlg*>(windows.m_inviteDlg.data());
    }
};

TEST_F(MembershipTest, InvitingAMemberOrIntoAGroupTheUserDoesNotManageClosesTheDialogWithItsMessage)
{
    // 30003 is already in 123/5, which the user owns. 40004 is in neither group, so in the second
    // row the user's missing rights in 3/7 are the one obstacle.
    const struct {
        std::uint32_t majorid, minorid, uid;
        QString text;
    } cases[] = {
        {123, 5, 30003, QStringLiteral("您邀请的用户已经在群的成员列表中！")},
        {3, 7, 40004, QStringLiteral("您不是该群的管理员，不能邀请其他人加入！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        CClusterInviteDlg* dialog = Invite(c.majorid, c.minorid, c.uid);
        ASSERT_NE(dialog, nullptr);
        const std::size_t sent = host.Sent().size();
        // The click destroys the dialog. A QPointer turns null then, while the raw pointer must
        // not be read any more.
        QPointer<QWidget> watched(dialog);
        Click(dialog->m_send);
        EXPECT_EQ(BoxTexts(prompter).back(), c.text);
        EXPECT_EQ(host.Sent().size(), sent);
        EXPECT_TRUE(Gone(watched));
    }
}

TEST_F(MembershipTest, ABusyRefusalReopensTheFieldsAndAnAnswerlessInviteTimesOut)
{
    // User 0 means none given: the field stays empty and the first send stops at the missing ID.
    // The group code is the major number followed by the minor one in two digits, so 123 and 5
    // give 12305.
    CClusterInviteDlg* dialog = Invite(123, 5, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->m_code->text(), QStringLiteral("12305"));
    EXPECT_TRUE(dialog->m_uid->text().isEmpty());
    Click(dialog->m_send);
    EXPECT_EQ(BoxTexts(prompter).back(), QStringLiteral("请输入您要邀请的用户ID号！"));

    dialog->m_uid->setText(QStringLiteral("40004"));
    dialog->m_text->setPlainText(QStringLiteral("come"));
    Click(dialog->m_send);
    std::string sent = host.Sent().back();
    EXPECT_EQ(FieldOf(sent, "cmd"), "invite");
    EXPECT_EQ(FieldOf(sent, "dst"), "40004");
    EXPECT_FALSE(dialog->m_send->isEnabled());
    EXPECT_TRUE(dialog->m_uid->isReadOnly());
    EXPECT_TRUE(dialog->m_text->isReadOnly());

    // The refusal must carry the tid of the invite just sent. It leaves the dialog open with its
    // fields editable, so the same invite can go again.
    Nak(FieldOf(sent, "tid"), CLUSTER_ERR_BUSY);
    EXPECT_EQ(BoxTexts(prompter).back(), QStringLiteral("服务器正忙或您邀请的用户不存在，请检查您要邀请的用户ID号！"));
    EXPECT_TRUE(dialog->m_send->isEnabled());
    EXPECT_FALSE(dialog->m_uid->isReadOnly());

    Click(dialog->m_send);
    // The second click makes a new request, so its text is read again. With the refused request's
    // tid the lookup below would find nothing for the wrong reason.
    sent = host.Sent().back();
    clock.Advance(CClusterInviteDlg::kInviteWaitMs);
    EXPECT_EQ(BoxTexts(prompter).back(), QStringLiteral("向服务器发送信息超时！服务器正忙或网络已经断开。"));
    EXPECT_EQ(manager.FindPendingRequest(FieldOf(sent, "tid").c_str()), nullptr);
    EXPECT_TRUE(dialog->m_send->isEnabled());

    Click(dialog->m_send);
    QPointer<QWidget> watched(dialog);
    Ack(LastTid());
    EXPECT_EQ(BoxTexts(prompter).back(), QStringLiteral("向服务器发送信息成功！"));
    EXPECT_TRUE(Gone(watched));
}

TEST_F(MembershipTest, ShowingTheInviteDialogAgainPointsTheSameWindowAtTheNewGroup)
{
    CClusterInviteDlg* dialog = Invite(123, 5, 40004);
    ASSERT_NE(dialog, nullptr);
    // The dialog only takes groups the manager knows: 9/1 is added before it is shown, while 77/1
    // is unknown and gives -1.
    manager.AddCluster(Group(9, 1, kOwn));
    EXPECT_EQ(Invite(9, 1, 50005), dialog);
    EXPECT_EQ(dialog->m_code->text(), QStringLiteral("901"));
    EXPECT_EQ(dialog->m_uid->text(), QStringLiteral("50005"));
    EXPECT_EQ(windows.ShowInviteDlg(77, 1, 0), -1);
    SaveDialogShot(*dialog, QStringLiteral("group-invite.png"));
}

TEST_F(MembershipTest, TheApplicationDialogAnswersOnceAndDropsTheAnswerWhenTheServerIsSilent)
{
    windows.ShowApplicationDlg(123, 5, 10001, 0, Utf8ToGbk("请让我加入").c_str(), nullptr);
    auto* dialog = LatestListed<CClusterApplicationDlg>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Message(),
              QStringLiteral("  用户 10001 向您申请加入群 12305。 \r\n\r\n附加信息：请让我加入"));
    EXPECT_EQ(FieldOf(host.Sent().back(), "uid"), "10001") << "the applicant's details are asked for";
    EXPECT_EQ(manager.FindPendingRequest(LastTid().c_str())->askingWindow, dialog->hwnd());

    Click(dialog->m_agree);
    // A copy is kept, since it has to be compared with the last text after Enter was pressed.
    const std::string answer = host.Sent().back();
    EXPECT_EQ(FieldOf(answer, "cmd"), "accept");
    EXPECT_EQ(FieldOf(answer, "result"), "yes");
    EXPECT_FALSE(dialog->m_agree->isVisible());
    EXPECT_FALSE(dialog->m_refuse->isVisible());
    PressEnter(dialog);
    EXPECT_EQ(host.Sent().back(), answer) << "one answer only";

    // Ten seconds without a reply empty the tid and drop the pending request, yet the dialog stays
    // open until its back button is clicked.
    clock.Advance(10000);
    EXPECT_STREQ(dialog->AnswerTid(), "");
    EXPECT_EQ(manager.FindPendingRequest(FieldOf(answer, "tid").c_str()), nullptr);
    SaveDialogShot(*dialog, QStringLiteral("group-application.png"));

    QPointer<QWidget> watched(dialog);
    Click(dialog->m_back);
    EXPECT_TRUE(Gone(watched));
    EXPECT_TRUE(windows.m_windows.empty());
}

TEST_F(MembershipTest, ARefusalIsSentAndTheAcceptanceStopsTheWait)
{
    windows.ShowApplicationDlg(123, 5, 40004, 0, "", nullptr);
    auto* dialog = LatestListed<CClusterApplicationDlg>();
    ASSERT_NE(dialog, nullptr);
    Click(dialog->m_refuse);
    EXPECT_EQ(FieldOf(host.Sent().back(), "result"), "no");
    // The acceptance empties the tid without any time passing on the clock, so it is not the
    // time-out that ends the wait.
    Ack(LastTid());
    EXPECT_STREQ(dialog->AnswerTid(), "");
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays until the user closes it";

    // Details of someone else are not the applicant's.
    UserRecord stranger;
    stranger.uid = 777;
    SetRecordText(stranger.nick, "x");
    // The record's address travels in the LPARAM. That works with a local variable because the
    // handler is called directly and returns before the record goes out of scope.
    dialog->OnWindowMessage(WM_CLUSTER_REPLY, CLUSTER_REPLY_MEMBER_DETAILS, reinterpret_cast<LPARAM>(&stranger));
    EXPECT_EQ(dialog->Applicant().uid, 40004u);
    EXPECT_STREQ(dialog->Applicant().nick, "");
}

TEST_F(MembershipTest, AnApplicationForAGroupNotInTheListOpensNothing)
{
    windows.ShowApplicationDlg(55, 1, 40004, 0, "", nullptr);
    EXPECT_TRUE(windows.m_windows.empty());
}

TEST_F(MembershipTest, RefusingAnInvitationSendsNothingAndAcceptingSendsJoin)
{
    const std::size_t sent = host.Sent().size();
    // The button and Escape are the two ways to refuse. Both must close the dialog and leave the
    // count of sent texts as it was before the first one opened.
    const std::function<void(CClusterInvitationDlg*)> refusals[] = {
        [](CClusterInvitationDlg* dialog) { Click(dialog->m_refuse); },
        [](CClusterInvitationDlg* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
    };
    for (const auto& refuse : refusals) {
        windows.ShowInvitationDlg(88, 2, "inviter", kOther, "hi", nullptr);
        auto* refused = LatestListed<CClusterInvitationDlg>();
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->Message(), QStringLiteral("  用户 20002 邀请您加入群 8802。 \r\n\r\n附加信息：hi"));
        QPointer<QWidget> watched(refused);
        refuse(refused);
        EXPECT_TRUE(Gone(watched));
    }
    EXPECT_EQ(host.Sent().size(), sent);
    QPointer<QWidget> watched;

    windows.ShowInvitationDlg(88, 2, "inviter", kOther, "hi", nullptr);
    auto* accepted = LatestListed<CClusterInvitationDlg>();
    ASSERT_NE(accepted, nullptr);
    SaveDialogShot(*accepted, QStringLiteral("group-invitation.png"));
    // Set before the click, because accepting destroys the dialog.
    watched = accepted;
    Click(accepted->m_accept);
    EXPECT_EQ(FieldOf(host.Sent().back(), "cmd"), "join");
    EXPECT_EQ(FieldOf(host.Sent().back(), "majorid"), "88");
    EXPECT_TRUE(Gone(watched));
}

TEST_F(MembershipTest, TheInvitationsSheetIsViewOnlyRaisedOnceAndClosedWithTheDialog)
{
    windows.ShowInvitationDlg(88, 2, "inviter", kOther, "hi", nullptr);
    auto* dialog = LatestListed<CClusterInvitationDlg>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->m_viewGroup, Qt::LeftButton);
    auto* sheet = qobject_cast<CClusterInfoSheet*>(dialog->Sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Mode(), CClusterInfoSheet::kView);
    EXPECT_EQ(FieldOf(host.Sent().back(), "cond"), "cltid");
    EXPECT_EQ(manager.FindPendingRequest(LastTid().c_str())->askingWindow, sheet->hwnd());
    // The answer repeats the tid of the sheet's own query, which is how the title finds its way
    // into the sheet's page.
    Packet("CLT -tid '" + LastTid() + "' -cmd 'qry' -cond 'cltid' -majorid '88' -minorid '2' -title 'Tailors' "
           "-ownerid '20002' -max '40' -security '1' -nmember '3'\n");
    EXPECT_EQ(sheet->m_infoPage->m_title->text(), QStringLiteral("Tailors"));

    const std::size_t sent = host.Sent().size();
    QTest::mouseClick(dialog->m_viewGroup, Qt::LeftButton);
    EXPECT_EQ(dialog->Sheet(), sheet);
    EXPECT_EQ(host.Sent().size(), sent);

    // The sheet lives no longer than the dialog that opened it: closing the dialog destroys both.
    QPointer<QWidget> watchedSheet(sheet);
    dialog->close();
    EXPECT_TRUE(Gone(watchedSheet));
}

TEST_F(MembershipTest, TheApplyDialogAsksForTheGroupSendsTheTextAndDropsTheQueryWhenCancelled)
{
    windows.ShowApplyDlg(3, 7, nullptr);
    auto* dialog = LatestListed<CApplyJoinDlg>();
    ASSERT_NE(dialog, nullptr);
    // The tid is copied out while the dialog lives, because the pending request is looked up after
    // the dialog is gone.
    const std::string query = dialog->QueryTid();
    ASSERT_EQ(query, LastTid());
    SaveDialogShot(*dialog, QStringLiteral("group-apply.png"));
    // Unlike in the invitation dialog, Escape does not close this one; the cancel button does, and
    // takes the pending query with it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    QPointer<QWidget> watched(dialog);
    Click(dialog->m_cancel);
    EXPECT_TRUE(Gone(watched));
    EXPECT_EQ(manager.FindPendingRequest(query.c_str()), nullptr);

    windows.ShowApplyDlg(3, 7, nullptr);
    // The first dialog is destroyed by now, so the pointer is fetched anew.
    dialog = LatestListed<CApplyJoinDlg>();
    ASSERT_NE(dialog, nullptr);
    dialog->m_text->setPlainText(QStringLiteral("me"));
    Click(dialog->m_ok);
    const std::string sent = host.Sent().back();
    EXPECT_EQ(FieldOf(sent, "cmd"), "apply");
    EXPECT_EQ(FieldOf(sent, "content"), "me");
}

} // namespace
