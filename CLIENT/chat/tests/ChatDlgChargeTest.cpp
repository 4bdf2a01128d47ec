/*
 * Plays whole paid lessons between two real chat windows, the teacher's and the student's, and
 * checks amounts and trade strings on their own. Each side's centre puts its messages in that
 * side's outbox, where they wait until Pump acts as the server: it passes "SWH" messages to the
 * other centre and answers account questions from m_accounts. A test therefore takes a step,
 * pumps, and then checks. The usual order is to open both windows, load the accounts, click the
 * charge button and click the link in the student's history, pumping after each step that sends.
 * Lesson time comes from the fake clock, and what its timers send needs a Pump as well.
 */
#include "ChargeCenter.h"
#include "ChargeMoney.h"
#include "ChatCharge.h"
#include "ChatDlgTestSupport.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ChatTestFakes.h"
#include "ChatVideoPage.h"
#include "CommandMessage.h"
#include "MyButton.h"
#include "SideTestFakes.h"
#include "orb_proto.h"

#include <QTest>

#include <algorithm>
#include <deque>
#include <map>

using namespace chattest;
using sidetest::FakeMedia;

namespace {

// These uids must match the keys of m_accounts, which holds them as digits; otherwise the scripted
// charge server stays silent.
constexpr std::uint32_t kTeacher = kOwnUid;
constexpr std::uint32_t kStudent = kPeerUid;
constexpr std::uint32_t kStranger = 10099;

// One "ParlaxoCharge" packet's parameters.
using Packet = std::map<std::string, std::string>;

// Unpacks the packet nested in an "MRD" message into names and values. A message without one gives
// an empty map, so callers can pass "SWH" messages too.
Packet ReadPacket(const std::string& mrd)
{
    char nested[CMD_MSG_BUFFER_SIZE] = {};
    int consumed = 0;
    Packet packet;
    if (CommandMessageGetSubcmd(mrd.c_str(), nested, sizeof nested, &consumed) != 1)
        return packet;
    orb_proto* proto = orb_proto_new();
    // The length passed includes the closing zero.
    orb_proto_ParsePacket(proto, nested, static_cast<int>(std::strlen(nested)) + 1);
    // Both buffers are one byte larger than the limits passed below, which leaves room for a
    // closing zero.
    char name[129];
    char value[1025];
    for (int more = orb_proto_GetFirst(proto, name, 128, value, 1024); more > 0;
         more = orb_proto_GetNext(proto, name, 128, value, 1024))
        packet[name] = value;
    orb_proto_free(proto);
    return packet;
}

// The reverse of ReadPacket: wraps the parameters, in the order given, in a packet and puts that
// into an "MRD" message.
std::string MakeMrd(const std::vector<std::pair<const char*, std::string>>& parameters)
{
    orb_proto* proto = orb_proto_new();
    orb_proto_PackCmd(proto, "ParlaxoCharge");
    for (const auto& [name, value] : parameters)
        orb_proto_PackPara(proto, name, value.c_str());
    char msg[CMD_MSG_BUFFER_SIZE];
    CommandMessageBegin(msg, sizeof msg, "MRD");
    CommandMessageAppendSubcmd(msg, sizeof msg, orbx_proto_GetPacket(proto));
    // Freed only after the packet text has been appended to the message.
    orb_proto_free(proto);
    return msg;
}

// One side's main window: its chat window, the messages it sent, and their way to the other side.
class Side : public IChargeHost {
public:
    // Null until OpenBoth has set the window. The uid is ignored, as a side has just one window
    // here.
    IChargeWindow* OpenChargeWindow(std::uint32_t) override { return window ? &window->ChargeWindow() : nullptr; }
    void PlayRequestSound() override {}
    int SendToServer(const char* bytes, int count) override
    {
        // Each message is kept twice: sent is the full record that tests count in, while outbox is
        // the queue that Pump empties.
        sent.emplace_back(bytes, static_cast<std::size_t>(count));
        outbox.emplace_back(bytes, static_cast<std::size_t>(count));
        return 1;
    }
    // The sent messages of one kind: "SWH" subcmd words or "MRD" SubCommand words.
    int Count(const std::string& what) const
    {
        // Case matters: "active" is the heartbeat to the other side and "Active" the report to the
        // charge server. A message without a packet gives an empty SubCommand and so does not
        // match.
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const std::string& m) {
            return Field(m, "subcmd") == what || ReadPacket(m)["SubCommand"] == what;
        }));
    }

    void ShowRating(std::uint32_t partner, const char* trade) override { ratings.emplace_back(partner, trade); }

    // The centre gets this side while the members below are not yet constructed, so its
    // constructor must not call back.
    CChargeCenter center{this};
    CChatDlg* window = nullptr;
    std::vector<std::pair<std::uint32_t, std::string>> ratings;
    std::vector<std::string> sent;
    std::deque<std::string> outbox;
};

// Gives a chat window the centre of its own side. It holds a reference, so the side has to outlive
// it.
class ChargeHost : public FakeHost {
public:
    explicit ChargeHost(CChargeCenter& center) : m_center(center) {}
    CChargeCenter* Tutoring() override { return &m_center; }
    bool OffersPresents() const override { return offersPresents; }
    int OpenPresentDialog(QWidget* parent, std::uint32_t uid) override
    {
        presents.emplace_back(parent, uid);
        return 1;
    }

    bool offersPresents = false;
    std::vector<std::pair<QWidget*, std::uint32_t>> presents;

private:
    CChargeCenter& m_center;
};

class ChatDlgChargeTest : public ChatDlgTest {
protected:
    void SetUp() override
    {
        ChatDlgTest::SetUp();
        // Only the teacher's centre is enabled here, as the teacher is the one who asks; the
        // student just answers.
        m_teacher.center.SetLoginUid(kTeacher);
        m_teacher.center.SetEnabled(true);
        m_student.center.SetLoginUid(kStudent);
    }
    void TearDown() override
    {
        // The pointer is null if the window has already gone, and deleting null does nothing.
        delete m_other.data();
        ChatDlgTest::TearDown();
    }

    // The teacher's window with the student and the student's window with the teacher, in a video talk.
    void OpenBoth()
    {
        m_dlg = MakeChatWindow(kStudent, &m_peer, &m_teacherHost, &m_transport);
        // The teacher as the student's window sees him: m_self is the peer record there, just as
        // m_peer is in the teacher's window.
        m_self.uid = kTeacher;
        SetRecordText(m_self.nick, Gbk("老师"));
        m_self.presenceClass = kPresenceAvailable;
        m_other = MakeChatWindow(kTeacher, &m_self, &m_studentHost, &m_otherTransport);
        // From here on the centres can find a window; before this OpenChargeWindow returns null.
        m_teacher.window = m_dlg;
        m_student.window = m_other;
        m_teacherHost.media = &m_media;
        m_studentHost.media = &m_otherMedia;
        // Both windows are put straight into a running video talk, without a call being set up.
        // The lesson test later checks that the teacher's flag goes back to 0.
        for (CChatDlg* window : {m_dlg.data(), m_other.data()}) {
            window->Talk().State().videoTalk = 1;
            window->SidePage()->SetAvState(CChatVideoPage::kVideoOn);
        }
    }

    // The server: "SWH" to the other side with the sender's uid, "MRD" to the scripted charge server.
    void Pump()
    {
        // Goes round until both queues stay empty, because delivering a message can make either
        // side send more. When the student's answer makes the teacher send something, the
        // teacher's queue has already been emptied in this pass, and the next pass picks it up.
        bool moved = true;
        while (moved) {
            moved = false;
            for (Side* from : {&m_teacher, &m_student}) {
                Side* to = from == &m_teacher ? &m_student : &m_teacher;
                while (!from->outbox.empty()) {
                    // Copied and removed before it is handled, since handling it may add messages
                    // to this same queue.
                    const std::string msg = from->outbox.front();
                    from->outbox.pop_front();
                    moved = true;
                    // Room for the three letters of the command and the closing zero.
                    char command[4] = {};
                    CommandMessageGetCommand(msg.c_str(), command, sizeof command);
                    if (std::strcmp(command, "SWH") == 0)
                        to->center.OnChargeSwitchMessage(msg.c_str());
                    else
                        AnswerChargeServer(*from, ReadPacket(msg));
                }
            }
        }
    }

    void AnswerChargeServer(Side& side, Packet request)
    {
        // Only questions about an account get a reply. The begin, end and heartbeat reports are
        // left unanswered and can be counted in sent.
        if (request["SubCommand"] != "GetInfomation")
            return;
        // A uid without an account gets no answer at all, not an error message.
        const auto account = m_accounts.find(request["Uid"]);
        if (account == m_accounts.end())
            return;
        // Sends the Tid back unchanged, with the price and balance as they stand in m_accounts
        // now. A test can therefore change an account between two pumps.
        side.center.OnChargeServerMessage(MakeMrd({{"Tid", request["Tid"]},
                                                   {"SubCommand", "PutInfomation"},
                                                   {"Uid", request["Uid"]},
                                                   {"Price", account->second.first},
                                                   {"Money", account->second.second},
                                                   {"UserType", "2"}})
                                              .c_str());
    }

    // The teacher's window's button 1327, under the name it shows.
    CMyButton* ChargeButton(const QString& text = QStringLiteral("开始计费"))
    {
        // Searches by the text shown, so the result also depends on which name the window has
        // given the button. Null means no button has that name.
        const auto buttons = m_dlg->findChildren<CMyButton*>();
        const auto found =
            std::find_if(buttons.begin(), buttons.end(), [&text](CMyButton* b) { return b->text() == text; });
        return found == buttons.end() ? nullptr : *found;
    }

    void ClickCharge(const QString& text = QStringLiteral("开始计费"))
    {
        CMyButton* button = ChargeButton(text);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void ClickInOther(const QString& text)
    {
        // Clicks the link in the history as the student would, which covers the way from the link
        // to the centre. The search runs from the top and takes the first match, so with several
        // requests in the history it would hit the oldest.
        CChatRichEd* history = m_other->HistoryEdit();
        const QTextCursor found = history->document()->find(text);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        const QPoint at = PointOfCharacter(*history, found.selectionStart());
        QTest::mouseMove(history->viewport(), at);
        QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, at);
    }

    // The lesson asked for by the teacher and accepted by the student.
    void StartLesson()
    {
        // The accounts are loaded and pumped first, so the teacher's centre knows its price before
        // the click puts it into the request. The second Pump brings the request to the student.
        // The last one carries everything after the acceptance: the account questions, their
        // answers and the student's reply to the teacher.
        OpenBoth();
        m_teacher.center.LoadChargeServerUid();
        Pump();
        ClickCharge();
        Pump();
        ClickInOther(QStringLiteral("接受"));
        Pump();
    }

    QString OtherHistory() const { return m_other->HistoryEdit()->toPlainText(); }

    // uid -> price, money.
    std::map<std::string, std::pair<std::string, std::string>> m_accounts{{"10001", {"3.00", "0.00"}},
                                                                          {"10002", {"0.00", "12.00"}}};
    // The sides come before the hosts because the hosts' initialisers take references to the
    // sides' centres.
    Side m_teacher;
    Side m_student;
    ChargeHost m_teacherHost{m_teacher.center};
    ChargeHost m_studentHost{m_student.center};
    FakeTransport m_otherTransport;
    FakeMedia m_media;
    FakeMedia m_otherMedia;
    UserRecord m_self;
    // Turns null by itself when the window is deleted.
    QPointer<CChatDlg> m_other;
};

} // namespace

TEST(ChargeMoneyTest, AmountsAreFenOnTheWayInAndTwoPlacesOnTheWayOut)
{
    struct Case {
        const char* text;
        bool ok;
        std::int64_t fen;
    };
    // At most two decimals are taken, and signs, exponents and other letters are refused. Digits
    // are needed before the point but not after it: "3." is 300, while ".5" fails.
    const Case cases[] = {{"3", true, 300},  {"3.5", true, 350},  {"12.34", true, 1234}, {"0.00", true, 0},
                          {"-1", false, 0},  {"1.234", false, 0}, {"abc", false, 0},     {"", false, 0},
                          {"1e3", false, 0}, {".5", false, 0},    {"3.", true, 300}};
    for (const Case& c : cases) {
        // Starts at -1, so a result that was not written can't pass for the 0 expected of "0.00".
        std::int64_t fen = -1;
        EXPECT_EQ(ParseFen(c.text, &fen), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(fen, c.fen) << c.text;
    }
    EXPECT_EQ(FormatFen(1234), "12.34");
    // The places after the point are padded with a zero: 5 becomes "0.05", not "0.5".
    EXPECT_EQ(FormatFen(5), "0.05");
}

TEST(ChargeCenterTest, TradeStringsNameBothUsersAndAreUnique)
{
    char a[CChargeCenter::kMaxTrade + 1];
    char b[CChargeCenter::kMaxTrade + 1];
    ASSERT_EQ(MakeTradeString(a, sizeof a, 10001, 10002), 1);
    ASSERT_EQ(MakeTradeString(b, sizeof b, 10001, 10002), 1);
    EXPECT_EQ(std::string(a).rfind("1000110002", 0), 0u);
    // The first 10 characters are the two uids of five digits each, and 48 is the whole length for
    // such uids.
    EXPECT_EQ(std::strlen(a), 10u + 14u + 24u);
    // Two calls for the same pair of users must still differ, since the trade string is what tells
    // one lesson from another.
    EXPECT_STRNE(a, b);
    char tiny[8];
    // A buffer that is too small gives 0 and an empty string, not a shortened trade that could be
    // taken for a real one.
    EXPECT_EQ(MakeTradeString(tiny, sizeof tiny, 10001, 10002), 0);
    EXPECT_STREQ(tiny, "");
}

TEST_F(ChatDlgChargeTest, ALessonRunsItsPaidMinutesWithHeartbeatsAndEndsOnTheTeachersSide)
{
    StartLesson();
    EXPECT_TRUE(OtherHistory().contains(QStringLiteral("对方请求与您进行收费陪练，陪练单价为: 3.00元/分钟")));
    EXPECT_EQ(m_teacher.center.State(), CChargeCenter::kRunning);
    EXPECT_EQ(m_student.center.State(), CChargeCenter::kRunning);
    EXPECT_EQ(m_dlg->PaidTutoring().Minutes(), 3) << "12 yuan at 3 a minute pays four minutes, less one";
    EXPECT_EQ(m_teacher.Count("BeginCharge"), 1);
    EXPECT_TRUE(OtherHistory().contains(QStringLiteral("您同意了对方的陪练请求，计时已经开始")));

    // Heartbeats every 20 seconds from both sides, each answered to the charge server by the other.
    m_clock.Advance(CChatCharge::kActivePeriod);
    Pump();
    EXPECT_EQ(m_teacher.Count("active"), 1);
    EXPECT_EQ(m_student.Count("active"), 1);
    EXPECT_EQ(m_teacher.Count("Active"), 1);
    EXPECT_EQ(m_student.Count("Active"), 1);

    // A forged "operate" of a third user changes nothing.
    char forged[CMD_MSG_BUFFER_SIZE];
    // Carries the right trade and asks for the lesson to end, so the sender's uid is the one thing
    // that can get it refused.
    std::snprintf(forged, sizeof forged,
                  "SWH -tid 'SWH_chrg_10001' -dst '10001' -src '%u' -cmd 'charge' -subcmd 'operate' -tradestr '%s' "
                  "-result 'no' -request 'back' -surplus '0'\n",
                  kStranger, m_teacher.center.Trade().c_str());
    m_teacher.center.OnChargeSwitchMessage(forged);
    // This one does name the partner as its sender, but it is a new request with another trade and
    // a lower price. While a lesson runs it must not replace the lesson or its price.
    std::snprintf(forged, sizeof forged,
                  "SWH -tid 'SWH_chrg_10002' -dst '10002' -src '%u' -cmd 'charge' -subcmd 'operate' -tradestr 'x' "
                  "-price '0.01' -request 'go'\n",
                  kTeacher);
    m_student.center.OnChargeSwitchMessage(forged);
    Pump();
    EXPECT_EQ(m_teacher.center.State(), CChargeCenter::kRunning);
    EXPECT_EQ(m_student.center.State(), CChargeCenter::kRunning);
    EXPECT_EQ(m_student.center.Partner(), kTeacher);

    // At three minutes the teacher's side stops the talk and ends the lesson with the charge server.
    m_clock.Advance(3 * 60000 - CChatCharge::kActivePeriod - CChatCharge::kMinutesPeriod);
    Pump();
    EXPECT_EQ(m_teacher.Count("EndCharge"), 0);
    // The 20 seconds above count towards the three minutes, so the clock stood one minutes check
    // short of 180000 ms. This advance reaches it exactly, and the check ends the lesson.
    m_clock.Advance(CChatCharge::kMinutesPeriod);
    Pump();
    EXPECT_EQ(m_teacher.Count("EndCharge"), 1);
    EXPECT_EQ(m_teacher.center.State(), CChargeCenter::kIdle);
    EXPECT_EQ(m_dlg->Talk().State().videoTalk, 0);
    EXPECT_TRUE(History().contains(QStringLiteral("对方余额不足，计时已停止，本次收费陪练结束。")));
    const Packet end = ReadPacket(*std::find_if(m_teacher.sent.begin(), m_teacher.sent.end(), [](const std::string& m) {
        return ReadPacket(m)["SubCommand"] == "EndCharge";
    }));
    EXPECT_EQ(end.at("TeacherId"), "10001");
    EXPECT_EQ(end.at("StudentId"), "10002");
    // The centre still knows the trade after the lesson has ended. The rating request below
    // depends on that, as one with an unknown trade is dropped.
    EXPECT_EQ(end.at("TradeString"), m_teacher.center.Trade());

    // The charge server then asks for the rating of the lesson: the teacher rates the student.
    m_teacher.center.OnChargeServerMessage(MakeMrd({{"SubCommand", "UserPinJia"},
                                                    {"TradeString", m_teacher.center.Trade()},
                                                    {"TeacherId", "10001"},
                                                    {"StudentId", "10002"}})
                                               .c_str());
    ASSERT_EQ(m_teacher.ratings.size(), 1u);
    // The partner to rate is the other user in the packet: the teacher's own uid is 10001, so it
    // is 10002.
    EXPECT_EQ(m_teacher.ratings[0], (std::pair<std::uint32_t, std::string>{kStudent, m_teacher.center.Trade()}));
}

TEST_F(ChatDlgChargeTest, APriceThatDiffersFromTheChargeServersIsRefused)
{
    OpenBoth();
    m_teacher.center.LoadChargeServerUid();
    Pump();
    // The charge server keeps another price for the teacher than the one the request carries.
    m_accounts["10001"].first = "1.00";
    // The change above has to come after the accounts were loaded: the teacher's centre holds 3.00
    // and puts that into the request. On acceptance the student's side asks the charge server,
    // gets 1.00 for the teacher, and answers with a refusal.
    ClickCharge();
    Pump();
    ClickInOther(QStringLiteral("接受"));
    Pump();
    EXPECT_EQ(m_student.center.State(), CChargeCenter::kIdle);
    EXPECT_EQ(m_teacher.center.State(), CChargeCenter::kIdle);
    EXPECT_TRUE(History().contains(QStringLiteral("对方拒绝了您的收费陪练的请求。")));
}

TEST_F(ChatDlgChargeTest, RefusalsNameTheirReason)
{
    OpenBoth();
    // At 3.00 a minute this balance pays one minute, and one minute is held back: 300 / 300 - 1 =
    // 0, so there is nothing to start a lesson with. Both sides are told, each in its own words.
    m_accounts["10002"].second = "3.00";
    m_teacher.center.LoadChargeServerUid();
    Pump();
    ClickCharge();
    Pump();
    ClickInOther(QStringLiteral("接受"));
    Pump();
    EXPECT_TRUE(OtherHistory().contains(QStringLiteral("您帐户余额不足，不能进行收费陪练，请及时进行充值。")))
        << "a balance of one minute pays nothing beyond it";
    EXPECT_TRUE(History().contains(QStringLiteral("对方帐户余额不足，不能进行收费陪练。")));
    EXPECT_EQ(m_teacher.center.State(), CChargeCenter::kIdle);

    // A second request while the student's side is busy is answered "toomuch".
    m_student.center.SetState(CChargeCenter::kRunning);
    // The student's state was set by hand, with no lesson behind it. No link is clicked this time:
    // the refusal comes back from the student's side by itself within one Pump.
    ClickCharge();
    Pump();
    EXPECT_TRUE(History().contains(QStringLiteral("对方正在与其他人进行收费陪练。")));
    EXPECT_EQ(m_student.center.State(), CChargeCenter::kRunning);
}

TEST_F(ChatDlgChargeTest, BadMessagesAreDroppedAndChangeNothing)
{
    OpenBoth();
    m_teacher.center.LoadChargeServerUid();
    Pump();
    // Not pumped afterwards, so the teacher stays in the requesting state. That is the state in
    // which a proper answer would start a lesson, so each message below must fail through its own
    // defect.
    ClickCharge();
    const std::string trade = m_teacher.center.Trade();
    // 68 digits, against the 48 characters a trade between these two users has.
    const std::string longTrade(68, '7');
    const std::string cases[] = {
        // surplus negative, not a number, missing
        "SWH -src '10002' -cmd 'charge' -subcmd 'operate' -tradestr '" + trade
            + "' -result 'yes' -request 'back' -surplus '-3'\n",
        "SWH -src '10002' -cmd 'charge' -subcmd 'operate' -tradestr '" + trade
            + "' -result 'yes' -request 'back' -surplus 'x'\n",
        "SWH -src '10002' -cmd 'charge' -subcmd 'operate' -tradestr '" + trade + "' -result 'yes' -request 'back'\n",
        // another trade, an over-long one, none
        "SWH -src '10002' -cmd 'charge' -subcmd 'operate' -tradestr '" + std::string("other")
            + "' -result 'yes' -request 'back' -surplus '3'\n",
        "SWH -src '10002' -cmd 'charge' -subcmd 'operate' -tradestr '" + longTrade
            + "' -result 'yes' -request 'back' -surplus '3'\n",
        "SWH -src '10002' -cmd 'charge' -subcmd 'operate' -result 'yes' -request 'back' -surplus '3'\n",
        // no sender, another sender
        "SWH -cmd 'charge' -subcmd 'operate' -tradestr '" + trade + "' -result 'yes' -request 'back' -surplus '3'\n",
        "SWH -src '10099' -cmd 'charge' -subcmd 'operate' -tradestr '" + trade
            + "' -result 'yes' -request 'back' -surplus '3'\n",
        // a request with a price that is no amount
        "SWH -src '10002' -cmd 'charge' -subcmd 'operate' -tradestr 'n' -price '-2' -request 'go'\n",
    };
    // The teacher's own request is still waiting here. With it removed, an empty outbox afterwards
    // shows that none of the bad messages was answered.
    m_teacher.outbox.clear();
    for (const std::string& msg : cases)
        m_teacher.center.OnChargeSwitchMessage(msg.c_str());
    // Still requesting means that no message started a lesson and none ended the request, so a
    // proper answer could still come.
    EXPECT_EQ(m_teacher.center.State(), CChargeCenter::kRequesting);
    EXPECT_TRUE(m_teacher.outbox.empty());

    // Charge server answers that do not parse or are not for our lessons.
    const ChargeAccount own = m_teacher.center.Own();
    m_teacher.center.OnChargeServerMessage("MRD -subcmd 'garbage'\n");
    m_teacher.center.OnChargeServerMessage("MRD\n");
    m_teacher.center.OnChargeServerMessage(
        MakeMrd(
            {{"SubCommand", "PutInfomation"}, {"Uid", "10001"}, {"Price", "abc"}, {"Money", "1"}, {"UserType", "2"}})
            .c_str());
    m_teacher.center.OnChargeServerMessage(
        MakeMrd(
            {{"SubCommand", "UserPinJia"}, {"TradeString", "not-ours"}, {"TeacherId", "10001"}, {"StudentId", "10002"}})
            .c_str());
    // The price "abc" is no amount, so the whole answer is dropped and the price loaded earlier
    // stays.
    EXPECT_EQ(m_teacher.center.Own().priceFen, own.priceFen);
    EXPECT_EQ(m_dlg->Talk().State().videoTalk, 1) << "a rating request for another lesson stops nothing";
}

TEST_F(ChatDlgChargeTest, ClosingDuringALessonAsksFirst)
{
    StartLesson();
    // The reply is prepared before close is called, because the question comes up inside that
    // call.
    m_prompter.AnswerMessageBox(IDNO);
    m_dlg->close();
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(m_teacher.center.State(), CChargeCenter::kRunning);
    m_prompter.AnswerMessageBox(IDYES);
    // The lesson runs over a talk, which is asked about next.
    m_prompter.AnswerMessageBox(IDOK);
    // Two questions come up in this one call, so both replies had to be waiting, in the order in
    // which they are asked: the lesson first, then the talk.
    m_dlg->close();
    // Agreeing to close ends the lesson with the charge server too, so the student is not charged
    // on after the window has gone.
    EXPECT_EQ(m_teacher.center.State(), CChargeCenter::kIdle);
    EXPECT_EQ(m_teacher.Count("EndCharge"), 1);
}

TEST_F(ChatDlgChargeTest, TheButtonNamesWhatItDoesAndIsThereOnlyWhenTutoringOrPresentsAreOffered)
{
    struct Case {
        bool tutoring;
        bool presents;
        int broadcast;
        const char* text;
        bool shown;
    };
    // With both offered, tutoring gives the button its name. A broadcast hides the button whatever
    // is offered, and a hidden button still has a name by which the search finds it.
    const Case cases[] = {
        {true, false, 0, "开始计费", true},     {true, true, 0, "开始计费", true},  {false, true, 0, "赠送子弹", true},
        {false, false, 0, "我的公文包", false}, {true, true, 1, "开始计费", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tutoring << c.presents << c.broadcast);
        m_teacher.center.SetEnabled(c.tutoring);
        m_teacherHost.offersPresents = c.presents;
        m_dlg = new CChatDlg;
        // A broadcast window has a key of its own, here 7, and no peer record.
        m_dlg->m_nAddr = c.broadcast ? 7 : kStudent;
        m_dlg->m_pPeer = c.broadcast ? nullptr : &m_peer;
        m_dlg->m_nBroadcast = c.broadcast;
        m_dlg->SetMainWnd(&m_teacherHost);
        m_dlg->SetTransport(&m_transport);
        // Tutoring, presents and the broadcast flag are all set by now, so Create can choose the
        // name and whether the button is shown.
        ASSERT_TRUE(m_dlg->Create());
        CMyButton* button = ChargeButton(QString::fromUtf8(c.text));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.text));
        EXPECT_EQ(button->isVisible(), c.shown);
        EXPECT_EQ(ChargeButton(QStringLiteral("收费")), nullptr);
        // The next row puts a new window into m_dlg, so this one has to be deleted first.
        delete m_dlg.data();
    }
}

TEST_F(ChatDlgChargeTest, WithoutTutoringTheButtonOffersAPresent)
{
    // Both settings come before the windows are made, because the button gets its name from them.
    m_teacher.center.SetEnabled(false);
    m_teacherHost.offersPresents = true;
    OpenBoth();
    ClickCharge(QStringLiteral("赠送子弹"));
    ASSERT_EQ(m_teacherHost.presents.size(), 1u);
    // The dialog's parent must be the chat window itself, and the present must be meant for its
    // peer.
    EXPECT_EQ(m_teacherHost.presents[0].first, m_dlg.data());
    EXPECT_EQ(m_teacherHost.presents[0].second, kStudent);
    EXPECT_TRUE(m_teacher.sent.empty()) << "no lesson is asked for";
}
