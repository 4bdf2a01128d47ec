/*
 * The group information sheet is opened for an owner, a vice-manager and a plain member, and its
 * pages, buttons and requests are checked against the role. Open builds group 7 3, hands it to the
 * manager and finds the sheet through the group's record. One apply button serves the sheet and
 * changes its text and its effect with the current page. Requests are read from the host window;
 * answers are fed back with the tid of the request, since that is how they find their way to the
 * sheet. Timed steps happen only when the clock is advanced.
 */
#include "DialogTestSupport.h"

#include "ClusterChatDlg.h"
#include "ClusterInfoPages.h"
#include "ClusterInfoSheet.h"
#include "ClusterSidePanels.h"
#include "FixtureLog.h"
#include "GroupStore.h"
#include "OwnerDrawListBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace grouptest;

namespace {

constexpr std::uint32_t kOwner = 10001;
constexpr std::uint32_t kV1 = 10002;
constexpr std::uint32_t kV2 = 10003;
constexpr std::uint32_t kM1 = 10004;

class InfoSheetTest : public ManagerTest {
protected:
    // The group lists owner, V1, V2, M1 in this order; its own size is 80.
    void Open(std::uint32_t own)
    {
        // Only the first call initialises the manager. Tests that go through several roles call
        // Open again, and then just the own uid is switched.
        if (manager.m_ownUid == 0)
            Start(own);
        manager.m_ownUid = own;
        auto group = Group(7, 3, kOwner, {kV1, kV2}, {kM1});
        GbkSafeCopy(group->title, sizeof group->title, "Spinners");
        group->max = 80;
        group->security = 1;
        group->power = 4;
        SetReceiveTypeOf(*group, 1);
        // The group now belongs to the manager and the local pointer is empty, so the sheet is
        // looked up through FindCluster.
        manager.AddCluster(std::move(group));
        windows.ShowInfoSheet(7, 3);
        sheet = qobject_cast<CClusterInfoSheet*>(manager.FindCluster(7, 3)->infoSheet.data());
        ASSERT_NE(sheet, nullptr);
    }

    QStringList PageNames() const
    {
        QStringList names;
        for (int i = 0; i < sheet->m_pageList->count(); ++i)
            names << sheet->m_pageList->item(i)->text();
        return names;
    }

    CClusterInfoSheet* sheet = nullptr;
};

TEST_F(InfoSheetTest, EachRoleGetsItsPagesFieldsButtonAndChoices)
{
    // Role 1 is the owner, 2 a vice-manager, 3 a plain member. Only the owner may edit the title,
    // while a vice-manager may still edit the note and the bulletin. The modify button stays off
    // until something changes; the member's button is on at once because it only queries.
    const struct {
        std::uint32_t own;
        int role;
        QString title;
        QString button;
        bool buttonEnabled;
        bool titleReadOnly;
        bool textsReadOnly;
        bool choicesEnabled;
    } cases[] = {
        {kOwner, 1, QStringLiteral("修改群信息"), QStringLiteral("修改"), false, false, false, true},
        {kV2, 2, QStringLiteral("修改群信息"), QStringLiteral("修改"), false, true, false, true},
        {kM1, 3, QStringLiteral("查看群信息"), QStringLiteral("更新"), true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own);
        // Group 7 3 of the round before has to go before Open adds it again; the old sheet pointer
        // is not used after this.
        manager.FreeAllClusters();
        Open(c.own);
        EXPECT_EQ(sheet->GetRole(), c.role);
        EXPECT_EQ(sheet->windowTitle(), c.title);
        EXPECT_EQ(PageNames(), (QStringList{QStringLiteral("基本资料"), QStringLiteral("成员列表"),
                                            QStringLiteral("消息接收"), QStringLiteral("安全选项")}));
        EXPECT_EQ(sheet->m_apply->text(), c.button);
        EXPECT_EQ(sheet->m_apply->isEnabled(), c.buttonEnabled);
        EXPECT_EQ(sheet->m_infoPage->m_title->isReadOnly(), c.titleReadOnly);
        EXPECT_EQ(sheet->m_infoPage->m_note->isReadOnly(), c.textsReadOnly);
        EXPECT_EQ(sheet->m_infoPage->m_bulletin->isReadOnly(), c.textsReadOnly);
        // Choice 1 is checked because Open set the group's security to 1.
        EXPECT_TRUE(sheet->m_securityPage->m_choices[1]->isChecked());
        for (QRadioButton* choice : sheet->m_securityPage->m_choices)
            EXPECT_EQ(choice->isEnabled(), c.choicesEnabled);
        // The code shown, 703, is made from majorid 7 and minorid 3.
        EXPECT_EQ(sheet->m_infoPage->m_code->text(), QStringLiteral("703"));
        ASSERT_NE(sheet->m_memberPage, nullptr);

        // The switch to the receiving page waits on a timer, so the checks above still see the
        // button of the first page.
        clock.Advance(50);
        EXPECT_EQ(sheet->CurrentPage(), 2) << "the sheet ends on the message receiving page";
        EXPECT_EQ(sheet->m_apply->text(), QStringLiteral("修改"));
        EXPECT_TRUE(sheet->m_apply->isEnabled());
        sheet->SelectPage(1);
        EXPECT_EQ(sheet->m_apply->text(), QStringLiteral("刷新"));
    }
}

TEST_F(InfoSheetTest, TheMemberPageListsTheOwnerThenTheViceManagersInReverseThenTheMembers)
{
    Open(kOwner);
    QTreeWidget* list = sheet->m_memberPage->m_list;
    ASSERT_EQ(list->topLevelItemCount(), 4);
    // Open adds V1 before V2, and the page shows the vice-managers the other way round. The images
    // follow the rank: 0 for the owner, 5 for a vice-manager, 2 for a member.
    const std::uint32_t order[] = {kOwner, kV2, kV1, kM1};
    const int images[] = {0, 5, 5, 2};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(list->topLevelItem(row)->text(0), QString::number(order[row]));
        EXPECT_EQ(sheet->m_memberPage->RowImage(row), images[row]);
    }
    // The sheet does not pick contacts itself; the button passes the wish on to the host as an
    // event.
    Click(sheet->m_memberPage->m_buttons[CClusterMemberPage::kInvite]);
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_INVITE_CONTACTS));
    sheet->SelectPage(1);
    SaveDialogShot(*sheet, QStringLiteral("group-info-sheet.png"));
}

TEST_F(InfoSheetTest, MemberCommandsFollowTheRoleOfTheUserAndOfTheSelectedMember)
{
    using Page = CClusterMemberPage;
    // Appointing is for the owner on a plain member, deposing for the owner on a vice-manager. The
    // owner may remove anyone but himself, a vice-manager only plain members: V1 on V2 gets just
    // the friend button, V1 on M1 gets remove as well. Nobody can befriend himself.
    const struct {
        std::uint32_t own;
        int row; // owner, V2, V1, M1
        bool appoint, depose, remove, addFriend;
    } cases[] = {
        {kOwner, 0, false, false, false, false}, {kOwner, 1, false, true, true, true},
        {kOwner, 3, true, false, true, true},    {kV1, 0, false, false, false, true},
        {kV1, 1, false, false, false, true},     {kV1, 3, false, false, true, true},
        {kM1, 0, false, false, false, true},     {kM1, 3, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.own) + " row " + std::to_string(c.row));
        manager.FreeAllClusters();
        Open(c.own);
        Page* page = sheet->m_memberPage;
        page->m_list->setCurrentItem(page->m_list->topLevelItem(c.row));
        EXPECT_EQ(page->m_buttons[Page::kAppoint]->isEnabled(), c.appoint);
        EXPECT_EQ(page->m_buttons[Page::kDepose]->isEnabled(), c.depose);
        EXPECT_EQ(page->m_buttons[Page::kRemove]->isEnabled(), c.remove);
        EXPECT_EQ(page->m_buttons[Page::kAddFriend]->isEnabled(), c.addFriend);
        // Inviting depends on the user's role alone, not on the selected row.
        EXPECT_EQ(page->m_buttons[Page::kInvite]->isEnabled(), c.own != kM1);
    }
}

TEST_F(InfoSheetTest, AModificationCarriesTheGroupsOwnSizeAndThePasswordSettingAndTheAcceptanceClosesTheSheet)
{
    Open(kOwner);
    EXPECT_FALSE(sheet->m_apply->isEnabled());
    // Choice 1 is already set, so clicking it is no change and must not turn the button on.
    Click(sheet->m_securityPage->m_choices[1]);
    EXPECT_FALSE(sheet->Changed()) << "the choice already made marks nothing";
    sheet->m_infoPage->m_title->setText(QStringLiteral("Spinners II"));
    sheet->m_infoPage->m_bulletin->setPlainText(QStringLiteral("news"));
    Click(sheet->m_securityPage->m_choices[2]);
    ASSERT_TRUE(sheet->m_apply->isEnabled());
    Click(sheet->m_apply);
    // Sent() returns a new list each time, so the text is copied here; a reference would point
    // into a list that is gone.
    const std::string sent = host.Sent().back();
    EXPECT_EQ(FieldOf(sent, "cmd"), "modify");
    EXPECT_EQ(FieldOf(sent, "title"), "Spinners II");
    EXPECT_EQ(FieldOf(sent, "bulletin"), "news");
    // The size and the power come from the group as Open made it, since nothing in the sheet was
    // set for them. The security is the newly clicked choice 2.
    EXPECT_EQ(FieldOf(sent, "max"), "80");
    EXPECT_EQ(FieldOf(sent, "security"), "2");
    EXPECT_EQ(FieldOf(sent, "power"), "4");
    // This test stores no modify password, so the sheet sends "846"; the next test stores "512"
    // and that value is sent in its place.
    EXPECT_EQ(FieldOf(sent, "passwd"), "846");
    // The button is off again once the request is out.
    EXPECT_FALSE(sheet->m_apply->isEnabled());

    // The acceptance deletes the sheet, so it is watched through a QPointer and the plain pointer
    // is not used after the Ack.
    QPointer<QWidget> watched(sheet);
    Ack(FieldOf(sent, "tid"));
    EXPECT_EQ(BoxTexts(prompter).back(), QStringLiteral("服务器已经接受您的新资料。"));
    EXPECT_TRUE(Gone(watched));
    EXPECT_STREQ(manager.FindCluster(7, 3)->title, "Spinners II");
}

TEST_F(InfoSheetTest, AnEmptyTitleSendsNothingAndTheStoredPasswordIsUsed)
{
    Open(kOwner);
    ASSERT_EQ(GroupStore::SetModifyPassword(kOwner, "512"), 1);
    sheet->m_infoPage->m_title->clear();
    // Counted before the click, so the equal count afterwards proves that the message box replaced
    // the request.
    const std::size_t sent = host.Sent().size();
    Click(sheet->m_apply);
    EXPECT_EQ(BoxTexts(prompter).back(), QStringLiteral("请输入群主题！"));
    EXPECT_EQ(host.Sent().size(), sent);
    sheet->m_infoPage->m_title->setText(QStringLiteral("T"));
    Click(sheet->m_apply);
    EXPECT_EQ(FieldOf(host.Sent().back(), "passwd"), "512");
}

TEST_F(InfoSheetTest, AMemberUpdatesByQueryAndAnswersForOtherGroupsChangeNothing)
{
    Open(kM1);
    Click(sheet->m_apply);
    EXPECT_EQ(FieldOf(host.Sent().back(), "cond"), "cltid");
    // A plain member's query turns the button off until the answer comes; the last check of this
    // test sees it on again.
    EXPECT_FALSE(sheet->m_apply->isEnabled());
    const std::string tid = sheet->QueryTid();
    ASSERT_EQ(tid, LastTid());
    ClusterPacketBlock other;
    ASSERT_TRUE(ReadClusterPacket("CLT -tid 'x' -cmd 'qry' -cond 'cltid' -majorid '8' -minorid '3' -title 'Other'\n",
                                  other));
    // Handed straight to the sheet, past the manager, with majorid 8 and a foreign tid. The title
    // must stay as it was.
    sheet->OnWindowMessage(WM_CLUSTER_REPLY, CLUSTER_REPLY_QUERY, reinterpret_cast<LPARAM>(&other.packet));
    EXPECT_EQ(sheet->m_infoPage->m_title->text(), QStringLiteral("Spinners"));
    // The real answer goes through the manager with the sheet's own tid. It brings a new title and
    // moves the security choice from 1 to 2.
    Packet("CLT -tid '" + tid + "' -cmd 'qry' -cond 'cltid' -majorid '7' -minorid '3' -title 'Renamed' "
           "-ownerid '10001' -max '80' -security '2' -nmember '4'\n");
    EXPECT_EQ(sheet->m_infoPage->m_title->text(), QStringLiteral("Renamed"));
    EXPECT_TRUE(sheet->m_securityPage->m_choices[2]->isChecked());
    EXPECT_TRUE(sheet->m_apply->isEnabled());
}

TEST_F(InfoSheetTest, RefreshingTheMembersAsksForStatesAndViceManagersAndReceivingIsStored)
{
    Open(kOwner);
    sheet->SelectPage(1);
    // Remembering the count lets the two new requests be found at sent and sent + 1, whatever was
    // sent while the sheet opened.
    const std::size_t sent = host.Sent().size();
    Click(sheet->m_apply);
    const auto texts = host.Sent();
    ASSERT_EQ(texts.size(), sent + 2);
    EXPECT_EQ(FieldOf(texts[sent], "cmd"), "online");
    EXPECT_EQ(FieldOf(texts[sent + 1], "subcmd"), "list");
    // M1 was built as "online". Refreshing sets the members back to "logout" at once, and the
    // server's answers then have to bring the states in.
    EXPECT_STREQ(FindMemberByUid(manager.FindCluster(7, 3)->members, kM1)->status, "logout");

    sheet->SelectPage(2);
    Click(sheet->m_recvPage->m_choices[3]);
    // On this page the same button sends no modification: choice 3 goes into the group's record
    // and into the stored setting.
    Click(sheet->m_apply);
    EXPECT_EQ(BoxTexts(prompter).back(), QStringLiteral("修改成功!"));
    EXPECT_EQ(ReceiveTypeOf(*manager.FindCluster(7, 3)), 3u);
    EXPECT_EQ(GroupStore::GetReceiveType(7, 3, manager.DefaultReceiveType()), 3);
}

TEST_F(InfoSheetTest, KeysNeverClosePagesAndEnterInTheTextsBreaksTheLine)
{
    Open(kOwner);
    QTest::keyClick(sheet->m_infoPage, Qt::Key_Escape);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->m_infoPage->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    sheet->m_infoPage->m_note->setPlainText(QStringLiteral("x"));
    QTest::keyClick(sheet->m_infoPage->m_note, Qt::Key_Return);
    EXPECT_EQ(sheet->m_infoPage->m_note->toPlainText(), QStringLiteral("x\n"));
    EXPECT_TRUE(sheet->Changed());
    // The note was changed above, so the button is on and Enter in the one-line title can press
    // it; in the note Enter was text.
    QTest::keyClick(sheet->m_infoPage->m_title, Qt::Key_Return);
    EXPECT_EQ(FieldOf(host.Sent().back(), "cmd"), "modify") << "Enter in the title applies the sheet";
}

TEST_F(InfoSheetTest, TheChatWindowsToolbarOpensTheSheetAndAFreedGroupClosesIt)
{
    // Open is not used here because the sheet must come from the chat window's button.
    Start(kOwner);
    manager.AddCluster(Group(7, 3, kOwner));
    ASSERT_EQ(windows.OpenChatWindow(7, 3), 1);
    auto* chat = qobject_cast<ClusterChatDlg*>(manager.FindCluster(7, 3)->chatWindow.data());
    ASSERT_NE(chat, nullptr);
    auto* button = qobject_cast<QAbstractButton*>(chat->ToolBar()->ButtonOf(CClusterToolBar::kInfo));
    Click(button);
    QPointer<QWidget> opened(manager.FindCluster(7, 3)->infoSheet.data());
    ASSERT_FALSE(opened.isNull());
    // Removing the group must take its open sheet along, since the sheet shows a record that no
    // longer exists.
    manager.RemoveCluster(7, 3);
    EXPECT_TRUE(Gone(opened));
}

TEST_F(InfoSheetTest, AViewOnlySheetHasThreePagesNoMembersAndLockedChoices)
{
    Start(kM1);
    // This group is not in the manager, and the sheet is given its address. It is declared before
    // the sheet so that it outlives it.
    ClusterRecord found;
    found.majorid = 12;
    found.minorid = 1;
    found.ownerUid = kOwner;
    CClusterInfoSheet view(manager.Service(), &found, CClusterInfoSheet::kView);
    view.Initialize();
    EXPECT_EQ(view.m_memberPage, nullptr);
    EXPECT_EQ(view.m_pageList->count(), 3);
    view.SelectPage(1);
    EXPECT_EQ(view.m_apply->text(), QStringLiteral("更新"));
    for (QRadioButton* choice : view.m_recvPage->m_choices)
        EXPECT_FALSE(choice->isEnabled());
    // The same 50 moved the role sheets to the receiving page; here the page chosen by hand must
    // stay.
    clock.Advance(50);
    EXPECT_EQ(view.CurrentPage(), 1) << "a view-only sheet stays where it is";
}

} // namespace
