/*
 * Checks the way of a text out of the chat window: from the input box through styling and length
 * limits to the transport, and from there to the records. A sent text waits in a queue until an
 * answer comes: an acknowledgement stores it, a refusal drops it, and silence past the purge
 * period moves it to the unconfirmed ones. The tests play the server by calling the outbox
 * directly, and move time by advancing a clock of their own. Tests that run several cases delete
 * the window after each, so that every case starts with an empty queue and input. Fonts, quick
 * phrases and the send key are covered as further inputs to the same sending path.
 */
#include "ChatDlgTestSupport.h"
#include "ChatOutbox.h"

#include "ChatMarkup.h"

#include <QClipboard>
#include <QMenu>
#include <QTest>

using namespace chattest;

namespace {

// The id given to the first text a fresh window sends: the peer's number padded to eight digits,
// then a counter from 1. The next texts end in 00002 and 00003.
const char* const kFirstTid = "msg_00010002_00001";

} // namespace

// Follows one text from the Enter key to the records. The wire is kept as sent, so the stored
// record must equal it byte for byte, and the input and the history change at sending, before any
// answer.
TEST_F(ChatDlgTest, EnterSendsTheTextAsStyledMarkupAndTheAckStoresIt)
{
    CChatDlg& dlg = Open();
    Type(QStringLiteral("你好 <b>"));
    QTest::keyClick(dlg.InputEdit(), Qt::Key_Return);

    ASSERT_EQ(m_transport.sent.size(), 1u);
    const std::string& wire = m_transport.sent[0];
    EXPECT_EQ(wire.substr(0, 4), "MSG ");
    EXPECT_EQ(Field(wire, "tid"), kFirstTid);
    EXPECT_EQ(Field(wire, "type"), "html");
    EXPECT_EQ(Field(wire, "src"), "10001");
    EXPECT_EQ(Field(wire, "dst"), "10002");
    // Fourteen digits: year, month, day, hour, minute and second. The value depends on the time,
    // so only the length is checked.
    EXPECT_EQ(Field(wire, "timenow").size(), 14u);
    // Text is escaped for markup, blanks included, so what the user types cannot turn into tags.
    // The size is in twentieths of a point: 200 is 10 points.
    EXPECT_EQ(Field(wire, "content"),
              Gbk("<font face=\"宋体\" size=\"200\">你好&nbsp;&lt;b&gt;</font>"));
    EXPECT_EQ(dlg.InputEdit()->GetMessageText(), "");
    EXPECT_EQ(dlg.QueuedCount(), 1);
    EXPECT_TRUE(History().contains(QStringLiteral("你好 <b>")));
    EXPECT_TRUE(Records().empty()) << "a text is stored only once the server took it";

    dlg.Outbox().OnAck(kFirstTid);
    EXPECT_EQ(dlg.QueuedCount(), 0);
    EXPECT_EQ(Records(), std::vector<std::string>{wire});
    dlg.Outbox().OnAck(kFirstTid);
    EXPECT_EQ(Records().size(), 1u) << "a second answer finds nothing to store";
}

// Answers are matched by id and not by position in the queue. Records are stored as answers
// arrive, so answering 2, 3, 1 leaves them in that order and not in the order of sending.
TEST_F(ChatDlgTest, AnswersInAnotherOrderEachFindTheirOwnText)
{
    CChatDlg& dlg = Open();
    for (const char* text : {"one", "two", "three"}) {
        Type(QString::fromLatin1(text));
        dlg.OnSend();
    }
    ASSERT_EQ(m_transport.sent.size(), 3u);
    dlg.Outbox().OnAck("msg_00010002_00002");
    EXPECT_EQ(dlg.QueuedCount(), 2);
    dlg.Outbox().OnAck("msg_00010002_00003");
    dlg.Outbox().OnAck("msg_00010002_00001");
    EXPECT_EQ(dlg.QueuedCount(), 0);
    const std::vector<std::string> expected{m_transport.sent[1], m_transport.sent[2], m_transport.sent[0]};
    EXPECT_EQ(Records(), expected);
}

// Once the period has passed, the text leaves the queue but is kept as unconfirmed, with a notice
// in the history and nothing stored. Because it is kept, an answer coming later can still store
// the original wire, and a second notice takes back the first.
TEST_F(ChatDlgTest, ATextWithoutAnswerIsKeptMarkedAndStoredWhenTheAnswerComesLate)
{
    CChatDlg& dlg = Open();
    Type(QStringLiteral("still there?"));
    dlg.OnSend();
    m_clock.Advance(CChatDlg::TIMER_PURGE_PERIOD);

    EXPECT_EQ(dlg.QueuedCount(), 0);
    EXPECT_EQ(dlg.UnconfirmedCount(), 1);
    EXPECT_TRUE(History().contains(QStringLiteral("以下消息没有得到服务器确认，对方可能没有收到：\nstill there?")))
        << History().toStdString();
    EXPECT_TRUE(Records().empty());

    dlg.Outbox().OnAck(kFirstTid);
    EXPECT_EQ(dlg.UnconfirmedCount(), 0);
    EXPECT_EQ(Records(), std::vector<std::string>{m_transport.sent[0]});
    EXPECT_TRUE(History().contains(QStringLiteral("此前未确认的消息已得到服务器确认：still there?")));
}

// The purge goes by the age of each text and not merely by the timer firing. The text is sent 1000
// before the period ends, so it is only that old when the timer comes due and must stay in the
// queue.
TEST_F(ChatDlgTest, ATextYoungerThanTheAnswerWaitStaysWaiting)
{
    CChatDlg& dlg = Open();
    m_clock.Advance(CChatDlg::TIMER_PURGE_PERIOD - 1000);
    Type(QStringLiteral("late"));
    dlg.OnSend();
    m_clock.Advance(1000);
    EXPECT_EQ(dlg.QueuedCount(), 1);
    EXPECT_EQ(dlg.UnconfirmedCount(), 0);
}

// Closing stores texts from both places: "first" has already been moved to the unconfirmed ones by
// the purge, "second" is still in the queue. Both get a confirm field of "no", which tells them
// from acknowledged records.
TEST_F(ChatDlgTest, TextsStillUnansweredAtCloseAreStoredMarkedUnconfirmed)
{
    CChatDlg& dlg = Open();
    Type(QStringLiteral("first"));
    dlg.OnSend();
    m_clock.Advance(CChatDlg::TIMER_PURGE_PERIOD);
    Type(QStringLiteral("second"));
    dlg.OnSend();
    dlg.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(m_dlg.isNull());
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Field(records[0], "tid"), kFirstTid);
    EXPECT_EQ(Field(records[0], "confirm"), "no");
    EXPECT_EQ(Field(records[1], "content"), Field(m_transport.sent[1], "content"));
    EXPECT_EQ(Field(records[1], "confirm"), "no");
}

// A refusal is final, unlike silence. The text is not kept, so neither a later acknowledgement nor
// closing the window finds anything to store.
TEST_F(ChatDlgTest, ARefusedTextLeavesTheQueueUnstoredWithANotice)
{
    CChatDlg& dlg = Open();
    Type(QStringLiteral("refused"));
    dlg.OnSend();
    dlg.Outbox().OnRefused(kFirstTid);
    EXPECT_EQ(dlg.QueuedCount(), 0);
    EXPECT_TRUE(History().contains(QStringLiteral("消息发送不成功!")));
    dlg.Outbox().OnAck(kFirstTid);
    dlg.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Records().empty());
}

// Sending can fail before anything is queued. In these cases the reason goes into the history, and
// the input keeps its text so that the user can correct it or try again.
TEST_F(ChatDlgTest, RefusedInputsStayInTheBoxAndSendNothing)
{
    struct Case {
        const char* name;
        QString text;
        bool online;
        const char* notice; // in the history
        const char* box;    // message box text
    };
    const Case cases[] = {
        {"empty", QString(), true, "发送内容不能为空，请重新输入。", nullptr},
        {"no connection", QStringLiteral("hello"), false, "消息发送不成功!", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChatDlg& dlg = Open();
        m_transport.online = c.online;
        Type(c.text);
        const std::size_t questions = m_prompter.Questions().size();
        dlg.OnSend();
        EXPECT_TRUE(m_transport.sent.empty());
        EXPECT_EQ(dlg.QueuedCount(), 0);
        EXPECT_EQ(dlg.InputEdit()->toPlainText(), c.text);
        if (c.notice) {
            EXPECT_TRUE(History().contains(QString::fromUtf8(c.notice))) << History().toStdString();
        }
        if (c.box) {
            ASSERT_EQ(m_prompter.Questions().size(), questions + 1);
            EXPECT_EQ(m_prompter.Questions().back().text, QString::fromUtf8(c.box));
            EXPECT_EQ(m_prompter.Questions().back().caption, QStringLiteral("警告"));
        }
        // Destroys the window at once, without the question a draft would bring on closing. The
        // guarded pointer becomes null and the next case opens a new window.
        delete m_dlg.data();
    }
}

// Two lengths are limited, that of the text and that of the markup made from it. 584 letters give
// 584 + 36 = 620 bytes and are refused; 619 letters are short enough as text but not with the
// tags; 310 two-byte characters are already 620 bytes as text.
TEST_F(ChatDlgTest, ATextIsSentOnlyWhileItAndItsMarkupStayBelow620Bytes)
{
    // The tags of the default font take 36 bytes: 583 bytes of text make 619 bytes of markup.
    struct Case {
        QString text;
        bool sent;
    };
    const Case cases[] = {
        {QString(583, QLatin1Char('x')), true},
        {QString(584, QLatin1Char('x')), false},
        {QString(619, QLatin1Char('x')), false},
        {QString(310, QChar(0x5B57)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        CChatDlg& dlg = Open();
        Type(c.text);
        // The prompter keeps its questions across the cases, so the number before sending is noted
        // and only the difference is checked.
        const std::size_t questions = m_prompter.Questions().size();
        dlg.OnSend();
        ASSERT_EQ(m_transport.sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(Field(m_transport.sent[0], "content").size(), 619u);
            EXPECT_EQ(m_prompter.Questions().size(), questions);
        } else {
            ASSERT_EQ(m_prompter.Questions().size(), questions + 1);
            EXPECT_EQ(m_prompter.Questions().back().text, QStringLiteral("对不起，您输入的内容太长。"));
            EXPECT_EQ(m_prompter.Questions().back().caption, QStringLiteral("警告"));
            EXPECT_EQ(dlg.InputEdit()->toPlainText(), c.text);
            EXPECT_EQ(dlg.QueuedCount(), 0);
        }
        m_transport.sent.clear();
        delete m_dlg.data();
    }
}

// The paste fits the box but is too long to send. It must be refused as a whole, with no part
// sent, shown in the history or removed from the input.
TEST_F(ChatDlgTest, APastedLongTextIsRefusedWholeAndStaysInTheBox)
{
    CChatDlg& dlg = Open();
    QString text;
    // Each segment is 12 characters with its own number, so a piece that was cut out or repeated
    // would show in the comparison. Fifty segments make the 600 characters, which are 50 * 21 =
    // 1050 bytes in GBK.
    for (int i = 0; text.size() < 600; ++i)
        text += QStringLiteral("第%1段说得很长的话。").arg(i, 3, 10, QLatin1Char('0'));
    text.truncate(600);
    QApplication::clipboard()->setText(text);
    dlg.InputEdit()->setFocus();
    QTest::keyClick(dlg.InputEdit(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(dlg.InputEdit(), Qt::Key_Return);

    EXPECT_TRUE(m_transport.sent.empty()) << "nothing goes out cut inside a word";
    ASSERT_EQ(m_prompter.Questions().size(), 1u);
    EXPECT_EQ(m_prompter.Questions().back().text, QStringLiteral("对不起，您输入的内容太长。"));
    EXPECT_EQ(m_prompter.Questions().back().caption, QStringLiteral("警告"));
    EXPECT_EQ(GbkToQString(dlg.InputEdit()->GetMessageText()), text);
    EXPECT_FALSE(History().contains(text.left(20)));
}

// The box has a limit in bytes while the hint counts characters. What fits is kept and the rest is
// reported, so the number in the hint must be what was pasted less what is found in the box.
TEST_F(ChatDlgTest, APasteBeyondWhatTheBoxHoldsIsRefusedWithACount)
{
    CChatDlg& dlg = Open();
    // The pasted character takes two bytes, so half the limit is the most that can fit. One fewer
    // is accepted as well; in that case the hint must say 124 and not 123.
    const int fits = CChatDlg::kInputTextLimit / 2;
    QApplication::clipboard()->setText(QString(fits + 123, QChar(0x5B57)));
    dlg.InputEdit()->setFocus();
    QTest::keyClick(dlg.InputEdit(), Qt::Key_V, Qt::ControlModifier);
    const qsizetype kept = GbkToQString(dlg.InputEdit()->GetMessageText()).size();
    EXPECT_GE(kept, fits - 1);
    EXPECT_LE(kept, fits);
    EXPECT_EQ(dlg.HintText(), QStringLiteral("输入框已满，有 %1 个字没有放入，请先发送。").arg(fits + 123 - kept));
    // Typing on fills the last bytes; then each key is refused and said so.
    QTest::keyClicks(dlg.InputEdit(), QStringLiteral("abc"));
    EXPECT_EQ(dlg.HintText(), QStringLiteral("输入框已满，有 1 个字没有放入，请先发送。"));
    EXPECT_EQ(dlg.InputEdit()->GetMarkupLength(), CChatDlg::kInputTextLimit);
}

// The warning comes when more than kQueueWarn texts are waiting. The loop sends exactly that many,
// 15, without an answer; the next brings the notice and still goes out.
TEST_F(ChatDlgTest, TheSixteenthUnansweredTextBringsTheWarningAndIsStillSent)
{
    CChatDlg& dlg = Open();
    const QString warning = QStringLiteral("对不起，您说话太快了，不如泡杯茶休息会儿吧？");
    for (int i = 1; i <= CChatDlg::kQueueWarn; ++i) {
        Type(QString::number(i));
        dlg.OnSend();
    }
    EXPECT_FALSE(History().contains(warning));
    Type(QStringLiteral("16"));
    dlg.OnSend();
    EXPECT_TRUE(History().contains(warning));
    EXPECT_EQ(m_transport.sent.size(), 16u);
    EXPECT_EQ(dlg.QueuedCount(), 16);
}

// Option 0 sends on Enter and option 1 on Ctrl+Enter; the other combination puts a break into the
// text instead. The option is set before the window opens, as in normal use.
TEST_F(ChatDlgTest, TheSendKeyAndCtrlDecideBetweenSendingAndANewLine)
{
    struct Case {
        int sendKey;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    };
    const Case cases[] = {
        {0, Qt::NoModifier, true},
        {0, Qt::ControlModifier, false},
        {1, Qt::NoModifier, false},
        {1, Qt::ControlModifier, true},
    };
    for (const Case& c : cases) {
        // Names the case as a number: the tens are the option and the units tell whether Ctrl was
        // held, so 11 is option 1 with Ctrl.
        SCOPED_TRACE(c.sendKey * 10 + (c.modifiers ? 1 : 0));
        g_Settings.nSendKey = c.sendKey;
        m_transport.sent.clear();
        CChatDlg& dlg = Open();
        Type(QStringLiteral("ab"));
        QTest::keyClick(dlg.InputEdit(), Qt::Key_Return, c.modifiers);
        EXPECT_EQ(m_transport.sent.size(), c.sends ? 1u : 0u);
        EXPECT_EQ(dlg.InputEdit()->GetMessageText(), c.sends ? "" : "ab\r\n");
        delete m_dlg.data();
    }
}

// A Qt dialog closes on Escape by default, so the key is tried both in the input and on the window
// itself. Deferred deletions are run before the checks, as a closed window would still exist until
// then.
TEST_F(ChatDlgTest, EscapeNeverClosesTheWindow)
{
    CChatDlg& dlg = Open();
    QTest::keyClick(dlg.InputEdit(), Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(m_dlg.isNull());
    EXPECT_TRUE(dlg.isVisible());
}

// The menu lists four fixed phrases, then the user's own from the store, a separator (the empty
// text) and the settings entry. Choosing a phrase sends it directly, so the half-typed input stays
// as it was.
TEST_F(ChatDlgTest, QuickPhrasesGoOutWithoutTouchingTheInput)
{
    ASSERT_TRUE(OpenUserStore(kOwnUid));
    ASSERT_TRUE(SetQuickReplyCount(kOwnUid, 2));
    ASSERT_TRUE(SetQuickReply(kOwnUid, 0, Gbk("马上到").c_str()));
    // Has 25 letters: the menu cuts it after 20 and adds dots, but the full text must be sent. The
    // stored phrases are written before the window opens.
    ASSERT_TRUE(SetQuickReply(kOwnUid, 1, "abcdefghijklmnopqrstuvwxy"));
    ASSERT_TRUE(CloseUserStore(kOwnUid));

    CChatDlg& dlg = Open();
    Type(QStringLiteral("half typed"));
    const std::unique_ptr<QMenu> menu = dlg.BuildQuickPhraseMenu();
    QStringList shown;
    for (QAction* action : menu->actions())
        shown << action->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("哦"), QStringLiteral("好的"), QStringLiteral("呵呵"),
                                  QStringLiteral("知道了"), QStringLiteral("马上到"),
                                  QStringLiteral("abcdefghijklmnopqrst..."), QString(),
                                  QStringLiteral("快速回复设置...")}));
    // The id is the first phrase id plus the position in the menu. Four fixed phrases take
    // positions 0 to 3, so the user's second phrase is at 5.
    EXPECT_EQ(menu->actions().at(5)->data().toInt(), CChatDlg::ID_FIRST_QUICK_PHRASE + 5);
    EXPECT_EQ(menu->actions().last()->data().toInt(), CChatDlg::ID_QUICK_REPLY_SETTINGS);

    dlg.OnCommand(CChatDlg::ID_FIRST_QUICK_PHRASE + 5);
    // Sends a fixed phrase that has a command of its own and is not among the entries of this
    // menu.
    dlg.OnCommand(CChatDlg::ID_PHRASE_5);
    ASSERT_EQ(m_transport.sent.size(), 2u);
    EXPECT_NE(Field(m_transport.sent[0], "content").find("abcdefghijklmnopqrstuvwxy"), std::string::npos);
    EXPECT_NE(Field(m_transport.sent[1], "content").find(Gbk("是吗？")), std::string::npos);
    EXPECT_EQ(dlg.InputEdit()->toPlainText(), QStringLiteral("half typed"));
    EXPECT_EQ(dlg.QueuedCount(), 2);
}

// Quick texts have their own messages for too long and for empty. Both calls report failure to the
// caller and leave the transport untouched.
TEST_F(ChatDlgTest, QuickTextsOutsideTheLimitsAreRefused)
{
    CChatDlg& dlg = Open();
    const std::string longText(621, 'x');
    EXPECT_FALSE(dlg.Outbox().SendQuick(longText.c_str(), 621));
    EXPECT_EQ(m_prompter.Questions().back().text, QStringLiteral("每次发送的文字不能超过300字"));
    EXPECT_FALSE(dlg.Outbox().SendQuick("", 0));
    EXPECT_EQ(m_prompter.Questions().back().text, QStringLiteral("不能发送空字符"));
    EXPECT_EQ(m_prompter.Questions().back().caption, QStringLiteral("错误"));
    EXPECT_TRUE(m_transport.sent.empty());
}

TEST_F(ChatDlgTest, TheChosenFontStylesWhatIsSentAndIsKept)
{
    CChatDlg& dlg = Open();
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    font.setBold(true);
    font.setItalic(true);
    // The font dialog's answer is prepared first, because the command asks for it and applies it
    // in one go.
    m_prompter.AnswerFont({font, QColor(0x11, 0x22, 0x33)});
    dlg.OnCommand(CChatDlg::IDC_FONT);

    EXPECT_EQ(std::string(dlg.Outbox().Style().face), "Arial");
    // 12 points in twentieths of a point, the unit used in the markup.
    EXPECT_EQ(dlg.Outbox().Style().size, 240);
    EXPECT_EQ(dlg.Outbox().Style().colour, RGB(0x11, 0x22, 0x33));
    Type(QStringLiteral("x"));
    dlg.OnSend();
    // The colour value has red in its lowest byte, so RGB(0x11, 0x22, 0x33) is the number 0x332211
    // and is written in that order, not as the red-first form of HTML. Bold and italic become
    // nested tags inside the font tag.
    EXPECT_EQ(Field(m_transport.sent.at(0), "content"),
              "<font face=\"Arial\" size=\"240\" color=\"#332211\"><b><i>x</i></b></font>");

    // A window opened later starts with the kept font.
    delete m_dlg.data();
    CChatDlg& next = Open();
    EXPECT_EQ(next.Outbox().Style().size, 240);
    EXPECT_EQ(next.Outbox().Style().bold, 1);
    EXPECT_EQ(next.InputFormat().foreground().color(), QColor(0x11, 0x22, 0x33));
}

// The command changes three things together: the setting in use, the hint below the input, and the
// stored option. The store is read back to show that the choice outlives the window.
TEST_F(ChatDlgTest, TheSendKeyCommandsSwitchTheOptionAndTheHint)
{
    CChatDlg& dlg = Open();
    EXPECT_EQ(dlg.HintText(), QStringLiteral("按回车(Enter)键发送"));
    dlg.OnCommand(CChatDlg::ID_SEND_CTRL_ENTER);
    EXPECT_EQ(g_Settings.nSendKey, 1);
    EXPECT_EQ(dlg.HintText(), QStringLiteral("按(Ctrl+Enter)键发送"));
    char stored[16] = {};
    ASSERT_TRUE(GetTextParam(kOwnUid, "enter_or_ctrl_enter", stored, sizeof stored));
    EXPECT_STREQ(stored, "1");
    dlg.OnCommand(CChatDlg::ID_SEND_ENTER);
    EXPECT_EQ(g_Settings.nSendKey, 0);
}
