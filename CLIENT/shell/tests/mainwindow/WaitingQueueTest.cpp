/*
 * Drives CWaitingQueue with no window behind it. Each hook writes what it was asked for into a log
 * as a short text, and the tests compare that log with an exact string, so the order of the
 * requests is checked as well as their content. A test queues items, usually empties the log with
 * Take() so that the requests made by queuing do not count, then opens an item or ticks the blink
 * timer and takes the log again. The blink phase and the popup setting are globals, so the fixture
 * and a small guard put them back.
 */
#include "ChatNotify.h"
#include "ClientSettings.h"
#include "SessionState.h"
#include "UserRecord.h"
#include "WaitingQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kKnownUid = 30001;
constexpr std::uint32_t kOtherKnownUid = 30002;
constexpr std::uint32_t kUnknownUid = 30009;
constexpr std::uint32_t kGroupMajor = 800;
constexpr std::uint32_t kGroupMinor = 1;

// The main window as the queue sees it: every request written down in order.
class RecordingHost {
public:
    RecordingHost()
    {
        // The uid is stored in the record too, because the tree and chat hooks print it from there
        // and not from the map's key.
        for (std::uint32_t uid : {kKnownUid, kOtherKnownUid})
            users[uid].uid = uid;
        groups.emplace(kGroupMajor, kGroupMinor);
    }

    // The hooks hold a pointer to this host, so the host must outlive the queue that gets them and
    // must not be moved meanwhile.
    WaitingQueueHooks Hooks()
    {
        WaitingQueueHooks hooks;
        hooks.blinkTimer = [this](bool on) { Note(on ? "timer on" : "timer off"); };
        hooks.showTrayStatus = [this] { Note("tray status"); };
        // Only Online is noted as lit; whatever other icon the queue asks for counts as blank.
        hooks.trayIcon = [this](TrayIconKind icon) { Note(icon == TrayIconKind::Online ? "tray lit" : "tray blank"); };
        hooks.lightNoticeButton = [this](bool lit) { Note(lit ? "button lit" : "button dark"); };
        // Gives the address of the record inside the map, which stays valid as long as the entry
        // does. A uid outside the map gives null, and that is how a test makes a user who is in no
        // list.
        hooks.findUser = [this](std::uint32_t uid) -> UserRecord* {
            const auto it = users.find(uid);
            return it == users.end() ? nullptr : &it->second;
        };
        hooks.treeImage = [this](const UserRecord& user, int image) {
            Note("tree " + std::to_string(user.uid) + " " + std::to_string(image));
        };
        hooks.groupExists = [this](std::uint32_t majorId, std::uint32_t minorId) {
            return groups.count({majorId, minorId}) != 0;
        };
        hooks.bringUp = [this] { Note("bring up"); };
        hooks.openChat = [this](UserRecord* user, const ChatTextNotice& notice) {
            Note("chat " + std::to_string(user->uid) + " " + notice.content);
        };
        hooks.openGroupNotice = [this] { Note("group notice"); };
        hooks.openGroupMessages = [this](std::uint32_t majorId, std::uint32_t minorId) {
            Note("group messages " + std::to_string(majorId) + "/" + std::to_string(minorId));
        };
        hooks.openNoticeList = [this] { Note("notice list"); };
        hooks.openBroadcast = [this](const char* text) { Note(std::string("broadcast ") + text); };
        hooks.openRequestNotice = [this](int kind, std::uint32_t uid, const char* text) {
            Note("request " + std::to_string(kind) + " " + std::to_string(uid) + " " + text);
        };
        hooks.openShortMessage = [this](const WaitingItem* item) {
            Note("short message " + std::to_string(item->uid));
        };
        hooks.openWebMessages = [this] { Note("web messages"); };
        return hooks;
    }

    // The requests since the last call, joined by "; ".
    std::string Take()
    {
        // Emptying the log here is what lets a test check one step at a time; with nothing noted
        // since the last call the result is an empty string.
        std::string joined;
        for (const auto& entry : log)
            joined += (joined.empty() ? "" : "; ") + entry;
        log.clear();
        return joined;
    }

    std::map<std::uint32_t, UserRecord> users;
    std::set<std::pair<std::uint32_t, std::uint32_t>> groups;

private:
    void Note(std::string entry) { log.push_back(std::move(entry)); }

    std::vector<std::string> log;
};

std::unique_ptr<WaitingItem> Item(std::uint32_t kind, std::uint32_t uid, const char* text = "")
{
    auto item = std::make_unique<WaitingItem>();
    item->kind = kind;
    item->uid = uid;
    // A shorter text is padded with zeros and a longer one is cut. The last byte of the array is
    // not written here and keeps what make_unique gave it.
    std::strncpy(item->text, text, sizeof item->text - 1);
    return item;
}

std::unique_ptr<WaitingItem> GroupItem(std::uint32_t kind, std::uint32_t majorId, std::uint32_t minorId)
{
    // The uid is the same known user for each group item, so the group numbers alone decide
    // whether the group is found.
    auto item = Item(kind, kKnownUid);
    item->groupMajor = majorId;
    item->groupMinor = minorId;
    return item;
}

class NoticePopupOff {
public:
    // The old value is saved before the body overwrites it, and the destructor restores it even
    // when a failed assertion leaves the scope early. A copy would restore it a second time, hence
    // the deleted copy operations.
    explicit NoticePopupOff(int off) : m_saved(g_ClientSettings.bNoticePopupOff)
    {
        g_ClientSettings.bNoticePopupOff = off;
    }
    ~NoticePopupOff() { g_ClientSettings.bNoticePopupOff = m_saved; }
    NoticePopupOff(const NoticePopupOff&) = delete;
    NoticePopupOff& operator=(const NoticePopupOff&) = delete;

private:
    int m_saved;
};

class WaitingQueueTest : public ::testing::Test {
protected:
    // The phase is a global that outlives the fixture, so it is cleared on both sides: for this
    // test and for whatever runs next in the process.
    void SetUp() override { g_bBlinkPhase = 0; }
    void TearDown() override { g_bBlinkPhase = 0; }

    // The host has to stand before the queue: the queue's initializer calls host.Hooks(), and
    // members are destroyed in reverse order, so the hooks stay usable until the queue is gone.
    RecordingHost host;
    CWaitingQueue queue{host.Hooks()};
};

// What the queue asks for when the blinking ends, in this order. The log must match it as a whole,
// so a change of order in the queue fails the tests.
constexpr const char* kStopped = "timer off; button dark; tray status";

} // namespace

TEST_F(WaitingQueueTest, OnlyTheFirstItemStartsTheBlinking)
{
    // Only the step from empty to one item asks for the timer; the second item finds it running
    // and asks for nothing.
    queue.Queue(Item(WAITING_KIND_USER_TEXT, kKnownUid, "20240506070809hi"));
    EXPECT_EQ(host.Take(), "timer on");
    queue.Queue(Item(WAITING_KIND_BROADCAST, 10));
    EXPECT_EQ(host.Take(), "");
    queue.EndBlinkingWhenNothingWaits();
    EXPECT_EQ(host.Take(), "") << "two items still wait";
    // The log is read after both calls, so together they must ask for the stop exactly once.
    queue.Free();
    queue.EndBlinkingWhenNothingWaits();
    EXPECT_EQ(host.Take(), kStopped);
}

// What opening the single waiting item asks for, and whether the queue keeps it for the window that opens it.
TEST_F(WaitingQueueTest, EachKindOpensItsOwnWindow)
{
    // The table holds functions that make an item, not items: the queue takes ownership of a
    // unique_ptr, which cannot be moved out of a const row. The lambdas capture nothing, so they
    // convert to the plain function pointer.
    struct Case {
        const char* name;
        std::unique_ptr<WaitingItem> (*make)();
        int popupOff;
        const char* requests;
        bool stays;
    };
    // The first 14 characters of a user's text are cut off before the chat gets it:
    // "20240506070809hello" arrives as "hello". The text row expects no stop requests although the
    // queue is then empty, while the broadcast, request and short message rows expect the stop
    // before their window opens. The group rows expect no stop because their item stays queued.
    const Case cases[] = {
        {"text of a contact", [] { return Item(WAITING_KIND_USER_TEXT, kKnownUid, "20240506070809hello"); }, 0,
         "chat 30001 hello", false},
        {"broadcast", [] { return Item(WAITING_KIND_BROADCAST, 10, "-timenow 'x'"); }, 0,
         "timer off; button dark; tray status; broadcast -timenow 'x'", false},
        {"request answered", [] { return Item(WAITING_KIND_REQUEST_ACCEPTED, kOtherKnownUid, "ok"); }, 0,
         "timer off; button dark; tray status; request 2 30002 ok", false},
        {"short message", [] { return Item(WAITING_KIND_SMS, kKnownUid); }, 0,
         "timer off; button dark; tray status; short message 30001", false},
        {"web messages with the popup on", [] { return Item(WAITING_KIND_WEB_MESSAGES, 10); }, 0,
         "timer off; button dark; tray status", false},
        {"web messages with the popup off", [] { return Item(WAITING_KIND_WEB_MESSAGES, 10); }, 1,
         "timer off; button dark; tray status; web messages", false},
        {"group notice", [] { return GroupItem(15, kGroupMajor, kGroupMinor); }, 0, "group notice", true},
        {"group message", [] { return GroupItem(WAITING_KIND_GROUP_MESSAGE, kGroupMajor, kGroupMinor); }, 0,
         "group messages 800/1", true},
    };
    for (const auto& c : cases) {
        const NoticePopupOff popup(c.popupOff);
        // The group notice row leaves its item behind. Without this call that item would stand
        // ahead of the group message and be opened in its place.
        queue.Free();
        queue.Queue(c.make());
        // Drops the "timer on" that queuing into an empty queue asks for.
        host.Take();
        queue.OpenNext();
        EXPECT_EQ(host.Take(), c.requests) << c.name;
        EXPECT_EQ(queue.HasItems(), c.stays) << c.name;
    }
}

TEST_F(WaitingQueueTest, TextsOpenInArrivalOrderAndAnEmptyQueueBringsTheWindowUp)
{
    // The users alternate to show that the queue goes by arrival and does not gather one user's
    // texts: three calls give 30002, 30001, 30002, one text each. The fourth call finds nothing
    // and only brings the window up.
    queue.Queue(Item(WAITING_KIND_USER_TEXT, kOtherKnownUid, "20240506070809first"));
    queue.Queue(Item(WAITING_KIND_USER_TEXT, kKnownUid, "20240506070809second"));
    queue.Queue(Item(WAITING_KIND_USER_TEXT, kOtherKnownUid, "20240506070809third"));
    host.Take();
    queue.OpenNext();
    EXPECT_EQ(host.Take(), "chat 30002 first");
    queue.OpenNext();
    EXPECT_EQ(host.Take(), "chat 30001 second");
    queue.OpenNext();
    EXPECT_EQ(host.Take(), "chat 30002 third");
    queue.OpenNext();
    EXPECT_EQ(host.Take(), "bring up");
}

TEST_F(WaitingQueueTest, TextsOfAUserInNoListAreDroppedAndTheNextItemOpens)
{
    queue.Queue(Item(WAITING_KIND_USER_TEXT, kUnknownUid, "20240506070809gone"));
    queue.Queue(Item(WAITING_KIND_USER_TEXT, kUnknownUid, "20240506070809gone too"));
    queue.Queue(Item(WAITING_KIND_USER_TEXT, kKnownUid, "20240506070809here"));
    host.Take();
    // One call goes through three items: findUser gives null for the first two, which are
    // discarded, and the third opens.
    queue.OpenNext();
    EXPECT_EQ(host.Take(), "chat 30001 here");
    EXPECT_FALSE(queue.HasItems());

    queue.Queue(Item(WAITING_KIND_USER_TEXT, kUnknownUid, "20240506070809alone"));
    host.Take();
    // Here dropping the text empties the queue, and the call ends the blinking. It does not bring
    // the window up, as a call on a queue that was empty from the start does.
    queue.OpenNext();
    EXPECT_EQ(host.Take(), kStopped) << "nothing opens in its place";
}

TEST_F(WaitingQueueTest, OpeningNoticesSkipsTextsAndFallsBackToTheRecords)
{
    queue.Queue(Item(WAITING_KIND_USER_TEXT, kKnownUid, "20240506070809hi"));
    queue.Queue(Item(WAITING_KIND_BROADCAST, 10, "news"));
    host.Take();
    // The broadcast is taken from behind the text, which keeps its place. The second call finds
    // only that text and opens the notice list instead.
    queue.OpenNextNotice();
    EXPECT_EQ(host.Take(), "broadcast news") << "the text still waits, so the blinking goes on";
    queue.OpenNextNotice();
    EXPECT_EQ(host.Take(), "notice list");

    queue.Queue(GroupItem(15, kGroupMajor, kGroupMinor));
    host.Take();
    queue.OpenNextNotice();
    EXPECT_EQ(host.Take(), "group notice");
}

// The tray blinks in phase 1 for what the user can open, the button only for notices, the tree for texts.
TEST_F(WaitingQueueTest, TheBlinkFollowsTheFirstItem)
{
    // Each row gives the requests of two ticks in a row, the lit one and the dark one. A contact's
    // text switches the tree image between 0 and -1. Where the user or the group is not found both
    // ticks are blank, yet the timer is not asked to stop, since the item still waits.
    struct Case {
        const char* name;
        std::unique_ptr<WaitingItem> (*make)();
        const char* lit;
        const char* dark;
    };
    const Case cases[] = {
        {"text of a contact", [] { return Item(WAITING_KIND_USER_TEXT, kKnownUid); },
         "button dark; tray lit; tree 30001 0", "button dark; tray blank; tree 30001 -1"},
        {"text of a user in no list", [] { return Item(WAITING_KIND_USER_TEXT, kUnknownUid); },
         "button dark; tray blank", "button dark; tray blank"},
        {"notice", [] { return Item(WAITING_KIND_BROADCAST, 10); }, "button lit; tray lit", "button dark; tray blank"},
        {"message of a known group", [] { return GroupItem(WAITING_KIND_GROUP_MESSAGE, kGroupMajor, kGroupMinor); },
         "button dark; tray lit", "button dark; tray blank"},
        {"message of a group gone", [] { return GroupItem(WAITING_KIND_GROUP_MESSAGE, kGroupMajor, kGroupMinor + 1); },
         "button dark; tray blank", "button dark; tray blank"},
    };
    for (const auto& c : cases) {
        queue.Free();
        // Both ticks depend on the phase they start from; from 0 the first tick is the lit one.
        g_bBlinkPhase = 0;
        queue.Queue(c.make());
        host.Take();
        queue.OnBlinkTimer();
        EXPECT_EQ(host.Take(), c.lit) << c.name;
        queue.OnBlinkTimer();
        EXPECT_EQ(host.Take(), c.dark) << c.name;
    }
    // Free empties the queue, and the stop is expected once the next tick has run.
    queue.Free();
    queue.OnBlinkTimer();
    EXPECT_EQ(host.Take(), kStopped) << "the tick after the last item stops the timer";
}
