/*
 * Drives the dialog for creating a group from its input page to the result page, with a scripted
 * host, prompter and clock in place of the server, the message boxes and real time. SetUp opens
 * the dialog through the window manager, and the tests submit a title, read the fields of the
 * packet sent and then play an answer, a refusal or silence. While a request is open the dialog
 * refuses to close; once it is done, its buttons close and delete it.
 */
#include "DialogTestSupport.h"

#include "CreateClusterDlg.h"
#include "FixtureLog.h"
#include "GroupStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace grouptest;

namespace {

constexpr std::uint32_t kOwn = 10001;

class CreateDialogTest : public ManagerTest {
protected:
    void SetUp() override
    {
        Start(kOwn);
        windows.ShowCreateDlg();
        dialog = qobject_cast<CCreateClusterDlg*>(windows.m_createDlg.data());
        ASSERT_NE(dialog, nullptr);
    }

    void Submit(const QString& title)
    {
        dialog->m_titleEdit->setText(title);
        Click(dialog->m_next);
    }

    CCreateClusterDlg* dialog = nullptr;
};

TEST_F(CreateDialogTest, AnEmptyTitleIsRefusedAndNothingIsSent)
{
    // Counted first, so that the check below shows the refused click added no packet.
    const std::size_t before = host.Sent().size();
    Click(dialog->m_next);
    EXPECT_EQ(BoxTexts(prompter), QStringList{QStringLiteral("请输入群主题")});
    EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("创建群"));
    EXPECT_EQ(host.Sent().size(), before);
    EXPECT_FALSE(dialog->Submitted());
}

TEST_F(CreateDialogTest, TheRequestCarriesTheFixedSizeAndTheStoredPasswordAndTheDialogWaitsUntilItEnds)
{
    // The second choice is preset; picking the third makes the packet carry security 2, the index
    // of the button.
    EXPECT_TRUE(dialog->m_securityButtons[1]->isChecked());
    Click(dialog->m_securityButtons[2]);
    dialog->m_noteEdit->setPlainText(QStringLiteral("布料"));
    Submit(QStringLiteral("Weavers"));
    const std::string sent = host.Sent().back();
    EXPECT_EQ(FieldOf(sent, "cmd"), "create");
    EXPECT_EQ(FieldOf(sent, "title"), "Weavers");
    // The note is typed as Unicode but travels in GBK, so the expected bytes are converted too.
    EXPECT_EQ(FieldOf(sent, "note"), Utf8ToGbk("布料"));
    EXPECT_EQ(FieldOf(sent, "max"), "100");
    EXPECT_EQ(FieldOf(sent, "power"), "0");
    EXPECT_EQ(FieldOf(sent, "security"), "2");
    EXPECT_EQ(FieldOf(sent, "passwd"), "907381");
    EXPECT_FALSE(dialog->m_next->isEnabled());
    EXPECT_EQ(dialog->m_result->m_status->text(), QStringLiteral("正在等待服务器返回，请稍候……"));
    EXPECT_TRUE(dialog->m_result->isVisible());
    EXPECT_FALSE(dialog->m_titleEdit->isVisible());
    EXPECT_GT(dialog->m_result->height(), 200) << "the page covers both boxes";
    // The result page has to grow with the dialog, not keep the size it had when first shown.
    dialog->resize(dialog->width() + 40, dialog->height() + 40);
    EXPECT_GT(dialog->m_result->width(), dialog->width() / 2);

    // Neither the close command nor the close box ends a dialog that waits for the server.
    QPointer<QWidget> watched(dialog);
    Click(dialog->m_back);
    dialog->close();
    // Had one of the two attempts scheduled a deletion, it would run here and clear the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(watched.isNull());
    EXPECT_TRUE(dialog->isVisible());

    // The wait lasts exactly 10000 ms: at 9999 the dialog is still waiting, and one more
    // millisecond ends it.
    clock.Advance(9999);
    EXPECT_FALSE(dialog->Done());
    clock.Advance(1);
    EXPECT_TRUE(dialog->Done());
    EXPECT_EQ(dialog->m_result->m_status->text(), QStringLiteral("等待服务器超时，服务器正忙或网络已经断开。"));
    EXPECT_EQ(dialog->m_next->text(), QStringLiteral("完成"));

    // An outcome after the time-out still replaces the text.
    Packet("CLT -tid '" + FieldOf(sent, "tid") + "' -cmd 'create' -majorid '701' -minorid '1'\n");
    // Major id 701 and minor id 1, written in two digits, give the code 70101.
    EXPECT_EQ(dialog->m_result->m_code->text(), QStringLiteral("70101"));
    EXPECT_EQ(dialog->m_result->m_title->text(), QStringLiteral("Weavers"));
    EXPECT_FALSE(dialog->m_result->m_status->isVisible());
    Click(dialog->m_next);
    EXPECT_TRUE(Gone(watched));
    EXPECT_TRUE(windows.m_createDlg.isNull());
}

TEST_F(CreateDialogTest, ThePasswordComesFromTheUsersGroupSettings)
{
    // Stored before the submission, since the request is built when the button is clicked.
    ASSERT_EQ(GroupStore::SetCreatePassword(kOwn, "123456"), 1);
    Submit(QStringLiteral("Dyers"));
    EXPECT_EQ(FieldOf(host.Sent().back(), "passwd"), "123456");
}

TEST_F(CreateDialogTest, EachRefusalShowsItsOwnText)
{
    // 802, 804 and 1 each name a reason; 3 gets the text that says only that the server refused.
    const struct {
        std::int32_t error;
        QString text;
    } cases[] = {
        {802, QStringLiteral("您没有创建群的权限，请返回。")},
        {804, QStringLiteral("您创建的群数量已满, 不能再创建新的群，请返回。")},
        {1, QStringLiteral("服务器正忙,请稍后再操作！")},
        {3, QStringLiteral("服务器拒绝了创建群的请求，请返回。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // In the first round this returns the dialog SetUp opened; each later round gets a new
        // one, because the previous was closed and deleted at the end of its round.
        windows.ShowCreateDlg();
        auto* open = qobject_cast<CCreateClusterDlg*>(windows.m_createDlg.data());
        ASSERT_NE(open, nullptr);
        open->m_titleEdit->setText(QStringLiteral("Knitters"));
        Click(open->m_next);
        Nak(LastTid(), c.error);
        EXPECT_EQ(open->m_result->m_status->text(), c.text);
        EXPECT_TRUE(open->Done());
        EXPECT_FALSE(open->m_result->m_code->isVisible());
        QPointer<QWidget> watched(open);
        // The same button that is ignored during the wait closes the dialog once a refusal has
        // ended it.
        Click(open->m_back);
        EXPECT_TRUE(Gone(watched));
    }
}

TEST_F(CreateDialogTest, ASecondShowRaisesTheOpenDialogAndEnterOrEscapeInTheFieldsDoNotClose)
{
    windows.ShowCreateDlg();
    // The pointer is unchanged, so no second dialog was made and text already typed would survive.
    EXPECT_EQ(windows.m_createDlg.data(), dialog);
    dialog->m_noteEdit->setFocus();
    dialog->m_noteEdit->setPlainText(QStringLiteral("a"));
    // Return belongs to the note field, where it starts a new line instead of submitting the form.
    QTest::keyClick(dialog->m_noteEdit, Qt::Key_Return);
    EXPECT_EQ(dialog->m_noteEdit->toPlainText(), QStringLiteral("a\n"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->Submitted());
    SaveDialogShot(*dialog, QStringLiteral("group-create.png"));
}

} // namespace
