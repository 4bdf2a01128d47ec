/*
 * Drives the call windows as a user would, with no server: records are put straight into the
 * message store, opened from the call page, and answered or sent again. Viewers, compose windows,
 * the recipient chooser and the invite dialog are checked by what they show, by the questions the
 * prompter recorded, and by the main window's list of open message windows. The fixture gives each
 * test user 10001 with three contacts, alice, bob and carol (10002 to 10004). Answers for file
 * choosers and steps for modal dialogs must be set up before the click that opens them.
 */
#include "BackgroundDlg.h"
#include "CallController.h"
#include "CallRecvDlg.h"
#include "CallSentDlg.h"
#include "CallTestSupport.h"
#include "ChatRichEd.h"
#include "ContactListController.h"
#include "InterfaceColors.h"
#include "InviteDlg.h"
#include "RecipientChooserDlg.h"
#include "SendingWaitDlg.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

using namespace shelltest;

namespace {

class CallWindowsTest : public CallTest {
protected:
    // The page's row opened the way the user does: a double click.
    template <typename W>
    W* OpenRow(CCallPage& page, int row)
    {
        // A missing row is reported inside DoubleClickRow, and the search for the window still
        // runs, so callers check the result for null.
        DoubleClickRow(page.List(), row);
        return Shown<W>();
    }

    // Gives null when the page opens no compose window, which the test of the missing right relies
    // on.
    CCallNewDlg* OpenCompose(CCallPage& page)
    {
        Click(page.Button(CCallPage::IDC_GROUP_SEND));
        return Shown<CCallNewDlg>();
    }

    // Runs a modal dialog's steps once it is up, from the event loop.
    template <typename W>
    static void WhenShown(std::function<void(W&)> steps)
    {
        // The modal dialog blocks the click that opens it, so the steps are queued beforehand and
        // run from the dialog's own event loop. They are captured by value because this function
        // has returned by then. If no such dialog appears within 5 seconds the steps are skipped
        // silently; a test that depends on them needs its own flag.
        QTimer::singleShot(0, [steps] {
            W* window = nullptr;
            WaitFor([&] {
                window = qobject_cast<W*>(QApplication::activeModalWidget());
                return window != nullptr;
            }, 5000);
            if (window)
                steps(*window);
        });
    }
};

TEST_F(CallWindowsTest, AReceivedCallOpensInItsViewerWhichAnswersIt)
{
    Store(kCallReceivedFolder, ReceivedCall(kAlice, "样品", "0123456789ABCDEF012", "go", "看看 /:a1 吧"));
    dlg().ContactLists().OnUserListMessage();
    CCallPage& page = OpenCallPage();
    auto* viewer = OpenRow<CCallRecvDlg>(page, 0);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("接收到的呼叫"));
    EXPECT_EQ(viewer->Label(CCallViewerDlg::IDC_PARTY).text(), QStringLiteral("alice"));
    EXPECT_EQ(viewer->Label(CCallViewerDlg::IDC_TIME).text(), QStringLiteral("2026-12-14 09:30:05"));
    EXPECT_EQ(viewer->Label(CCallViewerDlg::IDC_SUBJECT).text(), QStringLiteral("样品"));
    ASSERT_NE(viewer->View(), nullptr);
    EXPECT_TRUE(viewer->View()->IsDisplayOnly());
    EXPECT_TRUE(viewer->View()->toPlainText().startsWith(QStringLiteral("看看 ")));
    // The emoticon's code is replaced by a picture in the view, so it is gone from the plain text,
    // yet GetMessageText must give it back in GBK just as it was received.
    EXPECT_FALSE(viewer->View()->toPlainText().contains(QStringLiteral("/:a1"))) << "the code shows as a picture";
    EXPECT_EQ(viewer->View()->GetMessageText(), QStringToGbk(QStringLiteral("看看 /:a1 吧")));
    // An open viewer is registered in the main window's list under its key.
    EXPECT_TRUE(KeyedListFind(&dlg().m_msgWindows, viewer->Key()) == viewer);
    SaveShot(*viewer, "call-viewer.png");

    Click(viewer->Button(IDOK));
    auto* answer = Shown<CCallNewDlg>();
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->IsReply());
    // The answer carries the received call's id; the sender's viewer later finds its replies by
    // that id.
    EXPECT_EQ(answer->CallId(), "0123456789ABCDEF012");
    EXPECT_EQ(answer->Recipients().text(), QStringLiteral("10002"));
    EXPECT_EQ(answer->Subject().text(), QStringLiteral("Re:样品"));
    EXPECT_TRUE(answer->Content().toPlainText().isEmpty());
    EXPECT_EQ(CountShown<CCallRecvDlg>(), 0) << "the viewer closed";
}

TEST_F(CallWindowsTest, AStrangersCallShowsTheUidAndABrokenRecordLeavesTheViewerEmpty)
{
    // The second argument picks the kind of viewer, 0 for a received call and 1 for a sent one.
    // The cast is not checked at run time, so it has to match that number.
    auto* viewer = static_cast<CCallRecvDlg*>(dlg().Calls().OpenMsgViewer(ReceivedCall(kStranger, "s").c_str(), 0));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Label(CCallViewerDlg::IDC_PARTY).text(), QStringLiteral("20000"));
    // The record has no subject, content or other required field. A viewer opens all the same,
    // with its fields empty.
    auto* broken = static_cast<CCallRecvDlg*>(dlg().Calls().OpenMsgViewer("CAL -src '10002'\n", 0));
    EXPECT_TRUE(broken->Label(CCallViewerDlg::IDC_PARTY).text().isEmpty());
    EXPECT_TRUE(broken->View()->toPlainText().isEmpty());
    // The key is read before closing, so that the lookup afterwards does not touch the closed
    // window.
    const std::uint32_t key = broken->Key();
    broken->close();
    EXPECT_EQ(KeyedListFind(&dlg().m_msgWindows, key), nullptr);
}

TEST_F(CallWindowsTest, TheSentViewerListsTheRepliesToItsCallOnceAndSendsAgain)
{
    // The order matters: bob comes last and so becomes the record's dst, while alice and carol go
    // into the list.
    Store(kCallSentFolder, SentCall({kAlice, kCarol, kBob}, "three", "FEDCBA9876543210FED"));
    // Of the four received records only this one is a reply to the call. Carol's has the right id
    // but is a call of its own (go), bob's answers another id, and the stranger was not among the
    // recipients.
    Store(kCallReceivedFolder, ReceivedCall(kAlice, "Re:three", "FEDCBA9876543210FED", "back"));
    Store(kCallReceivedFolder, ReceivedCall(kCarol, "another call", "FEDCBA9876543210FED", "go"));
    Store(kCallReceivedFolder, ReceivedCall(kBob, "Re:other", "0000000000000000000", "back"));
    Store(kCallReceivedFolder, ReceivedCall(kStranger, "Re:three", "FEDCBA9876543210FED", "back"));
    CCallPage& page = OpenCallPage();
    Click(page.Button(CCallPage::IDC_SENT));
    auto* viewer = OpenRow<CCallSentDlg>(page, 0);
    ASSERT_NE(viewer, nullptr);
    // The dst is shown first, then the listed recipients in their order, hence bob before alice
    // and carol.
    EXPECT_EQ(viewer->Label(CCallViewerDlg::IDC_PARTY).text(), QStringLiteral("bob ,alice,carol"));
    EXPECT_EQ(viewer->Content().toPlainText(), QStringLiteral("sent text"));
    EXPECT_FALSE(viewer->RepliesShown());

    const int folded = viewer->height();
    Click(viewer->Button(CCallSentDlg::IDC_FOLD));
    EXPECT_TRUE(viewer->RepliesShown());
    EXPECT_GT(viewer->height(), folded);
    ASSERT_EQ(viewer->Replies().topLevelItemCount(), 1);
    EXPECT_EQ(viewer->Replies().topLevelItem(0)->text(0), QStringLiteral("alice"));
    // Folding and opening again must not read the replies in a second time, so the count stays at
    // 1.
    Click(viewer->Button(CCallSentDlg::IDC_FOLD));
    Click(viewer->Button(CCallSentDlg::IDC_FOLD));
    EXPECT_EQ(viewer->ReplyCount(), 1);
    EXPECT_EQ(viewer->Replies().topLevelItemCount(), 1);

    DoubleClickRow(viewer->Replies(), 0);
    auto* reply = Shown<CCallRecvDlg>();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Label(CCallViewerDlg::IDC_SUBJECT).text(), QStringLiteral("Re:three"));
    reply->close();

    Click(viewer->Button(IDOK));
    auto* again = Shown<CCallNewDlg>();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->IsReply());
    // Sending again puts dst first and then the list: 10003, then 10002 and 10004. The window is a
    // new call and not a reply, although subject and content are taken over.
    EXPECT_EQ(again->Recipients().text(), QStringLiteral("10003,10002,10004"));
    EXPECT_EQ(again->Subject().text(), QStringLiteral("three"));
    EXPECT_EQ(again->Content().toPlainText(), QStringLiteral("sent text"));
}

TEST_F(CallWindowsTest, ASentCallWhoseRecipientsLeftTheContactsShowsTheUid)
{
    // The last uid, 30002, is the dst. Neither is a contact, and the label shows the dst's number
    // alone.
    auto* viewer = static_cast<CCallSentDlg*>(dlg().Calls().OpenMsgViewer(SentCall({30001, 30002}, "x").c_str(), 1));
    EXPECT_EQ(viewer->Label(CCallViewerDlg::IDC_PARTY).text(), QStringLiteral("30002"));
}

TEST_F(CallWindowsTest, WithoutTheGroupSendRightNoComposeWindowOpensAndNoKeyIsTaken)
{
    CCallPage& page = OpenCallPage();
    // The right is withdrawn after the page is open, so the check has to happen at the click.
    dlg().m_ownUser.isGSM = 0;
    EXPECT_EQ(OpenCompose(page), nullptr);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("群发消息权限"));
    dlg().m_ownUser.isGSM = 1;
    CCallNewDlg* first = dlg().Calls().OpenMsgWindow();
    CCallNewDlg* second = dlg().Calls().OpenMsgWindow();
    ASSERT_NE(first, nullptr);
    // The first key is still 90000001 after the refused attempt, which shows that a refusal uses
    // up no number.
    EXPECT_EQ(first->Key(), 90000001u);
    EXPECT_EQ(second->Key(), 90000002u);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("新建呼叫"));
    first->close();
    // Closing one window removes its own entry and leaves the other's in place.
    EXPECT_EQ(KeyedListFind(&dlg().m_msgWindows, 90000001u), nullptr);
    EXPECT_EQ(KeyedListFind(&dlg().m_msgWindows, 90000002u), second);
}

TEST_F(CallWindowsTest, InputErrorsAreSaidBeforeAnythingIsSent)
{
    CCallPage& page = OpenCallPage();
    CCallNewDlg* compose = OpenCompose(page);
    ASSERT_NE(compose, nullptr);
    // A limit of 2 makes the three contacts in the table one too many.
    compose->SetGroupSendLimit(2);
    struct Case {
        const char* recipients;
        std::string subject;
        std::string content;
        const char* message;
    };
    const std::string subject200(200, 's');
    const std::string content300(300, 'c');
    // Each row but the last has a single fault, so the message shows which check caught it. The
    // lengths sit right at the edge: 201 bytes of subject and 301 of content fail, 200 and 300
    // pass.
    const Case cases[] = {
        {"", "s", "c", "请输入呼叫好友帐号。"},
        {",10002", "s", "c", "    请按照提示的格式输入好友的名单。    "},
        {"10002,,10003", "s", "c", "    请按照提示的格式输入好友的名单。    "},
        {"0", "s", "c", "    请按照提示的格式输入好友的名单。    "},
        {"10001", "s", "c", "在您的地址薄找不到对应的好友,请检查接收人帐号输入格式是否合法。"},
        {"10002,10003,10004", "s", "c", "您选择的人数已经超过 2 人，不能再添加！"},
        {"10002", subject200 + "s", "c", "对不起，您输入的主题内容太长。"},
        {"10002", "", "c", "对不起，您必须输入一个主题。"},
        {"10002", "s", content300 + "c", "对不起，您输入的内容太长。"},
        {"10002", "s", "", "不能发送空字符"},
        // A whole subject of 200 bytes and content of 300 pass the checks; without a connection the send stops.
        {"10002", subject200, content300, nullptr},
    };
    for (const Case& c : cases) {
        compose->Recipients().setText(QString::fromUtf8(c.recipients));
        compose->Subject().setText(QString::fromStdString(c.subject));
        compose->Content().setPlainText(QString::fromStdString(c.content));
        const std::size_t before = prompter.Questions().size();
        Click(compose->Button(IDOK));
        // Every click must raise exactly one question: the first fault stops the send, and no
        // second message follows.
        ASSERT_EQ(prompter.Questions().size(), before + 1) << c.recipients;
        if (c.message)
            EXPECT_EQ(prompter.Questions().back().text, QString::fromUtf8(c.message)) << c.recipients;
        else
            EXPECT_TRUE(prompter.Questions().back().text.startsWith(QStringLiteral("呼叫没有发出")));
        // The button stays usable after a refusal, so the same window can serve the next row and
        // the user can correct the input.
        EXPECT_TRUE(compose->Button(IDOK)->isEnabled()) << c.recipients;
    }
    // The window has its call id although no request went out.
    EXPECT_EQ(compose->CallId().size(), 19u);
    // The store has to be open for the folder query, and is closed again below. The query failing
    // means that no sent folder was written, so a stopped send leaves no record behind.
    ASSERT_TRUE(OpenMessageStore(kCallOwnUid));
    std::uint32_t info[2] = {};
    EXPECT_FALSE(VormmngFolderInfo(kCallOwnUid, kCallSentFolder, info)) << "no sent record";
    CloseMessageStore(kCallOwnUid);
}

TEST_F(CallWindowsTest, ImportTakesTheFirst300BytesAndExportWritesTheContent)
{
    CCallPage& page = OpenCallPage();
    CCallNewDlg* compose = OpenCompose(page);
    ASSERT_NE(compose, nullptr);
    const QString source = m_home.path() + "/报价.txt";
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Byte 300 would be the first half of a two-byte character. The import therefore stops at 299
    // bytes, and nothing after them is taken.
    file.write(QByteArray(299, 'x') + QByteArray::fromStdString(QStringToGbk(QStringLiteral("价格"))) +
               QByteArray(700, 'y'));
    file.close();
    // The path is queued first, because the file chooser is answered while the click is being
    // handled.
    prompter.AnswerFile(source);
    Click(compose->Button(CCallNewDlg::IDC_IMPORT));
    // The subject comes from the file's name without its ending.
    EXPECT_EQ(compose->Subject().text(), QStringLiteral("报价"));
    EXPECT_EQ(compose->Content().toPlainText(), QString(299, u'x'));

    compose->Content().setPlainText(QStringLiteral("新内容"));
    const QString target = m_home.path() + "/out.txt";
    prompter.AnswerFile(target);
    Click(compose->Button(CCallNewDlg::IDC_EXPORT));
    // The name offered for the export is the subject with .txt added, and the content is written
    // in GBK.
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("报价.txt"));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), QStringToGbk(QStringLiteral("新内容")));

    // A cancelled chooser changes nothing.
    Click(compose->Button(CCallNewDlg::IDC_IMPORT));
    // No answer was queued for this chooser, which counts as cancelled.
    EXPECT_EQ(compose->Subject().text(), QStringLiteral("报价"));
    SaveShot(*compose, "call-compose.png");
}

TEST_F(CallWindowsTest, CtrlEnterInTheContentIsSwallowed)
{
    CCallNewDlg* compose = dlg().Calls().OpenMsgWindow();
    ASSERT_NE(compose, nullptr);
    compose->Content().setFocus();
    QTest::keyClicks(&compose->Content(), "ab");
    // Ctrl+Enter and then a plain Enter leave a single line break; two would mean that the first
    // key had reached the text.
    QTest::keyClick(&compose->Content(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(&compose->Content(), Qt::Key_Return);
    EXPECT_EQ(compose->Content().toPlainText(), QStringLiteral("ab\n"));
    EXPECT_TRUE(prompter.Questions().empty()) << "nothing was sent";
}

TEST_F(CallWindowsTest, TheChooserFillsTheRecipientsWithinTheLimit)
{
    CCallPage& page = OpenCallPage();
    CCallNewDlg* compose = OpenCompose(page);
    ASSERT_NE(compose, nullptr);
    compose->SetGroupSendLimit(2);
    // Set by the steps below, so that the test fails if the chooser never came up. Capturing by
    // reference works because the dialog is modal and the steps finish within the click on the
    // address book.
    bool checked = false;
    WhenShown<CRecipientChooserDlg>([&](CRecipientChooserDlg& chooser) {
        EXPECT_EQ(chooser.LimitLabel().text(), QStringLiteral("呼叫接收人（最大2人）："));
        EXPECT_EQ(chooser.GroupFilter().count(), 2);
        EXPECT_EQ(chooser.Friends().topLevelItemCount(), 3);
        chooser.Friends().setCurrentItem(chooser.Friends().topLevelItem(1));
        Click(chooser.Button(CRecipientChooserDlg::IDC_ADD));
        // Adding the same friend again changes nothing and raises no question.
        Click(chooser.Button(CRecipientChooserDlg::IDC_ADD));
        EXPECT_EQ(chooser.ChosenList().topLevelItemCount(), 1) << "a chosen friend is not added twice";
        EXPECT_EQ(chooser.ChosenList().topLevelItem(0)->text(0), QStringLiteral("10003"));
        // With bob chosen and a limit of 2, one place is left. Alice, the first in the list, takes
        // it and carol is left out.
        Click(chooser.Button(CRecipientChooserDlg::IDC_ADD_ALL));
        ASSERT_EQ(chooser.ChosenList().topLevelItemCount(), 2);
        EXPECT_EQ(chooser.ChosenList().topLevelItem(1)->text(0), QStringLiteral("alice"));
        EXPECT_TRUE(prompter.Questions().empty()) << "adding all stops at the limit without a word";
        // A single add into the full list does ask, unlike adding all.
        Click(chooser.Button(CRecipientChooserDlg::IDC_ADD));
        ASSERT_EQ(prompter.Questions().size(), 1u);
        EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("人数超过上限"));
        SaveShot(chooser, "recipient-chooser.png");
        checked = true;
        Click(chooser.Button(IDOK));
    });
    Click(compose->Button(CCallNewDlg::IDC_ADDRESS_BOOK));
    EXPECT_TRUE(checked);
    // The recipients keep the order of choosing, bob before alice, and not the order of the
    // contact list.
    EXPECT_EQ(compose->Recipients().text(), QStringLiteral("10003,10002"));
}

TEST_F(CallWindowsTest, AddingAllTakesTheFirstFriendsInListOrderAndTheGroupFilterRefillsOnlyOnChange)
{
    // These 50 contacts belong to no group. With alice, bob and carol the full list has 53
    // friends, while the group shows 3.
    for (std::uint32_t uid = 30001; uid <= 30050; ++uid)
        AddContact(uid, ("f" + std::to_string(uid)).c_str());
    CRecipientChooserDlg chooser(dlg(), nullptr);
    // Called by hand, since the dialog is examined without being run as a modal one.
    chooser.OnInitDialog();
    EXPECT_EQ(chooser.Friends().topLevelItemCount(), 53);
    Click(chooser.Button(CRecipientChooserDlg::IDC_ADD_ALL));
    ASSERT_EQ(chooser.ChosenList().topLevelItemCount(), 30);
    // The limit here is 30. The three friends come first, so 27 places remain and the last row is
    // 30027.
    EXPECT_EQ(chooser.ChosenList().topLevelItem(29)->data(0, Qt::UserRole).toUInt(), 30027u);
    EXPECT_TRUE(prompter.Questions().empty());

    // The changed text serves as a marker: it survives choosing the group already selected, and a
    // refill would overwrite it.
    chooser.Friends().topLevelItem(0)->setText(0, QStringLiteral("marked"));
    chooser.OnGroupChanged(0);
    EXPECT_EQ(chooser.Friends().topLevelItem(0)->text(0), QStringLiteral("marked")) << "not refilled";
    // A real change refills the list, and going back to entry 0 brings all 53 again.
    chooser.OnGroupChanged(1);
    EXPECT_EQ(chooser.Friends().topLevelItemCount(), 3) << "the group's members";
    chooser.OnGroupChanged(0);
    EXPECT_EQ(chooser.Friends().topLevelItemCount(), 53);

    Click(chooser.Button(CRecipientChooserDlg::IDC_REMOVE_ALL));
    EXPECT_EQ(chooser.ChosenList().topLevelItemCount(), 0);
    Click(chooser.Button(IDCANCEL));
    EXPECT_TRUE(chooser.Chosen().empty());
}

TEST_F(CallWindowsTest, TheInviteDialogTakesTypedOrChosenAccounts)
{
    CInviteDlg invite(dlg(), nullptr);
    invite.Accounts().setText(QStringLiteral("0,,10012,10001"));
    Click(invite.Button(IDOK));
    EXPECT_EQ(invite.result(), QDialog::Accepted);
    // The 0, the empty piece and the own account are dropped. 10012 stays although it is not a
    // contact, since an invitation does not require one.
    EXPECT_EQ(invite.Invited(), std::vector<std::uint32_t>{10012});

    CInviteDlg refused(dlg(), nullptr);
    // A list of bare commas names nobody, so the dialog asks and does not accept.
    refused.Accounts().setText(QStringLiteral(",,,"));
    Click(refused.Button(IDOK));
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("    请按照提示的格式输入邀请人的名单。    "));
    EXPECT_NE(refused.result(), QDialog::Accepted);

    WhenShown<CRecipientChooserDlg>([](CRecipientChooserDlg& chooser) {
        EXPECT_EQ(chooser.windowTitle(), QStringLiteral("选择被邀请人"));
        EXPECT_EQ(chooser.LimitLabel().text(), QStringLiteral("被邀请人（最大30人）："));
        Click(chooser.Button(CRecipientChooserDlg::IDC_ADD_ALL));
        Click(chooser.Button(IDOK));
    });
    // The refused dialog is used again. The chosen accounts replace the typed commas, and the
    // chooser appears here with the invitation's own title and wording.
    Click(refused.Button(CInviteDlg::IDC_ADDRESS_BOOK));
    EXPECT_EQ(refused.Accounts().text(), QStringLiteral("10002,10003,10004"));
}

TEST_F(CallWindowsTest, LabelsLetTheBackgroundThroughOnceThePictureIsLoadedButSlidersKeepTheirLook)
{
    // The label and the slider share one strong green, so a single pixel tells whether a control
    // paints its own background or lets the dialog's through.
    CBackgroundDlg dialog;
    dialog.resize(200, 120);
    auto* label = new QLabel(QStringLiteral(" "), &dialog);
    label->setGeometry(10, 10, 80, 30);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 10));
    label->setPalette(palette);
    auto* slider = new QSlider(Qt::Horizontal, &dialog);
    slider->setGeometry(10, 60, 150, 30);
    slider->setAutoFillBackground(true);
    slider->setPalette(palette);
    const QColor back = InterfaceColors::Color(InterfaceColors::kBackground);
    // The dialog's colour must differ from the green, or the pixel checks below would prove
    // nothing.
    ASSERT_EQ(back, QColor(242, 247, 251));

    dialog.show();
    // Pixel 15,15 lies inside the label, which starts at 10,10; pixel 195,115 lies outside both
    // controls and shows the dialog itself.
    EXPECT_EQ(dialog.grab().toImage().pixelColor(15, 15), QColor(10, 200, 10)) << "opaque before the picture";
    EXPECT_EQ(dialog.grab().toImage().pixelColor(195, 115), back);
    ASSERT_TRUE(dialog.SetBackgroundBitmap(CBackgroundDlg::kCallBackground));
    const QImage shot = dialog.grab().toImage();
    EXPECT_EQ(shot.pixelColor(15, 15), back);
    // Pixel 12,62 is near the slider's corner, away from its groove and handle.
    EXPECT_EQ(shot.pixelColor(12, 62), QColor(10, 200, 10)) << "the slider keeps its own background";
    // An unknown picture number fails and also ends the see-through state: the label is green
    // again, as before the first picture.
    EXPECT_FALSE(dialog.SetBackgroundBitmap(9999));
    EXPECT_EQ(dialog.grab().toImage().pixelColor(15, 15), QColor(10, 200, 10));
}

} // namespace
