// Discussion groups: the signed-in user (10001) hosts one from the main menu and is invited into others;
// the other members (10002 "Bob", 10003 "Cat") are played through the scripted server, which hands their
// relayed messages to the client and reports what the client relays to them.

#include "ChatMarkup.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "DiscussController.h"
#include "DiscussDlg.h"
#include "DiscussInviteDlg.h"
#include "DiscussMessages.h"
#include "DiscussStartDlg.h"
#include "InviteDlg.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MenuRichEditCtrl.h"
#include "MenuXP.h"
#include "MessageWriter.h"
#include "ModalWatcher.h"
#include "PanelTestSupport.h"
#include "PresenceController.h"
#include "SecondUser.h"
#include "UserList.h"
#include "WindowPlacement.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace shelltest;

namespace {

constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr std::uint32_t kCat = 10003;

using Fields = std::vector<std::pair<const char*, std::string>>;

// The nested "NMT" message of cmd from src to dst, with "meetid" and further fields.
std::string Nested(const char* cmd, std::uint32_t src, std::uint32_t dst, const std::string& meetid,
                   const Fields& fields = {})
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "NMT");
    w.Text("tid", "x_00010001").Text("cmd", cmd).Unsigned("src", src).Unsigned("dst", dst).Text("meetid", meetid.c_str());
    for (const auto& [key, value] : fields)
        w.Text(key, value.c_str());
    // An empty string stands for a message the writer could not complete.
    return w.Result() ? msg : "";
}

// The relayed message that carries a nested one from sender to dst.
std::string Relayed(std::uint32_t sender, std::uint32_t dst, const std::string& nested)
{
    // The outer tid is the same for each relayed message; the tests tell messages apart by the
    // nested command and its fields.
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = RelayRequestHead(msg, sizeof msg, "NMTxxx2000_10001", "NMT", sender, dst);
    w.Nested(nested.c_str());
    return w.Result() ? msg : "";
}

// Messages travel two ways. Deliver wraps a nested message, has the server send it and returns
// once the client has handled it; SentNested and WaitSent look through what the server received
// from the client. Effects inside the client can therefore be checked right after Deliver, while
// what it sends has to be waited for. Tests that need no connection skip SignIn and hand records
// straight to the window or its controller.
class DiscussionTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The log is built on the server object, so it has to go before that object is replaced,
        // and a new one follows once the new server runs.
        serverLog.reset();
        server = std::make_unique<vortest::Fixture>("main_server.py", QStringList{});
        ASSERT_TRUE(server->started());
        serverLog = std::make_unique<ServerLog>(*server);
    }
    void TearDown() override
    {
        // The watchers go first so that none acts on a dialog during the shutdown. Windows that
        // asked to be deleted later are destroyed by the posted events, before the base class
        // takes down what they may still use.
        m_watchers.Clear();
        m_dlg.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_ClientSettings.bMenuExtras = 0;
        MainWindowTest::TearDown();
    }

    void SignIn()
    {
        // Set before the window is made; TearDown puts it back to 0 so that later tests start
        // without it.
        g_ClientSettings.bMenuExtras = 1;
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        MakeWindow();
        LoginThroughPanel(dlg(), server->port());
        ASSERT_TRUE(WaitFor([&] { return dlg().m_bLoginDone == 1 && g_bContactsLoaded == 1; }));
        // Relayed messages are held until the login has settled.
        dlg().SetTimer(TIMER_RELEASE_HELD, 1011);
        timers.Advance(1011);
    }

    // A member's message, handed to the client by the server.
    void Deliver(std::uint32_t sender, const std::string& nested)
    {
        std::string line = Relayed(sender, kOwn, nested);
        ASSERT_FALSE(line.empty());
        // A control command is a single line. The final line ends are dropped and those inside,
        // such as the one closing the nested message, are written as a backslash and an "n" for
        // the server to turn back.
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        std::string escaped;
        for (char c : line)
            escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        serverLog->Control(QByteArray::fromStdString("SEND " + escaped));
        ASSERT_FALSE(serverLog->WaitLine("DONE SEND").isEmpty());
        // The client handles relayed messages in order: once it answered a signature request sent
        // behind this one, this one was handled too.
        const std::size_t answers = SignatureAnswers();
        serverLog->Control("SEND SWH -tid 'sgn' -cmd 'pvtsign' -src '10009' -dst '10001' -request 'go'");
        ASSERT_FALSE(serverLog->WaitLine("DONE SEND").isEmpty());
        ASSERT_TRUE(WaitFor([&] { return SignatureAnswers() > answers; }));
        RunQueued();
    }

    std::size_t SignatureAnswers()
    {
        std::size_t count = 0;
        // The && binds tighter than the ?:, so a message adds 1 when it both begins with "SWH" and
        // carries the pvtsign command.
        for (const std::string& msg : serverLog->Received())
            count += msg.rfind("SWH", 0) == 0 && msg.find("-cmd 'pvtsign'") != std::string::npos ? 1 : 0;
        return count;
    }

    // The nested messages the client relayed with an outer tid that begins with prefix.
    std::vector<std::string> SentNested(const std::string& prefix)
    {
        // Messages that are not "SWH", whose outer tid differs or that carry no nested message are
        // passed over. The order of the log is kept, so front() is the oldest match and back() the
        // latest.
        std::vector<std::string> out;
        for (const std::string& msg : serverLog->Received()) {
            char tid[CMD_MSG_VALUE_BUFFER_SIZE] = {};
            char nested[CMD_MSG_BUFFER_SIZE] = {};
            int consumed = 0;
            if (msg.rfind("SWH", 0) == 0 && CommandMessageGetField(msg.c_str(), "tid", tid, sizeof tid)
                && std::string(tid).rfind(prefix, 0) == 0
                && CommandMessageGetSubcmd(msg.c_str(), nested, sizeof nested, &consumed))
                out.emplace_back(nested);
        }
        return out;
    }
    bool WaitSent(const std::string& prefix, std::size_t count = 1)
    {
        // The count covers everything since the log was started, not since the last call. A test
        // waiting for a further message with the same tid has to ask for one more than it has
        // already seen.
        return WaitFor([&] { return SentNested(prefix).size() >= count; });
    }
    static std::string Field(const std::string& msg, const char* key)
    {
        // Zeroed first, so a lookup that writes nothing gives an empty string and the comparison
        // in the test fails cleanly.
        char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
        CommandMessageGetField(msg.c_str(), key, value, sizeof value);
        return value;
    }

    static std::string Tid(const char* word, int id, std::uint32_t dst)
    {
        // The word, the id in four digits and the receiver's uid: "inv", 3001 and 10002 give
        // "NMTinv3001_10002". The longest uid has ten digits, which with a three-letter word makes
        // 21 characters and fits the buffer.
        char tid[32];
        std::snprintf(tid, sizeof tid, "NMT%s%04d_%u", word, id, static_cast<unsigned>(dst));
        return tid;
    }

    CDiscussDlg* StartFromMainMenu(const char* name)
    {
        // Set up before the menu entry is chosen, because the dialog is modal and the test gets no
        // turn of its own while it is up.
        m_watchers.WhenModal<CDiscussStartDlg>([name](CDiscussStartDlg& start) {
            QTest::keyClicks(start.NameEdit(), QString::fromUtf8(name));
            QTest::mouseClick(start.findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
        });
        ChooseFromMainMenu(dlg(), QStringLiteral("发起多人讨论组"));
        if (!WaitFor([&] { return !dlg().Discussions().Windows().empty(); }))
            return nullptr;
        return dlg().Discussions().Windows().front().window;
    }

    // Both sides' windows would stand at one place if the window manager chose it.
    void ExpectSteppedOffTheMainWindow(const CDiscussDlg& talk)
    {
        ASSERT_TRUE(dlg().isVisible());
        EXPECT_EQ(talk.pos(),
                  CascadedWindowPos(dlg().geometry(), talk.size(), dlg().screen()->availableGeometry()));
    }

    static QString ViewText(CDiscussDlg& window) { return window.View()->toPlainText(); }

    // The question an invitation put to the user, answered with its button ("接受" or "拒绝").
    void AnswerInvitation(int id, bool accept)
    {
        CDiscussInviteDlg* prompt = nullptr;
        // The condition also stores the prompt it found, so after the wait prompt is the dialog
        // that was seen visible.
        ASSERT_TRUE(WaitFor([&] { return (prompt = dlg().Discussions().Invitation(id)) && prompt->isVisible(); }));
        QPushButton* button = prompt->findChild<QPushButton*>(QString::fromLatin1(accept ? "button1" : "button2"));
        ASSERT_NE(button, nullptr);
        // The buttons are found by object name; comparing the caption makes sure the click below
        // gives the answer the test meant.
        EXPECT_EQ(button->text(), accept ? QStringLiteral("接受") : QStringLiteral("拒绝"));
        QTest::mouseClick(button, Qt::LeftButton);
        RunQueued();
    }

    // A right click into the text box and the entry chosen from the menu that comes up; the menu's entries
    // as they were offered: "-" for a separator, one that could not be chosen in brackets.
    static std::vector<QString> ChooseFromBoxMenu(CMenuRichEditCtrl& box, const QString& entry)
    {
        std::vector<QString> offered;
        // The menu runs its own event loop, and sendEvent below returns after it has closed. The
        // choice is therefore queued beforehand and made from inside that loop, which also keeps
        // the captured locals alive while it runs.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    offered.push_back(QStringLiteral("-"));
                else
                    offered.push_back(action->isEnabled() ? action->text() : "(" + action->text() + ")");
            }
            // The entries are recorded in full before one is chosen, since choosing closes the
            // menu.
            for (QAction* action : menu->actions()) {
                if (action->text() == entry && action->isEnabled()) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            ADD_FAILURE() << "no entry to choose: " << entry.toStdString();
            // Without this the menu would stay open and the test would hang instead of reporting
            // the failure.
            menu->close();
        });
        const QPoint at = box.viewport()->rect().center();
        QTest::mouseClick(box.viewport(), Qt::RightButton, {}, at);
        // The simulated click delivers mouse events alone, so the request for the context menu is
        // sent separately, at the same point.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, box.viewport()->mapToGlobal(at));
        QApplication::sendEvent(box.viewport(), &event);
        return offered;
    }

    std::unique_ptr<vortest::Fixture> server;
    std::unique_ptr<ServerLog> serverLog;
    ModalWatcher m_watchers;
};

TEST_F(DiscussionTest, HostInvitesTalksAndRemovesAMember)
{
    // An ASSERT inside a helper leaves just that helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CDiscussDlg* talk = StartFromMainMenu("plan");
    ASSERT_NE(talk, nullptr);
    // The client picks the id itself, so the messages and tids below are built from it rather than
    // from a fixed number.
    const int id = talk->Id();
    EXPECT_TRUE(IsDiscussionId(id));
    EXPECT_TRUE(talk->IsHost());
    EXPECT_TRUE(talk->windowTitle().startsWith(QStringLiteral("多人讨论组: plan--(")));
    EXPECT_TRUE(dlg().Presence().HasOpenDiscussion());
    EXPECT_EQ(dlg().m_msgWindows.size(), 0u) << "discussions keep a list of their own";
    ExpectSteppedOffTheMainWindow(*talk);

    // The two uids in one comma-separated entry have to produce a separate invitation for each,
    // told apart by the uid at the end of the tid.
    m_watchers.WhenModal<CInviteDlg>([](CInviteDlg& invite) {
        invite.Accounts().setText(QStringLiteral("10002,10003"));
        QTest::mouseClick(invite.Button(1), Qt::LeftButton);
    });
    QTest::mouseClick(talk->Button(CDiscussDlg::IDC_INVITE), Qt::LeftButton);
    ASSERT_TRUE(WaitSent(Tid("inv", id, kBob)));
    ASSERT_TRUE(WaitSent(Tid("inv", id, kCat)));
    const std::string invite = SentNested(Tid("inv", id, kBob)).front();
    EXPECT_EQ(Field(invite, "cmd"), "invite");
    EXPECT_EQ(Field(invite, "meetname"), "plan");
    EXPECT_EQ(Field(invite, "meetid"), std::to_string(id));

    // Somebody nobody invited cannot join.
    Deliver(10009, Nested("join", 10009, kOwn, std::to_string(id), {{"gender", "0"}, {"username", "Eve"}}));
    EXPECT_TRUE(talk->Members().empty());

    // Cat joins first; Bob, joining later, is told about Cat.
    Deliver(kCat, Nested("join", kCat, kOwn, std::to_string(id), {{"gender", "0"}, {"username", "Cat"}}));
    ASSERT_EQ(talk->Members().size(), 1u);
    Deliver(kBob, Nested("join", kBob, kOwn, std::to_string(id), {{"gender", "1"}, {"username", "Bob"}}));
    ASSERT_EQ(talk->Members().size(), 2u);
    ASSERT_TRUE(WaitSent(Tid("lst", id, kBob)));
    const std::string list = SentNested(Tid("lst", id, kBob)).front();
    EXPECT_EQ(Field(list, "cmd"), "list");
    // In a "list" message src names the member being announced, not the host who sends it.
    EXPECT_EQ(Field(list, "src"), std::to_string(kCat));
    EXPECT_EQ(Field(list, "username"), "Cat");
    // Cat, who is in already, hears of Bob from the host.
    ASSERT_TRUE(WaitSent(Tid("lst", id, kCat)));
    const std::string told = SentNested(Tid("lst", id, kCat)).front();
    EXPECT_EQ(Field(told, "src"), std::to_string(kBob));
    EXPECT_EQ(Field(told, "username"), "Bob");

    // A line goes to every member and shows once the server took it.
    talk->activateWindow();
    QTest::keyClicks(talk->Input(), QStringLiteral("hello all"));
    // The stored send key: Enter, or Ctrl+Enter.
    QTest::keyClick(talk->Input(), Qt::Key_Return, g_Settings.nSendKey == 1 ? Qt::ControlModifier : Qt::NoModifier);
    ASSERT_TRUE(WaitSent(Tid("msg", id, kBob)));
    ASSERT_TRUE(WaitSent(Tid("msg", id, kCat)));
    EXPECT_EQ(Field(SentNested(Tid("msg", id, kCat)).front(), "type"), "htm");
    ASSERT_TRUE(WaitFor([&] { return ViewText(*talk).contains(QStringLiteral("hello all")); }));
    // Both members' copies are acknowledged separately. Running the queue first gives a second
    // echo the chance to show up before the line is counted.
    RunQueued();
    EXPECT_EQ(ViewText(*talk).count(QStringLiteral("hello all")), 1);

    ChatFontHolder style;
    // Lines travel as markup that carries the font. The window has to show the plain text behind
    // the member's name.
    const std::string line = BuildChatMarkup(style.slot(), "hi from bob");
    Deliver(kBob, Nested("msg", kBob, kOwn, std::to_string(id), {{"content", line}, {"private", "no"}, {"type", "htm"}}));
    EXPECT_TRUE(ViewText(*talk).contains(QStringLiteral("Bob: hi from bob")));
    // Lines of strangers and removals sent by members are ignored.
    Deliver(10009, Nested("msg", 10009, kOwn, std::to_string(id), {{"content", "spam"}}));
    EXPECT_FALSE(ViewText(*talk).contains(QStringLiteral("spam")));
    // A "kick" counts when the host sends it. Here the host is the receiver, so Bob's message must
    // neither close the window nor drop it from the controller.
    Deliver(kBob, Nested("kick", kBob, kOwn, std::to_string(id)));
    EXPECT_FALSE(talk->IsClosing());
    EXPECT_EQ(dlg().Discussions().Find(id), talk);

    // A request for the right to speak opens a prompt; withdrawn, the prompt closes without an answer.
    Deliver(kBob, Nested("apply", kBob, kOwn, std::to_string(id), {{"username", "Bob"}, {"request", "go"}}));
    ASSERT_TRUE(WaitFor([] { return dynamic_cast<CDiscussInviteDlg*>(QApplication::activeModalWidget()) != nullptr; }));
    EXPECT_EQ(QApplication::activeModalWidget()->windowTitle(), QStringLiteral("发言权申请"));
    Deliver(kBob, Nested("apply", kBob, kOwn, std::to_string(id), {{"username", "Bob"}, {"request", "cancel"}}));
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(ViewText(*talk).contains(QStringLiteral("Bob 取消了发言权申请")));
    // Closing the withdrawn prompt must not count as a refusal, so no "apply" has gone back to
    // Bob.
    EXPECT_TRUE(SentNested(Tid("apl", id, kBob)).empty());
    // Asked again, the host grants it with the prompt's "接受".
    Deliver(kBob, Nested("apply", kBob, kOwn, std::to_string(id), {{"username", "Bob"}, {"request", "go"}}));
    ASSERT_TRUE(WaitFor([] { return dynamic_cast<CDiscussInviteDlg*>(QApplication::activeModalWidget()) != nullptr; }));
    QTest::mouseClick(QApplication::activeModalWidget()->findChild<QPushButton*>(QStringLiteral("button1")),
                      Qt::LeftButton);
    ASSERT_TRUE(WaitSent(Tid("apl", id, kBob)));
    const std::string grant = SentNested(Tid("apl", id, kBob)).front();
    EXPECT_EQ(Field(grant, "request"), "back");
    EXPECT_EQ(Field(grant, "result"), "yes");

    // The host removes Cat from the member list's menu.
    QListWidget* members = talk->MemberList();
    // value(0) gives null when nobody by that name is listed, which the next check reports.
    QListWidgetItem* cat = members->findItems(QStringLiteral("Cat"), Qt::MatchExactly).value(0);
    ASSERT_NE(cat, nullptr);
    // Queued ahead because the member menu holds the test inside its own event loop until an entry
    // is clicked.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([] { return dynamic_cast<CMenuXP*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* menu = dynamic_cast<CMenuXP*>(QApplication::activePopupWidget());
        QAction* kick = menu->actions().value(0);
        ASSERT_NE(kick, nullptr);
        EXPECT_EQ(kick->text(), QStringLiteral("请出讨论组"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(kick).center());
    });
    // The item's rectangle is in the viewport's coordinates, so the event goes to the viewport and
    // not to the list itself.
    const QPoint at = members->visualItemRect(cat).center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, members->viewport()->mapToGlobal(at));
    QApplication::sendEvent(members->viewport(), &rightClick);
    ASSERT_TRUE(WaitSent(Tid("kic", id, kCat)));
    EXPECT_EQ(Field(SentNested(Tid("kic", id, kCat)).front(), "cmd"), "kick");
    EXPECT_TRUE(ViewText(*talk).contains(QStringLiteral("您把 Cat 请出了讨论组")));
    // Cat's window answers with "quit"; Cat is gone from the list.
    Deliver(kCat, Nested("quit", kCat, kOwn, std::to_string(id)));
    ASSERT_EQ(talk->Members().size(), 1u);
    EXPECT_EQ(talk->Members().front().uid, kBob);
    EXPECT_TRUE(ViewText(*talk).contains(QStringLiteral("Cat 离开了讨论组")));

    // A picture is saved when the environment variable names a folder; otherwise this step does
    // nothing.
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        EXPECT_TRUE(talk->grab().save(folder + QStringLiteral("/discussion.png")));

    // A line the server refuses for a member takes that member out.
    serverLog->Control(QByteArray::fromStdString("SEND NAK -tid '" + Tid("msg", id, kBob) + "' -e '5'"));
    ASSERT_TRUE(WaitFor([&] { return talk->Members().empty(); }));

    // Leaving asks the host first; the members taken out are not told again.
    prompter.AnswerMessageBox(IDCANCEL);
    QTest::mouseClick(talk->Button(2), Qt::LeftButton);
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("   您确实要退出讨论组吗？"));
    EXPECT_EQ(dlg().Discussions().Find(id), talk);
    prompter.AnswerMessageBox(IDOK);
    QTest::mouseClick(talk->Button(2), Qt::LeftButton);
    EXPECT_FALSE(dlg().Presence().HasOpenDiscussion());
    // Bob was the last member and has been taken out, so nobody is left to receive a "quit".
    EXPECT_TRUE(SentNested(Tid("qui", id, kBob)).empty());
}

TEST_F(DiscussionTest, NoDiscussionStartsWhileSignedOut)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    serverLog->Control("DROP");
    // The menu entry is tried after the client itself has noticed the lost connection, since its
    // own online flag is what this wait reads.
    ASSERT_TRUE(WaitFor([&] { return dlg().m_bOnline == 0; }));
    bool asked = false;
    // Should the dialog appear after all, it is recorded and dismissed, so the test fails on the
    // check below instead of hanging in a modal loop.
    m_watchers.WhenModal<CDiscussStartDlg>([&asked](CDiscussStartDlg& start) {
        asked = true;
        start.reject();
    });
    ChooseFromMainMenu(dlg(), QStringLiteral("发起多人讨论组"));
    RunQueued();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(dlg().Discussions().Windows().empty());
    // The watcher was not used up and refers to the local variable asked, so it has to go before
    // this function returns; the clearing in TearDown would come too late.
    m_watchers.Clear();
}

TEST_F(DiscussionTest, LongLinesReachTheMemberWholeOrAreRefusedInTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // Guarded: a window that closes under the test fails it here instead of being used after its end.
    const QPointer<CDiscussDlg> talk = StartFromMainMenu("long");
    ASSERT_TRUE(talk);
    const int id = talk->Id();
    m_watchers.WhenModal<CInviteDlg>([](CInviteDlg& invite) {
        invite.Accounts().setText(QStringLiteral("10002"));
        QTest::mouseClick(invite.Button(1), Qt::LeftButton);
    });
    QTest::mouseClick(talk->Button(CDiscussDlg::IDC_INVITE), Qt::LeftButton);
    ASSERT_TRUE(WaitSent(Tid("inv", id, kBob)));
    Deliver(kBob, Nested("join", kBob, kOwn, std::to_string(id), {{"gender", "1"}, {"username", "Bob"}}));
    ASSERT_EQ(talk->Members().size(), 1u);

    struct Case {
        int length;
        bool arrives;
    };
    // What the relayed message cannot carry is refused at once, and the whole line stays in the input.
    const Case cases[] = {{300, true}, {440, true}, {500, false}, {600, false}};
    // Counts the lines that should have reached Bob. An accepted line raises it before waiting, so
    // the wait demands a new message; a refused line leaves it, and the number sent must still
    // match.
    std::size_t lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_TRUE(talk) << "the discussion window stays open";
        QString text;
        for (int i = 0; i < c.length; ++i)
            text += QChar(u'a' + i % 26);
        const std::size_t asked = prompter.Questions().size();
        talk->Input()->clear();
        QTest::keyClicks(talk->Input(), text);
        QTest::keyClick(talk->Input(), Qt::Key_Return,
                        g_Settings.nSendKey == 1 ? Qt::ControlModifier : Qt::NoModifier);
        if (c.arrives) {
            ASSERT_TRUE(WaitSent(Tid("msg", id, kBob), ++lines));
            // The content is markup, so the typed text is looked for inside it instead of being
            // compared with the whole.
            EXPECT_NE(Field(SentNested(Tid("msg", id, kBob)).back(), "content").find(text.toStdString()),
                      std::string::npos);
            ASSERT_TRUE(WaitFor([&] { return ViewText(*talk).contains(text); }));
            // An accepted line must not raise a message box on the way.
            EXPECT_EQ(prompter.Questions().size(), asked);
            continue;
        }
        ASSERT_EQ(prompter.Questions().size(), asked + 1);
        EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("对不起，您输入的内容太长。"));
        EXPECT_EQ(talk->Input()->toPlainText(), text) << "the line stays to be shortened";
        // Gives a message still in the queue the chance to go out, so that the comparison of the
        // counts means something.
        RunQueued();
        EXPECT_EQ(SentNested(Tid("msg", id, kBob)).size(), lines);
        EXPECT_FALSE(ViewText(*talk).contains(QStringLiteral("网络繁忙")));
    }
}

TEST_F(DiscussionTest, InvitedMemberFollowsOnlyTheHost)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    const Fields invite{{"emcname", "Bob"}, {"gender", "1"}, {"meetname", "trip"}, {"tips", ""}};
    // Deliver returns with the invitation put to the user but unanswered; the window appears after
    // the answer below.
    Deliver(kBob, Nested("invite", kBob, kOwn, "3001", invite));
    ASSERT_NO_FATAL_FAILURE(AnswerInvitation(3001, true));
    CDiscussDlg* talk = dlg().Discussions().Find(3001);
    ASSERT_NE(talk, nullptr);
    EXPECT_FALSE(talk->IsHost());
    EXPECT_EQ(talk->HostUid(), kBob);
    ExpectSteppedOffTheMainWindow(*talk);
    ASSERT_TRUE(WaitSent(Tid("joi", 3001, kBob)));
    // A second invitation finds the window open.
    Deliver(kBob, Nested("invite", kBob, kOwn, "3001", invite));
    EXPECT_EQ(dlg().Discussions().Windows().size(), 1u);

    // The host tells about Cat, and the client introduces itself to Cat; a list from Cat is not believed.
    Deliver(kBob, Nested("list", kCat, kOwn, "3001", {{"gender", "0"}, {"username", "Cat"}}));
    ASSERT_TRUE(WaitSent(Tid("joi", 3001, kCat)));
    Deliver(kCat, Nested("list", 10009, kOwn, "3001", {{"gender", "0"}, {"username", "Eve"}}));
    // Nor does anybody the host did not announce get in by saying "join".
    Deliver(10009, Nested("join", 10009, kOwn, "3001", {{"gender", "0"}, {"username", "Eve"}}));
    std::set<std::uint32_t> uids;
    for (const auto& member : talk->Members())
        uids.insert(member.uid);
    // An invited user's window lists the user himself and the announced members, but not the host,
    // who is kept apart as HostUid. The host's own window begins with an empty list instead.
    EXPECT_EQ(uids, (std::set<std::uint32_t>{kOwn, kCat}));

    // Only the host grants or withdraws the right to speak, and only the host removes.
    Deliver(kCat, Nested("apply", kCat, kOwn, "3001", {{"request", "back"}, {"result", "no"}}));
    EXPECT_TRUE(talk->CanSpeak());
    Deliver(kCat, Nested("kick", kCat, kOwn, "3001"));
    EXPECT_FALSE(talk->IsClosing());
    Deliver(kBob, Nested("apply", kBob, kOwn, "3001", {{"request", "back"}, {"result", "no"}}));
    EXPECT_FALSE(talk->CanSpeak());
    EXPECT_TRUE(ViewText(*talk).contains(QStringLiteral("主持人取消了您的发言权")));
    // Without the right to speak, trying to send raises a message box telling the user to ask the
    // host first.
    QTest::keyClicks(talk->Input(), QStringLiteral("may I"));
    QTest::mouseClick(talk->Button(1), Qt::LeftButton);
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("     您没有发言权，请首先向主持人申请发言权。    "));

    // Asking for the right: the request goes to the host, and a second request must wait.
    QTest::mouseClick(talk->Button(CDiscussDlg::IDC_APPLY), Qt::LeftButton);
    ASSERT_TRUE(WaitSent(Tid("apl", 3001, kBob)));
    EXPECT_EQ(Field(SentNested(Tid("apl", 3001, kBob)).front(), "request"), "go");
    // While the request is pending the same button withdraws it, which is why its caption changes.
    EXPECT_EQ(talk->Button(CDiscussDlg::IDC_APPLY)->text(), QStringLiteral("取消申请"));
    Deliver(kBob, Nested("apply", kBob, kOwn, "3001", {{"request", "back"}, {"result", "yes"}}));
    EXPECT_TRUE(talk->CanSpeak());

    // The host removes this user: everybody is told, the window closes.
    Deliver(kBob, Nested("kick", kBob, kOwn, "3001"));
    // The box was answered by the prompter, so by now the removal has run to its end and the
    // notice is the latest question on record.
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("      主持人把您请出了会议室！    "));
    ASSERT_TRUE(WaitSent(Tid("qui", 3001, kBob)));
    ASSERT_TRUE(WaitSent(Tid("qui", 3001, kCat)));
    EXPECT_EQ(dlg().Discussions().Find(3001), nullptr);

    // A line for the closed discussion is answered with "quit".
    const std::size_t quits = SentNested(Tid("qui", 3001, kCat)).size();
    Deliver(kCat, Nested("msg", kCat, kOwn, "3001", {{"content", "late"}}));
    EXPECT_TRUE(WaitSent(Tid("qui", 3001, kCat), quits + 1));
}

TEST_F(DiscussionTest, AnInvitationWaitsForTheUsersAnswerAndOneFromTheBlacklistLeavesNoTrace)
{
    constexpr std::uint32_t kBlocked = 10008;
    constexpr std::uint32_t kStranger = 10009;
    // Replaces the server from SetUp with one that has lists, before SignIn because the client
    // loads its lists during the login. The log goes first, since it is built on the old server.
    serverLog.reset();
    server = std::make_unique<vortest::Fixture>(
        "main_server.py", QStringList{"--lists", WriteLists(m_home, R"({"contacts": [{"uid": 10002, "nick": "Bob"}],
            "black": [{"uid": 10008, "nick": "Mallory"}]})")});
    ASSERT_TRUE(server->started());
    serverLog = std::make_unique<ServerLog>(*server);
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // Makes sure the blacklist has arrived; without it the first invitation would be tested as a
    // stranger's.
    ASSERT_NE(FindUserInList(&dlg().m_listBlack, kBlocked), nullptr);
    const auto invite = [](const char* meetname) {
        return Fields{{"emcname", "Host"}, {"gender", "1"}, {"meetname", meetname}, {"tips", ""}};
    };
    // Tries three commands with the four ids used in this test, so twelve tids for a uid, and
    // gives false at the first message found.
    const auto nothingSentTo = [&](std::uint32_t uid) {
        for (const char* word : {"joi", "qui", "msg"}) {
            for (const int id : {3003, 3004, 3005, 3006}) {
                if (!SentNested(Tid(word, id, uid)).empty())
                    return false;
            }
        }
        return true;
    };

    // A blacklisted user's invitation asks nothing, opens nothing and tells him nothing.
    Deliver(kBlocked, Nested("invite", kBlocked, kOwn, "3003", invite("spam")));
    EXPECT_EQ(dlg().Discussions().Invitation(3003), nullptr);
    EXPECT_EQ(dlg().Discussions().Find(3003), nullptr);
    // The blocked user must not turn up among the strangers either, where an unknown inviter is
    // normally filed.
    EXPECT_EQ(FindUserInList(&dlg().m_listStrangers, kBlocked), nullptr);

    // A stranger's invitation is put to the user, who learns who asks; the stranger is listed as his text
    // would list him, and hears nothing before the answer. Declined, nothing is sent at all.
    Deliver(kStranger, Nested("invite", kStranger, kOwn, "3004", invite("deal")));
    CDiscussInviteDlg* asked = dlg().Discussions().Invitation(3004);
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(asked->isVisible());
    EXPECT_EQ(asked->windowTitle(), QStringLiteral("讨论组邀请"));
    EXPECT_TRUE(asked->TextLabel()->text().contains(QStringLiteral("deal")));
    // The label shows the uid because the stranger is in no list with a name. The name "Host" that
    // the invitation brings along is not shown, so an inviter cannot introduce himself as somebody
    // else here.
    EXPECT_EQ(asked->findChild<QLabel*>(QStringLiteral("inviterName"))->text(), QStringLiteral("10009"));
    EXPECT_NE(FindUserInList(&dlg().m_listStrangers, kStranger), nullptr);
    EXPECT_EQ(dlg().Discussions().Find(3004), nullptr);
    ASSERT_NO_FATAL_FAILURE(AnswerInvitation(3004, false));
    EXPECT_EQ(dlg().Discussions().Invitation(3004), nullptr);
    EXPECT_EQ(dlg().Discussions().Find(3004), nullptr);

    // An invitation whose inviter leaves before the answer goes away unanswered.
    Deliver(kBob, Nested("invite", kBob, kOwn, "3006", invite("later")));
    ASSERT_NE(dlg().Discussions().Invitation(3006), nullptr);
    // The inviter is the host, so his "quit" takes back an invitation that is still waiting.
    Deliver(kBob, Nested("quit", kBob, kOwn, "3006"));
    EXPECT_TRUE(WaitFor([&] { return dlg().Discussions().Invitation(3006) == nullptr; }));
    EXPECT_EQ(dlg().Discussions().Find(3006), nullptr);

    // A contact's invitation, accepted: only now the join goes out and the window opens.
    Deliver(kBob, Nested("invite", kBob, kOwn, "3005", invite("plan")));
    ASSERT_NE(dlg().Discussions().Invitation(3005), nullptr);
    // For a contact the name comes from the user's own list, again instead of the "Host" in the
    // message.
    EXPECT_EQ(dlg().Discussions().Invitation(3005)->findChild<QLabel*>(QStringLiteral("inviterName"))->text(),
              QStringLiteral("Bob"));
    // Covers the withdrawn 3006 as well as the waiting 3005: Bob has heard nothing about either
    // before the answer.
    EXPECT_TRUE(nothingSentTo(kBob));
    ASSERT_NO_FATAL_FAILURE(AnswerInvitation(3005, true));
    ASSERT_TRUE(WaitSent(Tid("joi", 3005, kBob)));
    CDiscussDlg* talk = dlg().Discussions().Find(3005);
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(talk->HostUid(), kBob);

    // Checked at the very end, after the queue has run, so that a message sent late to either of
    // them would still be noticed.
    RunQueued();
    EXPECT_TRUE(nothingSentTo(kBlocked));
    EXPECT_TRUE(nothingSentTo(kStranger));
}

TEST_F(DiscussionTest, BadMessagesAreRefusedAndTheDiscussionGoesOn)
{
    // No login takes place. The records go directly to the controller, which makes its return
    // value available and lets the test set lengths the text does not have.
    CMainDlg& main = MakeWindow();
    main.SetLoginUid(kOwn);
    CDiscussDlg* talk = main.Discussions().OpenWindow(4321, true, {kOwn, 0, "me"}, "t");
    ASSERT_NE(talk, nullptr);
    // Bob is invited, so his faulty joins below cannot be turned away merely for lack of an
    // invitation.
    talk->AddInvited(kBob);
    const auto deliver = [&](std::uint32_t sender, const std::string& nested, std::uint32_t length = 0) {
        PeerControlRecord record;
        record.src = sender;
        SetRecordText(record.cmd, "NMT");
        SetRecordText(record.content, nested);
        // A length of 0 means the real size of the text. Any other value is written as given,
        // which lets one case claim 7201 bytes for a short text.
        record.nestedLength = length ? length : static_cast<std::uint32_t>(nested.size());
        return main.Discussions().OnCommand(record);
    };
    const Fields bob{{"gender", "1"}, {"username", "Bob"}};
    const struct {
        const char* what;
        std::string nested;
        std::uint32_t length;
    } bad[] = {
        {"id below the range", Nested("join", kBob, kOwn, "1999", bob), 0},
        {"id above the range", Nested("join", kBob, kOwn, "10000", bob), 0},
        {"id that is no number", Nested("join", kBob, kOwn, "abc", bob), 0},
        {"no meetid", "NMT -tid 'x' -cmd 'join' -src '10002' -dst '10001'\n", 0},
        {"no src", "NMT -tid 'x' -cmd 'join' -dst '10001' -meetid '4321'\n", 0},
        {"unknown cmd", Nested("dance", kBob, kOwn, "4321", bob), 0},
        {"for another user", Nested("join", kBob, 10007, "4321", bob), 0},
        {"another command word", "MSG -tid 'x' -cmd 'join' -src '10002' -dst '10001' -meetid '4321'\n", 0},
        {"nested text above 7200 bytes", Nested("join", kBob, kOwn, "4321", bob), 7201},
        {"not sent by its src", Nested("join", kBob, kOwn, "4321", bob), 0},
    };
    for (const auto& c : bad) {
        // This case uses the very text that is accepted after the loop, but relayed by Cat while
        // its src says Bob.
        const std::uint32_t sender = std::string(c.what) == "not sent by its src" ? kCat : kBob;
        deliver(sender, c.nested, c.length);
        EXPECT_TRUE(talk->Members().empty()) << c.what;
    }
    // The counterpart to the cases above: the well-formed join from Bob is accepted by the same
    // window, so the bad messages have not disturbed the discussion.
    EXPECT_EQ(deliver(kBob, Nested("join", kBob, kOwn, "4321", bob)), 1);
    ASSERT_EQ(talk->Members().size(), 1u);
    EXPECT_EQ(talk->Members().front().name, "Bob");

    // 619 characters make a markup of more than 620: refused, nothing sent, the text stays.
    talk->Input()->setPlainText(QString(619, QLatin1Char('a')));
    QTest::mouseClick(talk->Button(1), Qt::LeftButton);
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("对不起，您输入的内容太长。"));
    EXPECT_EQ(talk->Input()->toPlainText().size(), 619);
}

TEST_F(DiscussionTest, HostLeavingClosesTheMembersWindow)
{
    CMainDlg& main = MakeWindow();
    main.SetLoginUid(kOwn);
    // The third argument describes the host: Bob here, where the user is a member, and the user
    // himself in the test above, where he hosts.
    CDiscussDlg* talk = main.Discussions().OpenWindow(2500, false, {kBob, 1, "Bob"}, "t");
    ASSERT_NE(talk, nullptr);
    PeerControlRecord record;
    record.src = kBob;
    SetRecordText(record.cmd, "NMT");
    const std::string quit = Nested("quit", kBob, kOwn, "2500");
    SetRecordText(record.content, quit);
    record.nestedLength = static_cast<std::uint32_t>(quit.size());
    // This goes in by the main window's own message entry rather than the controller, so the
    // forwarding is tested too. The call handles the record before it returns, which is why a
    // local one can be passed by address.
    EXPECT_EQ(main.OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_PEER_CONTROL, reinterpret_cast<LPARAM>(&record)), 1);
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("    主持人已经退出了讨论组。 "));
    EXPECT_EQ(main.Discussions().Find(2500), nullptr);
    // Presence has to learn of the closing as well, or the client would go on counting a
    // discussion that is gone.
    EXPECT_FALSE(main.Presence().HasOpenDiscussion());
}

TEST_F(DiscussionTest, TheConversationAndTheInputOfferTheirOwnMenusAndPastedTextTakesTheInputFont)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    const Fields invite{{"emcname", "Bob"}, {"gender", "1"}, {"meetname", "m"}, {"tips", ""}};
    Deliver(kBob, Nested("invite", kBob, kOwn, "3002", invite));
    ASSERT_NO_FATAL_FAILURE(AnswerInvitation(3002, true));
    CDiscussDlg* talk = dlg().Discussions().Find(3002);
    ASSERT_NE(talk, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(talk));
    ChatFontHolder style;
    const Fields line{{"content", BuildChatMarkup(style.slot(), "hi from bob")}, {"private", "no"}, {"type", "htm"}};
    Deliver(kBob, Nested("msg", kBob, kOwn, "3002", line));
    const QString notice = QStringLiteral("Bob: hi from bob");
    ASSERT_TRUE(ViewText(*talk).contains(notice));

    // The conversation only shows: typing changes nothing, and its menu offers no edits.
    CMenuRichEditCtrl& view = *talk->View();
    const QString shown = ViewText(*talk);
    QTest::keyClicks(&view, QStringLiteral("zz"));
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(ViewText(*talk), shown);
    // The brackets around the copy entry show that nothing is selected yet. Choosing "全选" here is
    // what enables copying in the next menu, so the two calls cannot change places.
    EXPECT_EQ(ChooseFromBoxMenu(view, QStringLiteral("全选")),
              (std::vector<QString>{"(&撤消)", "-", "(剪切)", "(复制)", "(粘贴)", "(清除)", "-", "全选"}));
    EXPECT_EQ(ChooseFromBoxMenu(view, QStringLiteral("复制")),
              (std::vector<QString>{"(&撤消)", "-", "(剪切)", "复制", "(粘贴)", "(清除)", "-", "全选"}));
    EXPECT_TRUE(QApplication::clipboard()->text().contains(notice));

    // Formatted text pasted into the input from its menu takes the input's font; the line goes out as typed.
    CMenuRichEditCtrl& input = *talk->Input();
    QTest::keyClicks(&input, QStringLiteral("ab"));
    // Not deleted here because the clipboard takes over the object. It holds both formatted and
    // plain text, so the input has a format it could wrongly keep.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b><span style=\"color:#ff0000; font-size:30px\">Red</span></b> text"));
    data->setText(QStringLiteral("Red text"));
    QApplication::clipboard()->setMimeData(data);
    // Typing "ab" has made undo available, while cut and copy stay disabled for want of a
    // selection.
    EXPECT_EQ(ChooseFromBoxMenu(input, QStringLiteral("粘贴")),
              (std::vector<QString>{"&撤消", "-", "(剪切)", "(复制)", "粘贴", "(清除)", "-", "全选"}));
    ASSERT_EQ(input.toPlainText(), QStringLiteral("abRed text"));
    // Two typed characters and the eight of "Red text" make 10.
    EXPECT_EQ(input.textCursor().position(), 10) << "the caret stays where the paste ended";
    QTextCursor each(input.document());
    // A text cursor reports the format of the character before it, so positions 1 to 10 cover all
    // ten characters, typed and pasted alike.
    for (int i = 1; i <= 10; ++i) {
        each.setPosition(i);
        EXPECT_EQ(each.charFormat().foreground().color(), input.m_cfInput.foreground().color()) << i;
        EXPECT_EQ(each.charFormat().font().pointSizeF(), input.m_cfInput.font().pointSizeF()) << i;
        EXPECT_FALSE(each.charFormat().font().bold()) << i;
    }
    QTest::keyClick(&input, Qt::Key_Return, g_Settings.nSendKey == 1 ? Qt::ControlModifier : Qt::NoModifier);
    ASSERT_TRUE(WaitSent(Tid("msg", 3002, kBob)));
    const std::string sent = Field(SentNested(Tid("msg", 3002, kBob)).front(), "content");
    // The typed and the pasted part stand between one pair of tags, so they went out as a single
    // run in one font; the space is written as "&nbsp;".
    EXPECT_NE(sent.find(">abRed&nbsp;text<"), std::string::npos) << sent;
}

TEST(DiscussionIds, StayInRangeAndSkipThoseInUse)
{
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int id = NewDiscussionId();
        ASSERT_GE(id, 2000);
        ASSERT_LE(id, 9999);
        seen.insert(id);
    }
    // The range holds 8000 ids. With even draws 2000 calls would give about 1770 different ones,
    // so 1000 leaves ample room for chance and still catches a generator that keeps repeating
    // itself.
    EXPECT_GT(seen.size(), 1000u) << "ids are spread over the range";
    // Whichever single id is free is found, the ends of the range too, and no id outside it is tried.
    for (const int free : {kFirstDiscussionId, 7777, kLastDiscussionId}) {
        bool outside = false;
        const int id = NewDiscussionId([&](int tried) {
            outside = outside || !IsDiscussionId(tried);
            // The callback says whether an id is in use, so here every id but one is taken and the
            // search has to reach that one.
            return tried != free;
        });
        EXPECT_EQ(id, free);
        EXPECT_FALSE(outside) << free;
    }
    // With every id in use the result is 0, which lies outside the range and so cannot be taken
    // for a discussion.
    EXPECT_EQ(NewDiscussionId([](int) { return true; }), 0);
}

} // namespace
