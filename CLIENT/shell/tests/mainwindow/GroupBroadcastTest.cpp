// Sending one text to a user group as a user does: a right click on the group in the contact tree, the
// menu entry, the text typed into the window that opens and its send button, against the scripted server.

#include "ChatBroadcast.h"
#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "CommandMessage.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MyButton.h"
#include "SendingWaitDlg.h"
#include "TreeMenuTestSupport.h"

#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

// Ann and bob in "Work", cid in "Home"; the user's own details carry the right to send to many or not.
QByteArray Lists(bool mayBroadcast)
{
    // The text is built in two halves so that the rights can be slipped into the user's own entry;
    // the closing "}}}" ends that entry, "info" and the whole object. Bob stands after cid on
    // purpose for the order check: the contacts of "Work" are 20001 and 20002, with a contact of
    // another group between them.
    return QByteArray(R"({
  "groups": ["Work", "Home"],
  "contacts": [
    {"uid": 20001, "nick": "ann", "group": "Work"},
    {"uid": 20003, "nick": "cid", "group": "Home"},
    {"uid": 20002, "nick": "bob", "group": "Work"}
  ],
  "info": {"10001": {"nick": "alice")")
        + (mayBroadcast ? R"(, "isGSM": "true", "maxGSM": "30")" : "") + "}}}";
}

std::string Field(const std::string& message, const char* key)
{
    // Zeroed first, so the buffer is a valid empty string before the call fills it.
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    CommandMessageGetField(message.c_str(), key, value, sizeof value);
    return value;
}

class GroupBroadcastTest : public MainWindowTest {
protected:
    // Windows that were closed or released with deleteLater are freed only when a DeferredDelete
    // event is delivered. No event loop runs after the test body, so the events are sent by hand,
    // after the base class has done its own teardown.
    void TearDown() override
    {
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Signs in with the groups filled and the user's own details in.
    CMainDlg& SignIn(vortest::Fixture& server)
    {
        // EXPECT is used here because the ASSERT macros return without a value, which a function
        // returning a reference cannot do. A failure therefore lets the sign-in go on.
        EXPECT_TRUE(server.started());
        CMainDlg& main = MakeWindow();
        LoginThroughPanel(main, server.port());
        // "Home" is the second group, and its tree item is what the menu helper needs later, so
        // the loaded flag alone is not enough to wait for.
        EXPECT_TRUE(WaitFor([&] {
            const UserRecord* home = FindRecordByNick(&main.m_listGroups, "Home");
            return g_bContactsLoaded == 1 && home != nullptr && home->treeItem != nullptr;
        }));
        // The clock has to be moved past this delay before the wait below, as waiting by itself
        // does not advance it. The nick "alice" comes from the "info" part of the lists and so
        // shows that the user's own details are in.
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        EXPECT_TRUE(WaitFor([&] { return RecordText(main.m_ownUser.nick) == "alice"; }));
        return main;
    }

    QString ListsFile(bool mayBroadcast)
    {
        // The file is closed and flushed when this local goes out of scope, so the script can read
        // it whole once the caller has the path.
        QFile file(m_home.path() + "/lists.json");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Lists(mayBroadcast));
        return file.fileName();
    }

    static HTREEITEM GroupItem(CMainDlg& main, const char* name)
    {
        const UserRecord* group = FindRecordByNick(&main.m_listGroups, name);
        return group ? static_cast<HTREEITEM>(group->treeItem) : nullptr;
    }

    static std::uint32_t GroupId(CMainDlg& main, const char* name)
    {
        // An unknown group gives 0, which FindChatWindow is then asked for.
        const UserRecord* group = FindRecordByNick(&main.m_listGroups, name);
        return group ? group->uid : 0;
    }

    static CMyButton* SendButton(CChatDlg& chat)
    {
        // Found by its visible caption; if the caption changes, this returns nullptr and the tests
        // that click the button have nothing to click.
        for (CMyButton* button : chat.findChildren<CMyButton*>()) {
            if (button->text() == QStringLiteral("发送(S)"))
                return button;
        }
        return nullptr;
    }

    static int CountChatWindows()
    {
        // Goes through the application's top-level windows and not the main window's own list, so
        // a second window that the list does not know would be counted too. Hidden ones are left
        // out.
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<CChatDlg*>(widget) != nullptr && widget->isVisible() ? 1 : 0;
        return count;
    }
};

} // namespace

TEST_F(GroupBroadcastTest, TheGroupsContactsEachGetTheTextAndTheWindowShowsItOnceAnswered)
{
    vortest::Fixture server("main_server.py", {"--lists", ListsFile(true)});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    ASSERT_TRUE(WaitFor([&] { return main.m_ownUser.isGSM != 0; }));
    const std::uint32_t work = GroupId(main, "Work");
    ASSERT_GE(work, 250u);

    ChooseFromTreeMenu(main, GroupItem(main, "Work"), QStringLiteral("向该组发送消息"));
    CChatDlg* chat = main.FindChatWindow(work);
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("向 Work 组发送消息"));
    EXPECT_EQ(chat->HeaderText(), QStringLiteral("向 Work 组发送消息"));

    chat->InputEdit()->setFocus();
    QTest::keyClicks(chat->InputEdit(), QStringLiteral("meet at ten"));
    QTest::mouseClick(SendButton(*chat), Qt::LeftButton);
    EXPECT_FALSE(SendButton(*chat)->isEnabled()) << "no second send while the first goes out";
    // The texts go out in timed steps. The limit of ten turns makes a broadcast that never ends
    // fail at the assertion below instead of hanging the test.
    for (int i = 0; i < 10 && chat->Broadcast().IsRunning(); ++i)
        timers.Advance(CChatBroadcast::kStep);
    ASSERT_FALSE(chat->Broadcast().IsRunning());

    ASSERT_TRUE(WaitFor([&] { return ReceivedStarting(serverLog, "MSG ").size() >= 2; }));
    // The prefix is 4 characters plus the id padded to 8 digits, 12 in all, which is why the first
    // 12 characters of the tid are compared. Group 250, for example, gives "msg_00000250";
    // whatever follows in the tid is not checked.
    char tid[16];
    std::snprintf(tid, sizeof tid, "msg_%08u", work);
    std::vector<std::string> recipients;
    for (const std::string& message : ReceivedStarting(serverLog, "MSG ")) {
        EXPECT_EQ(Field(message, "src"), "10001");
        EXPECT_EQ(Field(message, "tid").substr(0, 12), tid) << "the answers come back to the group's window";
        recipients.push_back(Field(message, "dst"));
    }
    // Cid is in another group.
    EXPECT_EQ(recipients, (std::vector<std::string>{"20001", "20002"})) << "one text per contact, in list order";

    // The server's answers bring the text into the history once and the send button back.
    ASSERT_TRUE(WaitFor([&] {
        // Both signs are waited for together, since the answers arrive through the socket in their
        // own time. With two recipients there are two answers, yet the text may stand in the
        // history once.
        return SendButton(*chat)->isEnabled() && chat->HistoryEdit()->toPlainText().contains(QStringLiteral("meet at ten"));
    }));
    EXPECT_EQ(chat->HistoryEdit()->toPlainText().count(QStringLiteral("meet at ten")), 1);
    EXPECT_TRUE(chat->InputEdit()->GetMessageText().empty());
    EXPECT_EQ(chat->findChild<CSendingWaitDlg*>(), nullptr);

    // The same command again brings up the open window; the window goes from the list when it closes.
    ChooseFromTreeMenu(main, GroupItem(main, "Work"), QStringLiteral("向该组发送消息"));
    // The same pointer and a count of one together show that the window was reused and not
    // replaced.
    EXPECT_EQ(main.FindChatWindow(work), chat);
    EXPECT_EQ(CountChatWindows(), 1);
    chat->close();
    // Delivers the deletion that closing may have left pending; the chat pointer must not be used
    // from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.FindChatWindow(work), nullptr);
    EXPECT_EQ(ReceivedStarting(serverLog, "MSG ").size(), 2u) << "nothing more went out";
}

TEST_F(GroupBroadcastTest, WithoutTheRightTheUserIsToldAndNoWindowOpens)
{
    vortest::Fixture server("main_server.py", {"--lists", ListsFile(false)});
    CMainDlg& main = SignIn(server);
    // SignIn has already waited for the nick from the same "info" entry, so a zero here means that
    // the right is missing and not that the details are still on their way.
    ASSERT_EQ(main.m_ownUser.isGSM, 0u);
    // The answer has to be laid ready first, because the box is asked while the menu command is
    // being carried out.
    prompter.AnswerMessageBox(IDOK);

    ChooseFromTreeMenu(main, GroupItem(main, "Work"), QStringLiteral("向该组发送消息"));

    ASSERT_FALSE(prompter.Questions().empty());
    const CScriptedPrompter::Question& box = prompter.Questions().back();
    EXPECT_EQ(box.caption, QStringLiteral("群发消息权限"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("对不起, 您没有开通群发消息的权限")));
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(main.FindChatWindow(GroupId(main, "Work")), nullptr);
    EXPECT_EQ(CountChatWindows(), 0);
}
