/*
 * Follows texts from queueing to storage through CChatSending, on a clock that moves only when a
 * test advances it. Queued wire lines wait until OnAck names their tid, or until MarkOverdue moves
 * them to the unconfirmed ones, where a late answer can still reach them. The outcome is read from
 * the stored records and from the notices the callback collects.
 */
#include "ChatMarkup.h"
#include "ChatSending.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "OwnStoreTest.h"
#include "StoredRecords.h"
#include "TestSupport.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ChatSendingTest : public OwnStoreTest {
protected:
    // A sent text's wire form with the tid numbered n and the text as chat markup.
    static std::string Wire(int n, const char* text)
    {
        ChatFontHolder style;
        const std::string markup = BuildChatMarkup(style.slot(), text);
        // The number follows four zeros, so Wire(1, ...) carries msg_00010002_00001, the tid the
        // tests pass to OnAck and Drop. Keep n to one digit, or the tid grows longer.
        return "MSG -tid 'msg_00010002_0000" + std::to_string(n) + "' -src '10001' -dst '10002' -content '" + markup
            + "'\n";
    }

    static std::string Field(const std::string& wire, const char* name)
    {
        char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
        CommandMessageGetField(wire.c_str(), name, value, sizeof value);
        return value;
    }

    static std::vector<std::string> Records() { return vortest::StoredRecordTexts(kOwn, kPeer); }

    CFakeTimerSource m_clock{1000};
    std::vector<std::string> m_notices; // UTF-8
    // Declared last, so the clock and the notice list exist before the sender and outlive it; its
    // callback writes into m_notices.
    CChatSending m_sending{[this](const std::string& text) { m_notices.push_back(GbkToUtf8(text)); }};
};

} // namespace

TEST_F(ChatSendingTest, AnsweredTextsAreStoredOnceAndLateAnswersStillFindTheirText)
{
    m_sending.Queue(Wire(1, "first").c_str());
    m_sending.Queue(Wire(2, "second").c_str());
    m_sending.Queue("MSG -content 'no tid'\n");
    EXPECT_EQ(m_sending.Waiting(), 2) << "a text without a tid cannot be answered";

    m_sending.OnAck("msg_00010002_00001", kPeer);
    m_sending.OnAck("msg_00010002_00001", kPeer);
    EXPECT_EQ(Records(), std::vector<std::string>{Wire(1, "first")}) << "a second answer finds nothing";
    EXPECT_TRUE(m_notices.empty());

    // Text 1 is already answered, so text 2 alone becomes overdue. A wait of exactly kAnswerWait
    // is enough.
    m_clock.Advance(CChatSendQueue::kAnswerWait);
    m_sending.MarkOverdue();
    EXPECT_EQ(m_sending.Waiting(), 0);
    EXPECT_EQ(m_sending.Unconfirmed(), 1);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0], "以下消息没有得到服务器确认，对方可能没有收到：\r\nsecond\r\n");

    m_sending.OnAck("msg_00010002_00002", kPeer);
    EXPECT_EQ(m_sending.Unconfirmed(), 0);
    EXPECT_EQ(Records().size(), 2u);
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[1], "此前未确认的消息已得到服务器确认：second\r\n");
}

TEST_F(ChatSendingTest, TextsWithoutAnswerAtTheEndAreStoredMarkedAndDroppedOnesNot)
{
    m_sending.Queue(Wire(1, "dropped").c_str());
    m_sending.Queue(Wire(2, "waiting").c_str());
    // Time passes before text 3 is queued, so texts 1 and 2 become unconfirmed while 3 still
    // waits. After the drop, StoreUnconfirmed has one text of either kind to store.
    m_clock.Advance(CChatSendQueue::kAnswerWait);
    m_sending.MarkOverdue();
    m_sending.Queue(Wire(3, "young").c_str());
    m_sending.Drop("msg_00010002_00001");

    m_sending.StoreUnconfirmed(kPeer);
    EXPECT_EQ(m_sending.Waiting(), 0);
    EXPECT_EQ(m_sending.Unconfirmed(), 0);
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 2u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Record 0 must be text 2 and record 1 text 3, hence i + 2.
        EXPECT_EQ(Field(records[i], "tid"), "msg_00010002_0000" + std::to_string(i + 2));
        EXPECT_EQ(Field(records[i], "confirm"), "no");
    }
}

TEST_F(ChatSendingTest, TooManyWaitingTextsAskTheUserToSlowDown)
{
    for (int i = 1; i <= 17; ++i)
        m_sending.Queue(("MSG -tid 't" + std::to_string(i) + "' -content 'x'\n").c_str());
    EXPECT_EQ(m_notices, std::vector<std::string>(2, "\r\n对不起，您说话太快了，不如泡杯茶休息会儿吧？\r\n"))
        << "the sixteenth and the seventeenth";
}
