/*
 * Sends one text from a broadcast window to many recipients, one at each step of a fake clock,
 * with Send disabled while a run lasts. Recipients are either a list set beforehand or a group
 * whose contacts the host is asked for at sending. The fake transport keeps what goes out, and the
 * tests play the server by handing answers to the outbox. A text to a list is echoed once per
 * recipient, while a group text is recorded as it is sent and shown once, at the first answer.
 * Recipients or group are set before Create, and typing comes after it.
 */
#include "ChatBroadcast.h"
#include "ChatDlgTestSupport.h"
#include "ChatOutbox.h"
#include "MyButton.h"
#include "SendingWaitDlg.h"

#include <QTest>

#include <memory>

using namespace chattest;

namespace {

class GroupHost : public FakeHost {
public:
    std::vector<UserRecord*> GroupContacts(std::uint32_t groupUid) override
    {
        // Each question is recorded, so a test can tell whether contacts were fetched again for a
        // later text.
        asked.push_back(groupUid);
        return members;
    }
    std::string OwnDisplayName() const override { return Gbk("甲方"); }

    std::vector<UserRecord*> members;
    std::vector<std::uint32_t> asked;
};

class ChatDlgBroadcastTest : public ChatDlgTest {
protected:
    void SetUp() override
    {
        ChatDlgTest::SetUp();
        // Forty records with uids 20000 to 20039 and nicks user0 to user39. m_users owns them; the
        // tests hand out plain pointers.
        for (int i = 0; i < 40; ++i) {
            auto user = std::make_unique<UserRecord>();
            user->uid = 20000 + static_cast<std::uint32_t>(i);
            SetRecordText(user->nick, "user" + std::to_string(i));
            m_users.push_back(std::move(user));
        }
    }

    CChatDlg& OpenBroadcast(std::uint32_t key)
    {
        // The window is set up but not created, which leaves the caller room to set its recipients
        // before calling Create.
        m_dlg = new CChatDlg;
        m_dlg->m_nAddr = key;
        m_dlg->m_nBroadcast = 1;
        m_dlg->SetMainWnd(&m_groupHost);
        m_dlg->SetTransport(&m_transport);
        return *m_dlg;
    }

    std::vector<UserRecord*> Users(std::size_t count)
    {
        // The count must not exceed the forty records made in SetUp.
        std::vector<UserRecord*> users;
        for (std::size_t i = 0; i < count; ++i)
            users.push_back(m_users[i].get());
        return users;
    }

    CMyButton* SendButton()
    {
        for (CMyButton* button : m_dlg->findChildren<CMyButton*>()) {
            if (button->text() == QStringLiteral("发送(S)"))
                return button;
        }
        return nullptr;
    }

    // Null both before a box is opened and after it has been deleted.
    CSendingWaitDlg* WaitBox() { return m_dlg->findChild<CSendingWaitDlg*>(); }

    GroupHost m_groupHost;
    std::vector<std::unique_ptr<UserRecord>> m_users;
};

} // namespace

TEST_F(ChatDlgBroadcastTest, EveryRecipientOfAListGetsTheTextOneEveryStep)
{
    CChatDlg& dlg = OpenBroadcast(7);
    dlg.Broadcast().SetRecipients(Users(40));
    ASSERT_TRUE(dlg.Create());
    // The server answers each text before the next step, so none of them is overdue.
    std::size_t answered = 0;
    const auto answer = [&] {
        // The index lives outside the lambda, so a call answers just the texts sent since the last
        // one. The tid of the answer is read from the sent message.
        for (; answered < m_transport.sent.size(); ++answered) {
            EXPECT_EQ(m_dlg->QueuedCount(), 1) << "each text waits for its answer";
            m_dlg->Outbox().OnAck(Field(m_transport.sent[answered], "tid").c_str());
        }
    };
    Type(QStringLiteral("通知"));
    // A real click rather than OnSend, so the button's own path is covered too.
    QTest::mouseClick(SendButton(), Qt::LeftButton);
    ASSERT_EQ(m_transport.sent.size(), 1u) << "the first at once";
    EXPECT_FALSE(SendButton()->isEnabled());
    ASSERT_NE(WaitBox(), nullptr);
    EXPECT_TRUE(WaitBox()->isVisible());
    EXPECT_EQ(WaitBox()->ShownText(), QStringLiteral("正在发送消息,请稍等 ...."));
    answer();

    m_clock.Advance(CChatBroadcast::kStep);
    EXPECT_EQ(m_transport.sent.size(), 2u);
    answer();
    // Two texts are out and 38 are left, so the last two of these forty steps find nothing to
    // send. A run that went on past its end would show in the count below.
    for (int i = 0; i < 40; ++i) {
        m_clock.Advance(CChatBroadcast::kStep);
        answer();
    }
    ASSERT_EQ(m_transport.sent.size(), 40u) << "all forty, not the first thirty-two";
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(Field(m_transport.sent[i], "dst"), std::to_string(20000 + i));
        EXPECT_EQ(Field(m_transport.sent[i], "tid").substr(0, 12), "msg_00000007") << "answers come to this window";
    }
    EXPECT_TRUE(SendButton()->isEnabled());
    // The box is looked for again once waiting events have run, since its deletion may be one of
    // them.
    QApplication::processEvents();
    EXPECT_EQ(WaitBox(), nullptr) << "the box closed";
    EXPECT_TRUE(m_dlg->InputEdit()->GetMessageText().empty());
    EXPECT_EQ(m_dlg->QueuedCount(), 0);
    EXPECT_EQ(m_dlg->UnconfirmedCount(), 0);
    EXPECT_EQ(History().count(QStringLiteral("通知")), 40) << "one echo per recipient";
}

TEST_F(ChatDlgBroadcastTest, FailedRecipientsAreNamedAndSendComesBack)
{
    CChatDlg& dlg = OpenBroadcast(7);
    dlg.Broadcast().SetRecipients(Users(3));
    ASSERT_TRUE(dlg.Create());
    Type(QStringLiteral("hello"));
    // The first text is tried at once and the second at the first step, both offline, so user0 and
    // user1 fail. The link is back before the second step, and user2 gets the one message sent.
    m_transport.online = false;
    dlg.OnSend();
    m_clock.Advance(CChatBroadcast::kStep);
    m_transport.online = true;
    m_clock.Advance(CChatBroadcast::kStep);
    EXPECT_EQ(m_transport.sent.size(), 1u);
    EXPECT_TRUE(History().contains(QStringLiteral("消息没有发送给 user0。")));
    EXPECT_TRUE(History().contains(QStringLiteral("消息没有发送给 user1。")));
    EXPECT_FALSE(History().contains(QStringLiteral("user2。")));
    EXPECT_TRUE(SendButton()->isEnabled());
    EXPECT_FALSE(dlg.Broadcast().IsRunning());
}

TEST_F(ChatDlgBroadcastTest, AGroupBroadcastRecordsEachTextAndShowsItOnceAtTheFirstAnswer)
{
    for (std::size_t i = 0; i < 3; ++i)
        m_groupHost.members.push_back(m_users[i].get());
    CChatDlg& dlg = OpenBroadcast(300);
    dlg.Broadcast().SetGroup(300);
    ASSERT_TRUE(dlg.Create());
    // A group broadcast takes no pictures.
    EXPECT_EQ(dlg.InputEdit()->GetMaxPictures(), 0);
    Type(QStringLiteral("group hi"));
    dlg.OnSend();
    // The first text went out with OnSend and two steps cover the others. No answer comes in
    // between, so a group run does not wait for one.
    m_clock.Advance(CChatBroadcast::kStep * 3);
    ASSERT_EQ(m_transport.sent.size(), 3u);
    // Asked once for the whole run, not once per text.
    EXPECT_EQ(m_groupHost.asked, std::vector<std::uint32_t>{300});
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(vortest::StoredRecordTexts(kOwnUid, m_users[i]->uid).size(), 1u) << "recorded when sent";
    EXPECT_FALSE(History().contains(QStringLiteral("group hi")));
    EXPECT_TRUE(SendButton()->isEnabled());

    // One answer is enough for the echo, whichever contact it belongs to, as the call names none.
    dlg.Outbox().OnGroupAck();
    EXPECT_TRUE(History().contains(QStringLiteral("甲方 ")));
    EXPECT_EQ(History().count(QStringLiteral("group hi")), 1);
    dlg.Outbox().OnGroupAck();
    EXPECT_EQ(History().count(QStringLiteral("group hi")), 1) << "later answers change nothing";
    EXPECT_TRUE(dlg.InputEdit()->GetMessageText().empty());
}

TEST_F(ChatDlgBroadcastTest, AGroupWithoutContactsSendsNothingAndKeepsSendUsable)
{
    CChatDlg& dlg = OpenBroadcast(301);
    dlg.Broadcast().SetGroup(301);
    ASSERT_TRUE(dlg.Create());
    Type(QStringLiteral("nobody"));
    // With no contacts the run must not start, or Send would stay disabled with nothing left to
    // bring it back.
    dlg.OnSend();
    EXPECT_TRUE(m_transport.sent.empty());
    EXPECT_TRUE(SendButton()->isEnabled());
    EXPECT_EQ(WaitBox(), nullptr);
}

TEST_F(ChatDlgBroadcastTest, AGroupFoundWithoutContactsDoesNotHoldBackTheNextText)
{
    CChatDlg& dlg = OpenBroadcast(302);
    dlg.Broadcast().SetGroup(302);
    ASSERT_TRUE(dlg.Create());
    Type(QStringLiteral("first"));
    dlg.OnSend();
    EXPECT_TRUE(History().contains(QStringLiteral("没有可以接收消息的联系人。")));
    ASSERT_TRUE(m_transport.sent.empty());

    // Contacts joined the group since; the text typed next goes to them.
    m_groupHost.members.push_back(m_users[0].get());
    m_groupHost.members.push_back(m_users[1].get());
    // Cleared so the next text is "second" alone, whatever the first attempt left in the input.
    dlg.InputEdit()->ClearContent();
    Type(QStringLiteral("second"));
    dlg.OnSend();
    ASSERT_EQ(m_transport.sent.size(), 1u) << "the first contact at once";
    m_clock.Advance(CChatBroadcast::kStep);
    ASSERT_EQ(m_transport.sent.size(), 2u);
    EXPECT_EQ(Field(m_transport.sent[1], "dst"), std::to_string(m_users[1]->uid));
    EXPECT_TRUE(SendButton()->isEnabled());
    // The group was asked again for the second text, which is how the new contacts were found.
    EXPECT_EQ(m_groupHost.asked, (std::vector<std::uint32_t>{302, 302}));
}
