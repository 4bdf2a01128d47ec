// The chat windows and the texts the server hands them, without the main window: what opens a window, what
// waits for one, and what the controller leaves to the main window's hooks.

#include "ChatDlg.h"
#include "ChatHost.h"
#include "ChatRichEd.h"
#include "ChatWindowController.h"
#include "contacts/ContactHostFixture.h"
#include "MainRequests.h"
#include "MainWindowTestSupport.h"
#include "NarrowFakes.h"
#include "NoticeController.h"
#include "ScriptedPrompter.h"
#include "ServerEvents.h"
#include "SettingsTestSupport.h"
#include "StoredRecords.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace narrowfakes;

namespace {

// SetUp logs in under this number and opens the store with it, and Records reads the same store
// back, so the three have to agree.
constexpr std::uint32_t kOwnUid = contacttest::kHostLoginUid;
// The expected log lines spell these numbers out, as in "recent 10002", so changing a constant
// means changing those strings too.
constexpr std::uint32_t kFriend = 10002;
constexpr std::uint32_t kBlocked = 10004;
// SetUp puts this number in none of the contact lists, which is what sends its first text through
// the addStranger hook.
constexpr std::uint32_t kUnknown = 10009;
constexpr std::uint32_t kSystemSender = 100;
constexpr std::uint32_t kFriendsGroup = 250;

// A user's texts wait here until the user's window takes them, oldest first.
class TextQueue final : public FakeWaitingItems {
public:
    // Looks for the oldest user text of this uid and passes over other kinds and other users. The
    // returned pointer belongs to taken, so it stays good until the next successful Take replaces
    // that item. With nothing to take it returns null and leaves taken as it was.
    const WaitingItem* Take(std::uint32_t uid, int) override
    {
        const auto found = std::find_if(items.begin(), items.end(), [uid](const auto& item) {
            return item->kind == WAITING_KIND_USER_TEXT && item->uid == uid;
        });
        if (found == items.end())
            return nullptr;
        // The item is moved out before the erase, because erasing its slot would otherwise destroy
        // the record the caller is about to read.
        taken = std::move(*found);
        items.erase(found);
        return taken.get();
    }
    void EndBlinkingWhenNothingWaits() override { ++blinkEnds; }

    std::unique_ptr<WaitingItem> taken;
    int blinkEnds = 0;
};

// A closing chat window leaves the list as the main window's host takes it out.
class ListingChatHost final : public IChatHost {
public:
    // Keeps a reference to the fixture's list rather than a copy, so the list has to outlive this
    // host.
    explicit ListingChatHost(KeyedPtrList<QWidget>& windows) : m_windows(windows) {}
    void RemoveChatWindow(std::uint32_t key) override { KeyedListRemove(&m_windows, key); }
    void FindOrRequestContact(std::uint32_t) override {}
    bool IsContact(std::uint32_t) const override { return true; }
    // Nobody is blacklisted here, so a refusal of kBlocked in these tests has to come from the
    // black list that SetUp fills in contacts.
    bool IsBlacklisted(std::uint32_t) const override { return false; }
    std::uint32_t OwnPresenceClass() const override { return 0; }
    void OpenUserWindow(UserRecord*) override {}

private:
    KeyedPtrList<QWidget>& m_windows;
};

class NotedRequests final : public CMainRequests {
public:
    // Nothing is sent. The request is kept as "uid kind", for example "10009 2", and the caller
    // gets 1 back.
    int SendInfoRequest(std::uint32_t uid, int kind) override
    {
        infos.push_back(std::to_string(uid) + " " + std::to_string(kind));
        return 1;
    }
    std::vector<std::string> infos;
};

// Builds the controller on a standalone contact host and fakes, with one friend, one blacklisted
// user and one group. Tests call the controller directly and then read what it left behind: the
// window list, the waiting queue, the popups, the store and the log of hook calls.
class ChatWindowControllerTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        g_dwLoginUid = kOwnUid;
        // A failed ASSERT ends SetUp here and GoogleTest then skips the test body, so no test runs
        // without an open store.
        ASSERT_TRUE(InitUserStore(kOwnUid));
        // The earlier requests object is kept so that TearDown can put it back; the fake is a
        // member of this fixture and dies with it.
        m_previousRequests = SetMainRequests(&requests);
        contacts = std::make_unique<contacttest::StandaloneHost>();
        contacts->m_listContacts.push_back(contacttest::HostUser(kFriend, "alice", "online"));
        contacts->m_listBlack.push_back(contacttest::HostUser(kBlocked, "mallory"));
        auto group = contacttest::HostUser(kFriendsGroup, "friends");
        contacts->m_listGroups.push_back(std::move(group));
        contacts->FillContactTree();
        // The notice controller comes first because the chat controller is handed a reference to
        // it.
        notices = std::make_unique<CNoticeController>(
            *contacts, messageWindows, waiting, popup, [] { return false; }, FriendNoticeHooks{});
        chats = std::make_unique<CChatWindowController>(*contacts, windows, chatHost, waiting, popup, peers, *notices,
                                                        mainWindow, MakeHooks());
    }

    void TearDown() override
    {
        // The windows are copied out first, since deleting one can take its entry out of the list
        // through ListingChatHost and upset a loop over that list. QPointer turns null if a window
        // is already gone, and deleting null does nothing.
        std::vector<QPointer<QWidget>> open;
        for (const auto& entry : windows)
            open.emplace_back(entry.window);
        for (const auto& window : open)
            delete window.data();
        // No event loop runs here, so pending deferred deletions are delivered by hand while the
        // controllers and contacts still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Taken down in the reverse order of SetUp: chats refers to notices, and both refer to
        // contacts.
        chats.reset();
        notices.reset();
        contacts.reset();
        SetMainRequests(m_previousRequests);
        SettingsTest::TearDown();
    }

    // Each hook notes what it was asked in the log.
    CChatWindowController::Hooks MakeHooks()
    {
        CChatWindowController::Hooks hooks;
        // Unlike the hooks that merely note a call, this one really adds a record to the strangers
        // and returns it, so the controller has a user to carry on with.
        hooks.addStranger = [this](std::uint32_t uid) {
            Note("stranger", uid);
            return contacts->AddTreeUser(&contacts->m_listStrangers, contacttest::HostUser(uid, "?"), 2);
        };
        hooks.recentAdd = [this](std::uint32_t uid) { Note("recent", uid); };
        hooks.recentStartFlash = [this](std::uint32_t uid) { Note("flash", uid); };
        hooks.recentStopFlash = [this](const UserRecord* user) { Note("stop flash", user->uid); };
        // The user may be null here and is then noted as "link 0".
        hooks.refreshUserLink = [this](UserRecord* user) { Note("link", user ? user->uid : 0); };
        hooks.publishMediaRoutes = [this] { log.emplace_back("media routes"); };
        hooks.showPeerPortrait = [this](CChatDlg&, std::uint32_t uid) { Note("portrait", uid); };
        hooks.queueMessageBox = [this](const QString& text, const QString&, UINT) {
            log.push_back("box " + text.toStdString());
        };
        hooks.addIncomingCall = [this](const char*, std::uint32_t number) { Note("call page", number); };
        hooks.openBroadcastPage = [this](const QString& address) { log.push_back("page " + address.toStdString()); };
        // Answers true for room 7 alone, so any other room number plays a room without a window.
        hooks.roomControl = [this](const MeetingRecordHead& record) {
            Note("room", record.mtid);
            return record.mtid == kOpenRoom;
        };
        return hooks;
    }

    void Note(const char* what, std::uint32_t value) { log.push_back(std::string(what) + " " + std::to_string(value)); }

    // Compares whole lines, so "stranger 10009" has to match in full, number included.
    std::size_t Noted(const std::string& line) const
    {
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
    }

    // Builds a text as the server would hand it over: the separate fields and the raw line repeat
    // the same sender and content. The raw line is what the store is expected to hold. The content
    // goes between single quotes unescaped, so test texts should contain none.
    static ChatMessageRecord Text(std::uint32_t src, const char* content)
    {
        ChatMessageRecord record;
        record.src = src;
        SetRecordText(record.type, "html");
        SetRecordText(record.tid, "msg_00010000_00001");
        SetRecordText(record.timenow, "20240506070809");
        SetRecordText(record.content, content);
        SetRecordText(record.message,
                      "MSG -tid 'msg_00010000_00001' -src '" + std::to_string(src) + "' -content '" + content + "'\n");
        return record;
    }

    // The folder is the other party's uid; the store is that of the logged in user.
    static std::vector<std::string> Records(std::uint32_t folder)
    {
        return vortest::StoredRecordTexts(kOwnUid, folder);
    }

    // A missing window gives an empty string, so a test fails on the missing text instead of
    // crashing on a null pointer.
    static QString HistoryOf(const CChatDlg* chat) { return chat ? chat->HistoryEdit()->toPlainText() : QString(); }

    UserRecord* Friend() const { return FindUserInList(&contacts->m_listContacts, kFriend); }

    // Notices wait in the same queue, so the kind is checked and the plain queue size isn't used.
    std::size_t UserTextsWaiting() const
    {
        return static_cast<std::size_t>(std::count_if(waiting.items.begin(), waiting.items.end(), [](const auto& item) {
            return item->kind == WAITING_KIND_USER_TEXT;
        }));
    }

    static constexpr std::uint32_t kOpenRoom = 7;

    NotedRequests requests;
    CMainRequests* m_previousRequests = nullptr;
    std::unique_ptr<contacttest::StandaloneHost> contacts;
    // Declared before chatHost, whose initializer binds to it; members are built in the order of
    // declaration. The same holds for peerLog and peers.
    KeyedPtrList<QWidget> windows;
    ListingChatHost chatHost{windows};
    FakeMessageWindows messageWindows;
    TextQueue waiting;
    RecordingPopup popup;
    shelltest::Log peerLog;
    shelltest::FakePeers peers{peerLog};
    QWidget mainWindow;
    // The fixture hands this to nobody, yet the group send test finds the controller's question in
    // it.
    CScriptedPrompter prompter;
    std::unique_ptr<CNoticeController> notices;
    std::unique_ptr<CChatWindowController> chats;
    std::vector<std::string> log;
};

} // namespace

TEST_F(ChatWindowControllerTest, ATextWaitsForTheWindowThatOpensLaterAndAWindowIsOpenedOnce)
{
    // With the option off the text has to be stored and queued instead of opening a window, which
    // is the state the second half of the test starts from.
    g_Settings.bAutoPopupMessage = 0;
    const ChatMessageRecord record = Text(kFriend, "hello");
    EXPECT_EQ(chats->OnTextMessage(record), 1);
    EXPECT_EQ(Records(kFriend), std::vector<std::string>{record.message});
    EXPECT_EQ(chats->FindChatWindow(kFriend), nullptr) << "the option keeps the window closed";
    ASSERT_EQ(UserTextsWaiting(), 1u);
    EXPECT_EQ(waiting.items.front()->uid, kFriend);
    // The whole log is compared, so both the order and the absence of further hook calls are
    // checked.
    EXPECT_EQ(log, (std::vector<std::string>{"recent 10002", "link 10002", "flash 10002"}));

    log.clear();
    // Opening the window is what fetches the waiting text: it leaves the queue, shows up in the
    // history and the recent entry stops flashing.
    CChatDlg* chat = chats->OpenChatWindow(Friend(), nullptr);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("与 alice 交谈中"));
    EXPECT_TRUE(HistoryOf(chat).contains(QStringLiteral("hello"))) << HistoryOf(chat).toStdString();
    EXPECT_EQ(UserTextsWaiting(), 0u) << "the window took the text";
    EXPECT_EQ(waiting.blinkEnds, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"stop flash 10002", "media routes", "portrait 10002"}));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.front().key, kFriend);
    EXPECT_EQ(windows.front().kind, kKeyedKindChat);
    EXPECT_EQ(chats->ChatWindows(), std::vector<CChatDlg*>{chat});

    EXPECT_EQ(chats->OpenChatWindow(Friend(), nullptr), chat) << "asking again gives the same window";
    // A call uses the friend's chat window too, so it returns the same pointer. The single "media
    // routes" line below shows that the opening steps did not run again.
    EXPECT_EQ(chats->OpenCallWindow(Friend()), chat);
    EXPECT_EQ(windows.size(), 1u);
    EXPECT_EQ(Noted("media routes"), 1u);

    // An open window shows the next text at once; nothing waits and it is not opened again.
    log.clear();
    EXPECT_EQ(chats->OnTextMessage(Text(kFriend, "again")), 1);
    EXPECT_TRUE(HistoryOf(chat).contains(QStringLiteral("again")));
    EXPECT_EQ(UserTextsWaiting(), 0u);
    // No "flash" this time, in contrast to the first text, because the window was there to show
    // it.
    EXPECT_EQ(log, (std::vector<std::string>{"recent 10002", "link 10002"}));

    // The closed window is deleted later through the event queue, so the test delivers that event
    // before it looks at the list.
    chat->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows.empty()) << "the closed window left the list";
    EXPECT_EQ(chats->FindChatWindow(kFriend), nullptr);
}

TEST_F(ChatWindowControllerTest, TheSenderDecidesWhereATextGoes)
{
    // With the option on, a stored text opens its window at once and the window empties the queue,
    // which is why the friend and the unknown sender leave nothing waiting.
    g_Settings.bAutoPopupMessage = 1;
    // One row per kind of sender. The blacklisted one is refused with 0 and leaves no trace. The
    // system sender is answered with 1 but gets neither a record nor a window. The unknown one is
    // treated like a friend after an information request "10009 2".
    const struct {
        std::uint32_t src;
        int answer;
        bool stored;
        bool window;
        std::size_t notices;
        std::vector<std::string> infos;
    } cases[] = {
        {kFriend, 1, true, true, 0, {}},
        {kBlocked, 0, false, false, 0, {}},
        {kSystemSender, 1, false, false, 1, {}},
        {kUnknown, 1, true, true, 0, {"10009 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        // The queue isn't emptied between rows, so each row measures its growth. If it shrank, the
        // unsigned difference would wrap to a huge number and still fail the comparison.
        const std::size_t queuedBefore = waiting.items.size();
        requests.infos.clear();
        EXPECT_EQ(chats->OnTextMessage(Text(c.src, "hi")), c.answer);
        EXPECT_EQ(Records(c.src).size(), c.stored ? 1u : 0u);
        const CChatDlg* chat = chats->FindChatWindow(c.src);
        EXPECT_EQ(chat != nullptr, c.window);
        if (chat)
            EXPECT_TRUE(HistoryOf(chat).contains(QStringLiteral("hi")));
        EXPECT_EQ(waiting.items.size() - queuedBefore, c.notices) << "only a system text waits, as a notice";
        EXPECT_EQ(requests.infos, c.infos);
    }
    EXPECT_EQ(Noted("stranger 10009"), 1u) << "the unknown sender became a stranger";
    EXPECT_EQ(Noted("stranger 10002"), 0u);
    EXPECT_EQ(popup.shown.size(), 1u) << "the system text's notice";
}

TEST_F(ChatWindowControllerTest, AGroupSendWindowNeedsTheRightAndIsOpenedOnce)
{
    // Without the right the call returns null and asks the prompter one question; no window enters
    // the list.
    contacts->m_ownUser.isGSM = 0;
    EXPECT_EQ(chats->OpenBroadcastWindow(kFriendsGroup), nullptr);
    ASSERT_EQ(prompter.Questions().size(), 1u) << "the user is told why";
    EXPECT_EQ(prompter.Questions().front().caption, QStringLiteral("群发消息权限"));
    EXPECT_TRUE(windows.empty());

    contacts->m_ownUser.isGSM = 1;
    CChatDlg* chat = chats->OpenBroadcastWindow(kFriendsGroup);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("向 friends 组发送消息"));
    // The window is listed under the group's number, so a second request finds it, and the
    // question count stays at one.
    EXPECT_EQ(chats->OpenBroadcastWindow(kFriendsGroup), chat);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.front().key, kFriendsGroup);
    EXPECT_EQ(prompter.Questions().size(), 1u);
}

TEST_F(ChatWindowControllerTest, AnswersAndControlsReachTheirOwners)
{
    EXPECT_EQ(chats->RouteMessageAck(""), 0);
    // The number in the middle of the tid names the other party: 00010002 becomes "recent 10002".
    // Neither a window nor an earlier text is needed for that.
    EXPECT_EQ(chats->RouteMessageAck("msg_00010002_00001"), 1);
    EXPECT_EQ(chats->RouteMessageAck("grp_00010002_00001"), 1);
    EXPECT_EQ(log, std::vector<std::string>{"recent 10002"}) << "only a sent text's answer touches the recent";

    log.clear();
    MeetingControlRecord control;
    control.head.mtid = kOpenRoom;
    // A room number other than zero goes to the roomControl hook, and the answer is 1 whether or
    // not the hook found a window.
    EXPECT_EQ(chats->OnPeerAvControl(control), 1);
    control.head.mtid = kOpenRoom + 1;
    EXPECT_EQ(chats->OnPeerAvControl(control), 1) << "a room without a window drops it";
    // Room 0 means a control from a single peer, so the sender decides. The log below has no "room
    // 0", so the hook was not asked.
    control.head.mtid = 0;
    control.src = kBlocked;
    EXPECT_EQ(chats->OnPeerAvControl(control), 0) << "no chat window for a blacklisted peer";
    EXPECT_EQ(log, (std::vector<std::string>{"room 7", "room 8"}));
    EXPECT_TRUE(windows.empty());
}

TEST_F(ChatWindowControllerTest, NoticesOfTheServerGoToTheirPlaces)
{
    CallMemoRecord memo;
    memo.src = kFriend;
    SetRecordText(memo.type, "html");
    SetRecordText(memo.subject, "meeting");
    SetRecordText(memo.message, "CAL -src '10002' -type 'html'\n");
    EXPECT_EQ(chats->OnCallMemo(memo), 1);
    ASSERT_EQ(log.size(), 1u);
    // A search from position 0 that returns 0 means the line starts with this text. The number
    // after it is left open.
    EXPECT_EQ(log.front().rfind("call page ", 0), 0u) << log.front();
    ASSERT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(popup.shown.front().kind, POPUP_KIND_CALL);
    // The raw message still names 10002, so the refusal shows that the src field decides.
    memo.src = kBlocked;
    EXPECT_EQ(chats->OnCallMemo(memo), 0);
    EXPECT_EQ(popup.shown.size(), 1u);

    log.clear();
    NoticeTextRecord page;
    // A broadcast with a url opens a page and doesn't wait; the queue holds a single item after
    // the next broadcast, which has content instead.
    SetRecordText(page.message, "BRD -url 'http://127.0.0.1/news'\n");
    EXPECT_EQ(chats->OnBroadcast(page), 1);
    EXPECT_EQ(log, std::vector<std::string>{"page http://127.0.0.1/news"});
    NoticeTextRecord text;
    SetRecordText(text.content, "maintenance");
    SetRecordText(text.message, "BRD -content 'maintenance'\n");
    EXPECT_EQ(chats->OnBroadcast(text), 1);
    ASSERT_EQ(waiting.items.size(), 1u);
    EXPECT_EQ(waiting.items.back()->kind, WAITING_KIND_BROADCAST);

    // The same record sent as an advertisement waits as a kind of its own, and its popup shows a
    // fixed word instead of "maintenance".
    EXPECT_EQ(chats->OnAdsNotice(text), 1);
    ASSERT_EQ(waiting.items.size(), 2u);
    EXPECT_EQ(waiting.items.back()->kind, WAITING_KIND_ADS);
    EXPECT_NE(waiting.items.back()->uid, waiting.items.front()->uid) << "each notice waits under a key of its own";
    EXPECT_EQ(popup.shown.back().title, QStringLiteral("系统消息"));
    EXPECT_EQ(popup.shown.back().text, QStringLiteral("广告"));
}
