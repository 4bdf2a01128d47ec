/*
 * Pins down the small helpers behind groups: lists of members, messages and window holders, the
 * history and receive type of a group record, and a counting lock. The tests build records
 * directly, without server packets. For the window tests a dialog takes out its own holder while
 * it closes and logs each step, so the log shows the order of closing and deleting. Qt defers the
 * deletion and the tests run no event loop, so they deliver the DeferredDelete events themselves.
 */
#include "GroupTestSupport.h"

#include <QCloseEvent>
#include <QCoreApplication>

using namespace grouptest;

namespace {

// Both texts are copied with strcpy, so they must fit the record's fields with their terminator.
// The defaults let a test vary one of sender, tid and time and keep the others equal.
std::unique_ptr<ClusterMessageRecord> Message(const char* tid, std::uint32_t sender = 10001,
                                              const char* timenow = "2026-12-14 07:00:00")
{
    auto message = std::make_unique<ClusterMessageRecord>();
    std::strcpy(message->tid, tid);
    message->sender = sender;
    std::strcpy(message->timenow, timenow);
    return message;
}

// A dialog that, like the library's own, takes itself out of the manager's window list as it closes and
// writes down what happened to it.
class ListedDialog : public QWidget {
public:
    // The list and the log are held by reference and must outlive the dialog, whose destructor
    // still writes to the log.
    ListedDialog(ClusterWindowList& list, std::vector<std::string>& log, std::string name)
        : m_list(list), m_log(log), m_name(std::move(name))
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    ~ListedDialog() override { m_log.push_back(m_name + " deleted"); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        m_log.push_back(m_name + " closed");
        // The holder goes during the close itself, so code that closes a whole list sees it shrink
        // under its walk.
        RemoveWindowHolder(&m_list, this);
        QWidget::closeEvent(event);
    }

private:
    ClusterWindowList& m_list;
    std::vector<std::string>& m_log;
    std::string m_name;
};

} // namespace

TEST(ClusterRecordLists, MembersAreFoundAndRemovedByUid)
{
    // The owner is a member too: 10001, 10002 and 10003 make three, and two remain once 10003 is
    // removed.
    auto group = Group(7, 1, 10001, {}, {10002, 10003});
    EXPECT_EQ(FindMemberByUid(group->members, 10003)->uid, 10003u);
    EXPECT_EQ(FindMemberByUid(group->members, 10009), nullptr);
    group->members.back()->remark = std::make_unique<ContactRemarkRecord>();
    EXPECT_TRUE(RemoveMemberByUid(group->members, 10003));
    EXPECT_FALSE(RemoveMemberByUid(group->members, 10003));
    EXPECT_EQ(group->members.size(), 2u);
    FreeMemberList(group->members);
    EXPECT_TRUE(group->members.empty());
}

TEST(ClusterRecordLists, MessagesAreFoundByEntryAndBySenderTidAndTime)
{
    ClusterMessageList list;
    ClusterMessageRecord* first = list.Append(Message("CLT_1"));
    list.Append(Message("CLT_1", 10002));
    // All three share the tid CLT_1, so it takes sender and time together to single this one out;
    // 10001 with the same time finds nothing.
    ClusterMessageRecord* third = list.Append(Message("CLT_1", 10002, "2026-12-14 08:00:00"));
    ClusterMessageRecord stranger;
    EXPECT_EQ(FindMessageEntry(list, first), first);
    EXPECT_EQ(FindMessageEntry(list, &stranger), nullptr);
    EXPECT_EQ(FindMessageBySender(list, 10002, "CLT_1", "2026-12-14 08:00:00"), third);
    EXPECT_EQ(FindMessageBySender(list, 10001, "CLT_1", "2026-12-14 08:00:00"), nullptr);
    EXPECT_EQ(FindMessageBySender(list, 10001, nullptr, "x"), nullptr);
    FreeMessageList(&list);
    EXPECT_TRUE(list.empty());
    FreeMessageList(nullptr);
}

TEST(ClusterRecordLists, TheFiftyFirstHistoryMessageDropsTheOldest)
{
    ClusterRecord group;
    // The limit is 50, so the 51st append pushes CLT_1 out and leaves CLT_2 to CLT_51.
    for (int i = 1; i <= 51; ++i)
        AppendToHistory(group, Message(("CLT_" + std::to_string(i)).c_str()));
    EXPECT_EQ(group.history.size(), 50u);
    EXPECT_STREQ(group.history.front()->tid, "CLT_2");
    EXPECT_STREQ(group.history.back()->tid, "CLT_51");
}

TEST(ClusterRecordLists, AWalkStandingOnARemovedEntryMovesToTheNext)
{
    ClusterMessageList list;
    ClusterMessageRecord* a = list.Append(Message("a"));
    ClusterMessageRecord* b = list.Append(Message("b"));
    list.Append(Message("c"));
    EXPECT_EQ(list.WalkFirst(), a);
    // The walk has handed out a and would give b next. Removing b has to move it on to c, or it
    // would stand on an entry that is gone.
    EXPECT_TRUE(list.Remove(b));
    EXPECT_STREQ(list.WalkNext()->tid, "c");
    EXPECT_EQ(list.WalkNext(), nullptr);
    // Removing the last entry behind a finished walk leaves it finished.
    list.Remove(list.back());
    EXPECT_EQ(list.WalkNext(), nullptr);
    list.Clear();
    EXPECT_EQ(list.WalkFirst(), nullptr);
}

TEST(ClusterRecordLists, ReceiveTypeComesFromTheSettingsBlockMadeWithTheFirstValue)
{
    ClusterRecord group;
    EXPECT_EQ(ReceiveTypeOf(group), 0u);
    SetReceiveTypeOf(group, 3);
    ASSERT_NE(group.receiveSettings, nullptr);
    EXPECT_EQ(ReceiveTypeOf(group), 3u);
}

TEST(ClusterRecordLists, FreeingAGroupClosesItsChatWindowAndSheetBeforeItsLists)
{
    std::vector<std::string> log;
    ClusterWindowList unused;
    auto group = Group(7, 1, 10001);
    auto* chat = new ListedDialog(unused, log, "chat");
    auto* sheet = new ListedDialog(unused, log, "sheet");
    chat->show();
    sheet->show();
    group->chatWindow = chat;
    group->infoSheet = sheet;
    group.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(log, (std::vector<std::string>{"chat closed", "sheet closed", "chat deleted", "sheet deleted"}));
}

TEST(ClusterWindowListTest, ClosingAllWindowsWhoseDialogsRemoveThemselvesLeavesAnEmptyList)
{
    std::vector<std::string> log;
    ClusterWindowList list;
    auto* first = new ListedDialog(list, log, "first");
    auto* second = new ListedDialog(list, log, "second");
    first->show();
    second->show();
    AddWindowHolder(&list, first);
    AddWindowHolder(&list, second);
    AddWindowHolder(&list, nullptr);
    AddWindowHolder(nullptr, first);
    ASSERT_EQ(list.size(), 2u);
    // A window that went away on its own leaves a holder without a window.
    delete second;
    // Only first still has a window to close. The holder left by second has to go as well, though
    // no close event takes it out: a plain delete sends none, so the log has no "second closed".
    CloseAllWindows(&list);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"second deleted", "first closed", "first deleted"}));
}

TEST(ClusterWindowListTest, ADialogRemovesItsOwnHolder)
{
    std::vector<std::string> log;
    ClusterWindowList list;
    // This dialog lives on the stack and must not be closed here, since WA_DeleteOnClose would
    // then delete it.
    ListedDialog dialog(list, log, "dialog");
    AddWindowHolder(&list, &dialog);
    RemoveWindowHolder(&list, &dialog);
    RemoveWindowHolder(&list, &dialog);
    EXPECT_TRUE(list.empty());
}

TEST(CriticalLockTest, CountsNestedEntriesOfOneThread)
{
    CriticalLock lock;
    EXPECT_EQ(lock.Enter(), 1);
    EXPECT_EQ(lock.Enter(), 2);
    {
        std::lock_guard guard(lock);
        // The guard counts as a third entry. Its end brings the count to 2, so the next Leave
        // returns 1.
        EXPECT_EQ(lock.Entries(), 3);
    }
    EXPECT_EQ(lock.Leave(), 1);
    EXPECT_EQ(lock.Leave(), 0);
}
