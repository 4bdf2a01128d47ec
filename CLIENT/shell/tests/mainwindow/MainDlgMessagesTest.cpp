/*
 * Hands server records to the main window and checks where they end up: in an open chat window,
 * the waiting queue, the tray, the popup, the contact tree or the message store. Records go in by
 * address through OnWindowMessage(), or straight to the chat controller where its return value
 * matters. Texts without an open window wait, and OpenNextWaitingItem() or OpenChatWindow() takes
 * them out again. The fixture replaces the main window's request object for the length of a test,
 * and blinking is stepped with timers.Advance(), so phases can be counted exactly.
 */
#include "ChatDlg.h"
#include "ChatWindowController.h"
#include "ChatRichEd.h"
#include "MainTimers.h"
#include "ContactsArea.h"
#include "MainWindowTestSupport.h"
#include "PresenceStatus.h"
#include "RecentContactsPanel.h"
#include "StoredRecords.h"
#include "WaitingQueue.h"

#include <QTest>

using namespace shelltest;

namespace {

constexpr std::uint32_t kOwnUid = 10001;
constexpr std::uint32_t kFriendUid = 10002;
constexpr std::uint32_t kOtherUid = 10003;
constexpr std::uint32_t kFriendsGroup = 250;

// The main window's requests, written down instead of sent.
class RecordedRequests : public CMainRequests {
public:
    int SendInfoRequest(std::uint32_t uid, int kind) override
    {
        // An entry is the uid, a space and the kind, so asking for user 20002 with kind 2 is kept
        // as "20002 2".
        infos.push_back(std::to_string(uid) + " " + std::to_string(kind));
        return 1;
    }
    std::vector<std::string> infos;
};

// What a chat window sent, kept here instead of going to the server.
class KeptTransport : public IChatTransport {
public:
    int SendToServer(const char* bytes, int count) override
    {
        // The bytes are copied by their count, not up to a terminator, so an entry can be compared
        // with the stored record byte for byte.
        sent.emplace_back(bytes, static_cast<std::size_t>(count));
        return 1;
    }
    int SendTypingState(std::uint32_t, const char*) override { return 1; }
    int SendSignatureRequest(std::uint32_t, int) override { return 1; }
    int SendAddContact(std::uint32_t, int) override { return 1; }
    std::vector<std::string> sent;
};

// Gives the tests a signed-in window with one group, "friends", that holds alice, and with bob as
// a contact in no group.
class MainDlgMessagesTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The recording object goes in before the window is made, so a request sent while the
        // window is being built is caught too.
        m_previousRequests = SetMainRequests(&requests);
        MakeWindow();
        g_dwLoginUid = kOwnUid;
        dlg().SetLoginUid(kOwnUid);
        // The store is set up for the same uid that the window and the global hold, and Records()
        // reads under that uid. With different uids the stored texts would not be found.
        InitUserStore(kOwnUid);
        SetRecordText(dlg().m_ownUser.status, "online");
        auto group = std::make_unique<UserRecord>();
        group->uid = kFriendsGroup;
        SetRecordText(group->nick, "friends");
        dlg().m_listGroups.push_back(std::move(group));
        // The gender gives alice the picture kFemaleIconOffset in the tree, while bob keeps
        // picture 0. The blinking test tells the two apart by this.
        AddContact(kFriendUid, "alice", "friends")->gender = 1;
        AddContact(kOtherUid, "bob");
        // The tree is built from the lists, so it comes after the group and the contacts have been
        // added.
        dlg().InitContactTreeRoots();
        dlg().FillContactTree();
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        // Objects given to deleteLater() go away only when their deferred deletes are processed.
        // This is done while the fixture's transport and request object still exist, because chat
        // windows were given the transport's address, and the previous request object comes back
        // after that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetMainRequests(m_previousRequests);
    }

    UserRecord* AddContact(std::uint32_t uid, const char* nick, const char* group = "")
    {
        return AddOnlineContact(dlg(), uid, nick, group);
    }

    // Fills both forms of a text: the split fields that the chat window shows, and the raw line in
    // message that the store keeps. The time 20240506070809 appears in a history as 2024-05-06
    // 07:08:09. Tid and time are the same for every text made here, so tests tell texts apart by
    // sender, content and order.
    static ChatMessageRecord Text(std::uint32_t src, const char* content, const char* type = "html")
    {
        ChatMessageRecord record;
        record.src = src;
        SetRecordText(record.type, type);
        SetRecordText(record.tid, "msg_00010001_00001");
        SetRecordText(record.timenow, "20240506070809");
        SetRecordText(record.content, content);
        const std::string message = "MSG -tid 'msg_00010001_00001' -src '" + std::to_string(src) + "' -content '"
                                    + content + "'\n";
        SetRecordText(record.message, message);
        return record;
    }

    // The handler is called directly, not through a posted message, so a temporary record passed
    // in here lives until the handler has returned.
    void Receive(const ChatMessageRecord& record)
    {
        dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_TEXT_MESSAGE, reinterpret_cast<LPARAM>(&record));
    }

    static std::vector<std::string> Records(std::uint32_t folder) { return vortest::StoredRecordTexts(kOwnUid, folder); }

    static QString HistoryOf(CChatDlg* chat) { return chat ? chat->HistoryEdit()->toPlainText() : QString(); }

    // The uid must be in a list, since the record found is used without a check, and the item is
    // null until the tree holds that user.
    HTREEITEM ItemOf(std::uint32_t uid) { return static_cast<HTREEITEM>(dlg().FindContactOrStranger(uid)->treeItem); }

    // The picture a waiting sender's item shows in the current blink phase.
    static int BlinkImage() { return g_bBlinkPhase ? 0 : -1; }

    // Counts over the whole test and is not reset, so expectations on it are running totals: 1
    // after the first two blink periods, 2 after two more.
    std::size_t BlankPhases() const
    {
        return static_cast<std::size_t>(std::count(tray.icons.begin(), tray.icons.end(), TrayIconKind::Blank));
    }

    RecordedRequests requests;
    KeptTransport transport;
    CMainRequests* m_previousRequests = nullptr;
};

} // namespace

TEST_F(MainDlgMessagesTest, ATextForAnOpenChatWindowIsShownThereAndStored)
{
    CChatDlg* chat = dlg().OpenChatWindow(FindUserInList(&dlg().m_listContacts, kFriendUid), nullptr);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("与 alice 交谈中"));
    const ChatMessageRecord record = Text(kFriendUid, "<b>hello</b>");
    Receive(record);

    // The history gets a line with nick and time and then the text without its markup, so the bold
    // hello reads as plain hello.
    EXPECT_EQ(HistoryOf(chat), QStringLiteral("alice 2024-05-06 07:08:09\nhello\n"));
    EXPECT_EQ(Records(kFriendUid), std::vector<std::string>{record.message});
    EXPECT_TRUE(dlg().Waiting().Items().empty());
    EXPECT_EQ(dlg().OpenChatWindow(FindUserInList(&dlg().m_listContacts, kFriendUid), nullptr), chat)
        << "asking again gives the same window";
    EXPECT_EQ(std::count_if(dlg().m_msgWindows.begin(), dlg().m_msgWindows.end(),
                            [](const auto& entry) { return entry.key == kFriendUid; }),
              1);
}

TEST_F(MainDlgMessagesTest, TextsWaitWhileTheTrayBlinksAndComeInOrderWhenTheWindowOpens)
{
    for (const char* text : {"one", "two", "three"})
        Receive(Text(kFriendUid, text));
    Receive(Text(kOtherUid, "other"));
    EXPECT_EQ(dlg().FindChatWindow(kFriendUid), nullptr);
    EXPECT_EQ(dlg().Waiting().Items().size(), 4u);
    EXPECT_EQ(Records(kFriendUid).size(), 3u) << "stored on arrival";

    // One period changes the picture once, so two periods make a full blink with exactly one blank
    // phase.
    timers.Advance(TIMER_WAITING_BLINK_PERIOD * 2);
    EXPECT_EQ(BlankPhases(), 1u) << "the tray blinks while texts wait";

    // Opening takes the first waiting sender together with the rest of that sender's texts. The
    // queue goes from four items to one in a single call, and the history keeps the order of
    // arrival.
    dlg().OpenNextWaitingItem();
    CChatDlg* chat = dlg().FindChatWindow(kFriendUid);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(HistoryOf(chat), QStringLiteral("alice 2024-05-06 07:08:09\none\n"
                                              "alice 2024-05-06 07:08:09\ntwo\n"
                                              "alice 2024-05-06 07:08:09\nthree\n"));
    ASSERT_EQ(dlg().Waiting().Items().size(), 1u) << "the other sender's text still waits";
    EXPECT_EQ(dlg().Waiting().Items().front()->uid, kOtherUid);
    timers.Advance(TIMER_WAITING_BLINK_PERIOD * 2);
    EXPECT_EQ(BlankPhases(), 2u) << "and keeps the tray blinking";

    dlg().OpenNextWaitingItem();
    EXPECT_TRUE(dlg().Waiting().Items().empty());
    EXPECT_EQ(tray.icons.back(), TrayIconKind::Online) << "the tray stops blinking once everything is delivered";
    // The number of icon changes is compared, not the last icon: a timer still running would go on
    // adding entries even if it set the same picture again.
    const std::size_t icons = tray.icons.size();
    timers.Advance(TIMER_WAITING_BLINK_PERIOD * 3);
    EXPECT_EQ(tray.icons.size(), icons);
}

TEST_F(MainDlgMessagesTest, WithPopupOnTheChatWindowOpensAtOnce)
{
    g_Settings.bAutoPopupMessage = 1;
    Receive(Text(kFriendUid, "<i>now</i>"));
    CChatDlg* chat = dlg().FindChatWindow(kFriendUid);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(HistoryOf(chat), QStringLiteral("alice 2024-05-06 07:08:09\nnow\n"));
    EXPECT_TRUE(dlg().Waiting().Items().empty());
}

TEST_F(MainDlgMessagesTest, ASenderInNoListBecomesAnUnknownUserAndIsAskedFor)
{
    Receive(Text(20002, "who am i"));
    UserRecord* stranger = FindUserInList(&dlg().m_listStrangers, 20002);
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(requests.infos, std::vector<std::string>{"20002 2"});
    ASSERT_EQ(dlg().Waiting().Items().size(), 1u);
    // A waiting text is the fourteen digits of the time followed directly by the content, with
    // nothing in between.
    EXPECT_STREQ(dlg().Waiting().Items().front()->text, "20240506070809who am i");
    ASSERT_NE(stranger->treeItem, nullptr);
    EXPECT_EQ(dlg().Tree()->GetParentItem(ItemOf(20002)), dlg().m_hStrangerRoot);
    // Only the uid is known of this user so far, so it stands in for the nick in the tree and
    // later in the history.
    EXPECT_EQ(dlg().Tree()->GetItemText(ItemOf(20002)), QStringLiteral("20002"));
    timers.Advance(TIMER_WAITING_BLINK_PERIOD);
    EXPECT_EQ(ItemOf(20002)->image, BlinkImage()) << "a stranger's item blinks as a contact's does";

    dlg().OpenNextWaitingItem();
    CChatDlg* chat = dlg().FindChatWindow(20002);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(HistoryOf(chat), QStringLiteral("20002 2024-05-06 07:08:09\nwho am i\n"));
}

TEST_F(MainDlgMessagesTest, ABlacklistedSenderLeavesNoTrace)
{
    auto black = std::make_unique<UserRecord>();
    black->uid = 30003;
    dlg().m_listBlack.push_back(std::move(black));
    // With popup on, a text that got past the blacklist would open a window at once, so the
    // missing window below shows that it was stopped.
    g_Settings.bAutoPopupMessage = 1;
    const ChatMessageRecord record = Text(30003, "spam");
    // The controller is called directly to see its result: 0 for a text that is dropped here,
    // while the next test gets 1 for one that is stored but not shown.
    EXPECT_EQ(dlg().Chats().OnTextMessage(record), 0);
    EXPECT_TRUE(Records(30003).empty());
    EXPECT_EQ(dlg().FindChatWindow(30003), nullptr);
    EXPECT_TRUE(dlg().Waiting().Items().empty());
    EXPECT_TRUE(requests.infos.empty());
    EXPECT_EQ(FindUserInList(&dlg().m_listStrangers, 30003), nullptr);
}

TEST_F(MainDlgMessagesTest, ATextOfAnotherTypeIsStoredButReachesNoWindowOrQueue)
{
    g_Settings.bAutoPopupMessage = 1;
    const ChatMessageRecord record = Text(kFriendUid, "{\\rtf1}", "rtf");
    EXPECT_EQ(dlg().Chats().OnTextMessage(record), 1);
    EXPECT_EQ(Records(kFriendUid), std::vector<std::string>{record.message});
    EXPECT_EQ(dlg().FindChatWindow(kFriendUid), nullptr);
    EXPECT_TRUE(dlg().Waiting().Items().empty());
}

TEST_F(MainDlgMessagesTest, AnswersReachTheWindowNamedInTheirTid)
{
    CChatDlg* chat = dlg().OpenChatWindow(FindUserInList(&dlg().m_listContacts, kFriendUid), nullptr);
    ASSERT_NE(chat, nullptr);
    chat->SetTransport(&transport);
    for (const char* text : {"a", "b", "c"}) {
        chat->InputEdit()->insertPlainText(QString::fromLatin1(text));
        chat->OnSend();
    }
    ASSERT_EQ(transport.sent.size(), 3u);

    LoginAckRecord ack;
    // A tid carries the peer's uid in eight digits and then a running number: msg_00010002_00001
    // is the first text sent to 10002. The uid leads to the chat window and the number to the text
    // in it.
    SetRecordText(ack.tid, "msg_00010002_00001");
    dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_LOGIN_ACK, reinterpret_cast<LPARAM>(&ack));
    char peerAck[] = "msg_00010002_00002";
    // A peer's answer comes as the bare tid string, with no record around it, and confirms a text
    // just as the server's answer does.
    dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_PEER_ACK, reinterpret_cast<LPARAM>(peerAck));
    // A sent text enters the store when its answer arrives, in the form it was sent. The third
    // text has no answer yet and is therefore missing here.
    EXPECT_EQ(Records(kFriendUid), (std::vector<std::string>{transport.sent[0], transport.sent[1]}));

    LoginNakRecord nak;
    SetRecordText(nak.tid, "msg_00010002_00003");
    nak.error = 5;
    dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_LOGIN_NAK, reinterpret_cast<LPARAM>(&nak));
    // A refusal takes the text out of the window's queue and leaves a line in the history, but
    // stores nothing, so the store still holds two texts at the end.
    EXPECT_EQ(chat->QueuedCount(), 0);
    EXPECT_TRUE(HistoryOf(chat).contains(QStringLiteral("消息发送不成功!")));

    // An empty tid names no user and gives 0. A well-formed tid whose user has no open window
    // gives 1 and changes nothing.
    EXPECT_EQ(dlg().Chats().RouteMessageAck(""), 0);
    EXPECT_EQ(dlg().Chats().RouteMessageNak(""), 0);
    EXPECT_EQ(dlg().Chats().RouteMessageAck("msg_00010003_00001"), 1) << "no window: nothing to do";
    EXPECT_EQ(Records(kFriendUid).size(), 2u);
}

TEST_F(MainDlgMessagesTest, TakingMatchesUsersByUidAndNoticesByMode)
{
    const auto queue = [this](std::uint32_t kind, std::uint32_t uid) {
        auto item = std::make_unique<WaitingItem>();
        item->kind = kind;
        item->uid = uid;
        dlg().Waiting().Queue(std::move(item));
    };
    // Five items, front to back. The calls below take them out of this order, and the empty queue
    // at the end proves that each was matched once.
    queue(WAITING_KIND_USER_TEXT, kFriendUid);
    queue(WAITING_KIND_GROUP_MESSAGE, 2000000);
    queue(15, 2000000);
    queue(WAITING_KIND_BROADCAST, 3);
    queue(WAITING_KIND_USER_TEXT, 500);

    EXPECT_EQ(dlg().Waiting().Take(kOtherUid, 0), nullptr);
    // Uid 0 asks by mode alone. Mode 1 passes over the friend's text and the two items of 2000000
    // and gives the broadcast. The next call gives the text of uid 500, and a third finds nothing
    // although three items are left.
    const WaitingItem* taken = dlg().Waiting().Take(0, 1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->kind, WAITING_KIND_BROADCAST) << "a user's text is never a notice";
    taken = dlg().Waiting().Take(0, 1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->uid, 500u) << "a system sender's item is a notice";
    EXPECT_EQ(dlg().Waiting().Take(0, 1), nullptr);
    // The two items of 2000000 differ only in kind, and that decides the mode: kind 15 answers to
    // mode 2, the group message to mode 3.
    EXPECT_EQ(dlg().Waiting().Take(0, 2)->kind, 15u);
    EXPECT_EQ(dlg().Waiting().Take(0, 3)->kind, WAITING_KIND_GROUP_MESSAGE);
    EXPECT_EQ(dlg().Waiting().Take(kFriendUid, 2)->uid, kFriendUid) << "a user's text matches in any mode";
    EXPECT_TRUE(dlg().Waiting().Items().empty());
}

TEST_F(MainDlgMessagesTest, BroadcastsAdvertisementsAndCallsReachThePopup)
{
    NoticeTextRecord notice;
    // Twenty characters are shown in full. The 21 of the second broadcast are cut to the first 19
    // and three dots.
    SetRecordText(notice.content, "12345678901234567890");
    SetRecordText(notice.message, "BRD -content '12345678901234567890'\n");
    dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_BROADCAST, reinterpret_cast<LPARAM>(&notice));
    // Only content changes and message keeps the first text, so the cut text in the second popup
    // shows that the popup reads content.
    SetRecordText(notice.content, "123456789012345678901");
    dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_BROADCAST, reinterpret_cast<LPARAM>(&notice));
    dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_ADS, reinterpret_cast<LPARAM>(&notice));

    CallMemoRecord call;
    call.src = kFriendUid;
    SetRecordText(call.subject, "meeting");
    SetRecordText(call.message, "CAL -subject 'meeting'\n");
    dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_CALL_MEMO, reinterpret_cast<LPARAM>(&call));

    ASSERT_EQ(popup.shown.size(), 4u);
    EXPECT_EQ(popup.shown[0].text, QStringLiteral("12345678901234567890"));
    EXPECT_EQ(popup.shown[1].text, QStringLiteral("1234567890123456789..."));
    EXPECT_EQ(popup.shown[2].title, QStringLiteral("系统消息"));
    // An advertisement's popup shows a fixed word and not the content that came with it.
    EXPECT_EQ(popup.shown[2].text, QStringLiteral("广告"));
    EXPECT_EQ(popup.shown[3].title, QStringLiteral("呼叫提示"));
    EXPECT_EQ(popup.shown[3].text, QStringLiteral("来自alice:\n\n主题:meeting"));
    // Four popups but three waiting items: the call is written to the store under 60 and does not
    // wait in the queue.
    ASSERT_EQ(dlg().Waiting().Items().size(), 3u);
    EXPECT_EQ(dlg().Waiting().Items().front()->kind, WAITING_KIND_BROADCAST);
    // The message came in without a time, so the one found here was added when the broadcast was
    // queued.
    EXPECT_NE(std::string(dlg().Waiting().Items().front()->text).find("-timenow '"), std::string::npos);
    EXPECT_EQ(dlg().Waiting().Items().back()->kind, WAITING_KIND_ADS);
    EXPECT_EQ(Records(60), std::vector<std::string>{"CAL -subject 'meeting'\n"});
}

TEST_F(MainDlgMessagesTest, ATextSentFromAChatWindowPutsThePeerAtTheHeadOfTheRecentList)
{
    dlg().ContactsArea().CreateRecentContactsPanel();
    CRecentContactsPanel* recent = dlg().ContactsArea().RecentContactsPanel();
    ASSERT_NE(recent, nullptr);
    // AddUser() puts its user at the head, so the friend leads after these two calls and sending
    // to the other one has to change the order.
    recent->AddUser(kOtherUid);
    recent->AddUser(kFriendUid);
    CChatDlg* chat = dlg().OpenChatWindow(FindUserInList(&dlg().m_listContacts, kOtherUid), nullptr);
    ASSERT_NE(chat, nullptr);
    chat->SetTransport(&transport);
    QTest::keyClicks(chat->InputEdit(), QStringLiteral("samples"));
    chat->OnSend();
    ASSERT_EQ(transport.sent.size(), 1u);
    ASSERT_FALSE(recent->Entries().empty());
    EXPECT_EQ(recent->Entries().front().uid, kOtherUid);

    // Nothing went out: the list stays as it was.
    recent->AddUser(kFriendUid);
    // The friend was just put back at the head, so if an empty send touched the list the other
    // user would show up in front.
    chat->InputEdit()->ClearContent();
    chat->OnSend();
    EXPECT_EQ(recent->Entries().front().uid, kFriendUid) << "an empty input sends nothing";
}

TEST_F(MainDlgMessagesTest, SendChatTextStoresOnlyWhatWasWritten)
{
    // A null first argument leaves nothing to write to, so the result is 0 and the text must not
    // reach the store either.
    EXPECT_EQ(SendChatText(nullptr, kFriendUid, 1, "hi", 0), 0) << "no connection";
    EXPECT_TRUE(Records(kFriendUid).empty());
}

TEST_F(MainDlgMessagesTest, TreeItemsOfWaitingSendersBlinkUntilTheirWindowOpens)
{
    CContactTreeCtrl& tree = *dlg().Tree();
    const auto group = static_cast<HTREEITEM>(dlg().FindGroupRecord(kFriendsGroup)->treeItem);
    // The group is closed first, so that finding it open later can only be the work of the
    // arriving text.
    tree.Expand(group, false);
    ASSERT_EQ(ItemOf(kFriendUid)->image, kFemaleIconOffset);
    for (const char* text : {"one", "two"})
        Receive(Text(kFriendUid, text));
    Receive(Text(kOtherUid, "other"));
    EXPECT_TRUE(tree.IsItemExpanded(group)) << "a contact's text opens the contact's group";

    // Two ticks cover both phases, picture 0 and no picture (-1). Both senders follow the one
    // global phase, and the item's data stays the uid while the picture changes.
    for (int tick = 0; tick < 2; ++tick) {
        timers.Advance(TIMER_WAITING_BLINK_PERIOD);
        EXPECT_EQ(ItemOf(kFriendUid)->image, BlinkImage());
        EXPECT_EQ(ItemOf(kOtherUid)->image, BlinkImage());
        EXPECT_EQ(tree.GetItemData(ItemOf(kFriendUid)), kFriendUid);
    }

    dlg().OpenNextWaitingItem();
    ASSERT_NE(dlg().FindChatWindow(kFriendUid), nullptr);
    // Again one tick for each phase: the friend's picture has to be the same in both, while the
    // other sender's still follows the phase.
    for (int tick = 0; tick < 2; ++tick) {
        timers.Advance(TIMER_WAITING_BLINK_PERIOD);
        EXPECT_EQ(ItemOf(kFriendUid)->image, kFemaleIconOffset) << "the opened sender shows its presence again";
        EXPECT_EQ(ItemOf(kFriendUid)->selectedImage, kFemaleIconOffset);
        EXPECT_EQ(ItemOf(kOtherUid)->image, BlinkImage()) << "the other sender keeps blinking";
    }
    EXPECT_EQ(tree.GetItemText(ItemOf(kFriendUid)), QStringLiteral("alice(在线)"));

    // The window is opened directly this time and not from the queue, which has to end the
    // sender's blinking as well.
    dlg().OpenChatWindow(dlg().FindContact(kOtherUid), nullptr);
    timers.Advance(TIMER_WAITING_BLINK_PERIOD * 2);
    EXPECT_EQ(ItemOf(kOtherUid)->image, 0);
    EXPECT_EQ(ItemOf(kFriendUid)->image, kFemaleIconOffset);
}
