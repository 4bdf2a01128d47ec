/*
 * Checks the older way of offering a file, from the offer through the answer to a failed transfer,
 * without a window or a network. CChatExchange does its work through the IChatExchangeHost
 * interface, and WindowSide implements that by writing down messages, notices, items and timers. A
 * test feeds in records and events in the order a peer would cause them, then reads the lists and
 * IsBusy().
 */
#include "ChatDlgIds.h"
#include "ChatExchange.h"
#include "ChatExchangeHost.h"
#include "ChatFileTasks.h"
#include "ChatHost.h"
#include "FexTable.h"
#include "GbkText.h"
#include "ServerEvents.h"
#include "UserRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kPeer = 10002;

// The window's side, recorded: each message to the peer as "result mode changeMode", notices in UTF-8, the
// side page's items as "mode sending offset".
class WindowSide : public IChatExchangeHost {
public:
    std::uint32_t ExchangePeer() const override { return kPeer; }
    UserRecord* ExchangePeerRecord() override { return &peer; }
    QString ExchangePeerName() const override { return QStringLiteral("乙方"); }
    bool ExchangeBroadcasting() const override { return false; }
    ChatChosenFile& ExchangeFile() override { return file; }
    int SendExchangeMessage(const OlderFileMessage& message) override
    {
        // The attempt is recorded even while offline. Only the return value tells the exchange
        // that the message did not go out.
        sent.push_back(std::string(message.result) + " " + std::to_string(message.mode) + " "
                       + std::to_string(message.changeMode));
        return online ? 1 : 0;
    }
    void ShowExchangeNotice(const std::string& text) override { notices.push_back(GbkToUtf8(text)); }
    void FocusExchangeInput() override {}
    void TouchExchangePeer() override { ++touches; }
    void ShowExchangePage() override {}
    bool AddExchangeItem(int mode, int sending, std::uint32_t offset) override
    {
        items.push_back(std::to_string(mode) + " " + std::to_string(sending) + " " + std::to_string(offset));
        return true;
    }
    void AddSessionItem(DirectTransferSession*) override {}
    void RemoveExchangeItem() override {}
    // Only the number is kept and nothing ever fires, so a test calls OnExchangeTimer() itself
    // when the time should be up.
    void SetExchangeTimer(UINT_PTR id, UINT) override { timers.insert(id); }
    void KillExchangeTimer(UINT_PTR id) override { timers.erase(id); }

    UserRecord peer;
    // The size of 4000 bytes is behind two expectations: 4000 / 1024 is shown as 3.9 KB, and 4000
    // is the first offset that lies past the file.
    ChatChosenFile file{"/home/u/plan.txt", "plan", ".txt", 4000};
    bool online = true;
    int touches = 0;
    std::vector<std::string> sent;
    std::vector<std::string> notices;
    std::vector<std::string> items;
    std::set<UINT_PTR> timers;
};

FileRequestRecord Answer(const char* result, std::int32_t mode, std::uint32_t offset, std::int32_t changeMode = 0)
{
    FileRequestRecord record;
    record.src = kPeer;
    std::snprintf(record.result, sizeof record.result, "%s", result);
    record.mode = mode;
    record.offset = offset;
    record.chgmode = changeMode;
    return record;
}

class ChatExchangeTest : public ::testing::Test {
protected:
    WindowSide m_window;
    // The exchange holds on to the window side, so it must be declared after it: members are built
    // in this order and destroyed in reverse.
    CChatExchange m_exchange{m_window};
};

} // namespace

TEST_F(ChatExchangeTest, AnOfferGoesOutOnceAndWaitsForItsAnswer)
{
    m_window.online = false;
    // The result is 1 although nothing went out, so it does not show whether the offer was
    // delivered. IsBusy() does.
    EXPECT_EQ(m_exchange.OfferOverOlderExchange(), 1);
    EXPECT_FALSE(m_exchange.IsBusy()) << "an offer that did not go out waits for nothing";
    m_window.online = true;
    m_exchange.OfferOverOlderExchange();
    EXPECT_TRUE(m_exchange.IsBusy());
    EXPECT_EQ(m_window.sent.back(), "go 0 0");
    EXPECT_EQ(m_window.notices.back(), "等待 乙方 接收文件“plan.txt(3.9 KB)”。\r\n");
    // Two offers have been tried by now, and only the one that went out touched the peer.
    EXPECT_EQ(m_window.touches, 1);
    const std::size_t sent = m_window.sent.size();
    m_exchange.OfferOverOlderExchange();
    EXPECT_EQ(m_window.sent.size(), sent) << "one file at a time";
}

TEST_F(ChatExchangeTest, TheAnswerToTheOfferIsTakenOnlyWhenItFitsTheFile)
{
    // A refusal ends the offer, but an answer that does not fit is ignored and the offer keeps
    // waiting. Offset 4000 equals the file size and is already too far. The last row starts an
    // item with mode 2, sending 1 and offset 1000.
    const struct {
        const char* name;
        FileRequestRecord answer;
        bool busy;
        std::vector<std::string> items;
    } cases[] = {
        {"refused", Answer("no", FEX_MODE_RELAYED, 0), false, {}},
        {"offset past the file", Answer("yes", FEX_MODE_RELAYED, 4000), true, {}},
        {"unknown mode", Answer("yes", FEX_MODE_OFFLINE, 0), true, {}},
        {"relayed from the middle", Answer("yes", FEX_MODE_RELAYED, 1000), true, {"2 1 1000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own exchange, because one that is still busy would not send the next
        // offer.
        WindowSide window;
        CChatExchange exchange(window);
        exchange.OfferOverOlderExchange();
        exchange.OnOlderFileRequest(&c.answer);
        EXPECT_EQ(exchange.IsBusy(), c.busy);
        EXPECT_EQ(window.items, c.items);
    }
    const FileRequestRecord unasked = Answer("yes", FEX_MODE_RELAYED, 0);
    m_exchange.OnOlderFileRequest(&unasked);
    EXPECT_TRUE(m_window.items.empty()) << "an answer to no offer starts nothing";
}

TEST_F(ChatExchangeTest, AFailedDirectSendAsksForTheRelayAndFailsWhenNoAnswerComes)
{
    m_exchange.OfferOverOlderExchange();
    const FileRequestRecord yes = Answer("yes", FEX_MODE_DIRECT, 0);
    m_exchange.OnOlderFileRequest(&yes);
    ASSERT_EQ(m_window.items, std::vector<std::string>{"0 1 0"});
    // After the failed direct send the exchange stays busy and makes a new request, with mode 2
    // and the change flag set. The retry timer limits the wait for its answer.
    m_exchange.OnExchangeEvent(FEX_STATE_SEND_FAILED);
    EXPECT_EQ(m_window.sent.back(), "go 2 1") << "a channel change to the relay";
    EXPECT_TRUE(m_exchange.IsBusy());
    ASSERT_EQ(m_window.timers.count(CChatDlgIds::TIMER_EXCHANGE_RETRY), 1u);
    // Firing the timer stands for a peer that never answers. The exchange must then give up, tell
    // the user and remove the timer.
    m_exchange.OnExchangeTimer(CChatDlgIds::TIMER_EXCHANGE_RETRY);
    EXPECT_FALSE(m_exchange.IsBusy());
    EXPECT_EQ(m_window.notices.back(), "文件发送失败!\r\n");
    EXPECT_EQ(m_window.timers.count(CChatDlgIds::TIMER_EXCHANGE_RETRY), 0u);
}

TEST_F(ChatExchangeTest, AnOfferInTheOlderFormIsRefusedAndTheUserTold)
{
    // Offers and answers share one record type, and the word "go" marks this one as an offer from
    // the peer.
    FileRequestRecord offer = Answer("go", FEX_MODE_DIRECT, 0);
    std::snprintf(offer.filename, sizeof offer.filename, "%s", "notes");
    std::snprintf(offer.fileext, sizeof offer.fileext, "%s", ".doc");
    std::snprintf(offer.version, sizeof offer.version, "%s", "A1.80.050101");
    offer.filesize = 100;
    m_exchange.OnOlderFileRequest(&offer);
    EXPECT_EQ(m_window.sent, std::vector<std::string>{"no 0 0"});
    // The peer's version is taken from the offer into its record even though the file is refused.
    EXPECT_STREQ(m_window.peer.clientVersion, "A1.80.050101");
    ASSERT_EQ(m_window.notices.size(), 2u);
    EXPECT_EQ(m_window.notices[0], "对方请求您接收文件“notes.doc(100 字节)”。\r\n");
    EXPECT_FALSE(m_exchange.IsBusy());
}
