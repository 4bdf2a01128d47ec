/*
 * Group information, members, messages and settings are written through GroupStore and read back,
 * partly through the raw Vormmng calls to pin down the stored form. GroupStoreTest starts a
 * manager first, which leaves the group tables open for the signed-in user. UserSettingsKeysTest
 * has only a started store, so there the settings are opened by the test or by the GroupStore call
 * itself. Return values matter as much as contents: many checks tell 1 from 0 to see whether
 * something was found or written.
 */
#include "GroupTestSupport.h"

#include "GroupStore.h"

#include <QLoggingCategory>

using namespace grouptest;

namespace {

constexpr std::uint32_t kUser = 10001;

std::string StoredMessage(int n)
{
    // The number goes into both the tid and the content: 21 gives 'CLT_21' and 'message 21', so a
    // loaded record can be recognised by its content. The closing newline belongs to the stored
    // text.
    return "CLT -tid 'CLT_" + std::to_string(n) + "' -cmd 'msg' -src '10002' -majorid '7' -minorid '5' -type 'txt' "
           "-timenow '2026-12-14 07:00:00' -content 'message " + std::to_string(n) + "'\n";
}

// Warnings of the store layer, caught while the object lives.
class WarningCatcher {
public:
    // The lines are shared by every catcher, so making a new one empties what an earlier one
    // caught.
    WarningCatcher()
    {
        s_lines.clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and writes to
        // the static list. Messages of other types are dropped while it is installed.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                s_lines.push_back(text);
        });
    }
    // Puts back the handler that was active before; catchers that overlap must therefore end in
    // reverse order.
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }
    const std::vector<QString>& Lines() const { return s_lines; }

private:
    static inline std::vector<QString> s_lines;
    QtMessageHandler m_previous;
};

} // namespace

// The four group tables of the signed-in user over a real store in a temporary home.
class GroupStoreTest : public ManagerTest {
protected:
    void SetUp() override { Start(kUser); }
};

// The default counts only when nothing is stored. A stored "abc" is still a stored value, so it
// reads as 0 and not as the default 1, while group 7 6 has no entry and follows the default when
// that becomes 3.
TEST_F(GroupStoreTest, AGroupWithoutAStoredReceiveSettingPopsItsWindowUpAndANonNumberReadsZero)
{
    EXPECT_EQ(GroupStore::GetReceiveType(7, 5, manager.DefaultReceiveType()), 1);
    ASSERT_EQ(GroupStore::SetReceiveType(kUser, 7, 5, 2), 1);
    EXPECT_EQ(GroupStore::GetReceiveType(7, 5, manager.DefaultReceiveType()), 2);
    // Written past SetReceiveType, which takes a number and could not store this text.
    ASSERT_TRUE(VormmngSetGroupValue(7, 5, "recv_message_type", "abc"));
    EXPECT_EQ(GroupStore::GetReceiveType(7, 5, manager.DefaultReceiveType()), 0);
    manager.m_pRuntime->defaultReceiveType = 3;
    EXPECT_EQ(GroupStore::GetReceiveType(7, 6, manager.DefaultReceiveType()), 3) << "the default is the manager's";
}

// Each table is closed behind GroupStore's back before the write. The write must still answer 1,
// and for the group information and the receive setting the value is read back as well.
TEST_F(GroupStoreTest, ATableClosedUnderTheCallerTakesTheWriteAfterTheReopenAndAnswersTheFlush)
{
    ASSERT_TRUE(VormmngCloseGroupInfo(kUser, 1));
    EXPECT_EQ(GroupStore::PutGroupInfo(kUser, 7, 5, "CLT -title 'T'\n"), 1);
    ClusterRecord group;
    group.majorid = 7;
    group.minorid = 5;
    ASSERT_EQ(GroupStore::LoadGroupInfo(kUser, group), 1);
    EXPECT_STREQ(group.title, "T");

    ASSERT_TRUE(VormmngCloseGroupMembers(kUser, 1));
    EXPECT_EQ(GroupStore::PutMember(kUser, 7, 5, 10002, "INF -uid '10002'\n"), 1);
    ASSERT_TRUE(VormmngCloseGroupSettings(kUser, 1));
    EXPECT_EQ(GroupStore::SetReceiveType(kUser, 7, 5, 3), 1);
    EXPECT_EQ(GroupStore::GetReceiveType(7, 5, manager.DefaultReceiveType()), 3);
}

// Unlike the three tables of the test above, a closed message table makes the write fail: it
// answers 0 and leaves exactly one warning, which names the table and the group.
TEST_F(GroupStoreTest, AMessageWriteWhoseTableCannotBeClosedGivesUpAndSaysSo)
{
    ASSERT_TRUE(VormmngCloseGroupMessages(kUser, 1));
    WarningCatcher warnings;
    std::uint32_t recordNo = 0;
    EXPECT_EQ(GroupStore::AddMessage(kUser, 7, 5, StoredMessage(1).c_str(), &recordNo), 0);
    ASSERT_EQ(warnings.Lines().size(), 1u);
    EXPECT_TRUE(warnings.Lines()[0].contains("group messages")) << warnings.Lines()[0].toStdString();
    EXPECT_TRUE(warnings.Lines()[0].contains("7 5")) << warnings.Lines()[0].toStdString();
    // Open again, the same write goes in and the flush answers.
    ASSERT_TRUE(VormmngOpenGroupMessages(kUser));
    EXPECT_EQ(GroupStore::AddMessage(kUser, 7, 5, StoredMessage(1).c_str(), &recordNo), 1);
    // The failed attempt used up no record number, so the first message that goes in gets 1.
    EXPECT_EQ(recordNo, 1u);
}

TEST_F(GroupStoreTest, MembersLoadInStoreOrderAndADuplicateUidKeepsTheFirst)
{
    ClusterRecord group;
    group.majorid = 7;
    group.minorid = 5;
    // An empty table answers 0, and the same call answers 1 once there are members to load.
    EXPECT_EQ(GroupStore::LoadMembers(manager, group), 0);
    // The table is keyed by the member uid it is given; the text may name another uid.
    ASSERT_EQ(GroupStore::PutMember(kUser, 7, 5, 1, "INF -uid '10002' -nick 'first'\n"), 1);
    ASSERT_EQ(GroupStore::PutMember(kUser, 7, 5, 2, "INF -uid '10003'\n"), 1);
    ASSERT_EQ(GroupStore::PutMember(kUser, 7, 5, 3, "INF -uid '10002' -nick 'second'\n"), 1);
    // A row without a uid in its text is left out of the loaded list, although its table key is
    // valid.
    ASSERT_EQ(GroupStore::PutMember(kUser, 7, 5, 4, "INF -nick 'no uid'\n"), 1);
    ASSERT_EQ(GroupStore::PutMember(kUser, 7, 6, 5, "INF -uid '10009'\n"), 1);
    EXPECT_EQ(GroupStore::LoadMembers(manager, group), 1);
    // Of five rows two remain: key 3 repeats uid 10002, key 4 names no uid, and key 5 belongs to
    // group 7 6.
    ASSERT_EQ(group.members.size(), 2u);
    EXPECT_EQ(group.members.front()->uid, 10002u);
    EXPECT_STREQ(group.members.front()->nick, "first");
    // The stored text has no status; a loaded member starts as "logout".
    EXPECT_STREQ(group.members.front()->status, "logout");
    EXPECT_EQ(group.members.back()->uid, 10003u);

    // Deletion goes by the table key 2, not by the uid 10003 in the text. The second call finds
    // nothing and answers 0.
    EXPECT_EQ(GroupStore::DeleteMember(kUser, 7, 5, 2), 1);
    EXPECT_EQ(GroupStore::DeleteMember(kUser, 7, 5, 2), 0);
}

// With 70 messages and a limit of 50, the first one loaded is 70 - 50 + 1 = 21, and the list runs
// on from there to 70.
TEST_F(GroupStoreTest, SeventyStoredMessagesLoadTheNewestFiftyOldestAtTheHead)
{
    for (int n = 1; n <= 70; ++n) {
        std::uint32_t recordNo = 0;
        ASSERT_EQ(GroupStore::AddMessage(kUser, 7, 5, StoredMessage(n).c_str(), &recordNo), 1);
    }
    ClusterRecord group;
    group.majorid = 7;
    group.minorid = 5;
    EXPECT_EQ(GroupStore::LoadHistory(group), 1);
    ASSERT_EQ(group.history.size(), 50u);
    const ClusterMessageRecord* oldest = group.history.front();
    EXPECT_STREQ(oldest->content, "message 21");
    // Record numbers count from 1 in the order of writing, so here the record number equals the n
    // of the message.
    EXPECT_EQ(oldest->storeRecordNumber, 21);
    EXPECT_EQ(oldest->sender, 10002u);
    EXPECT_EQ(oldest->html, 0);
    EXPECT_STREQ(oldest->timenow, "2026-12-14 07:00:00");
    // The record keeps the whole raw line next to the parsed fields, newline included.
    EXPECT_EQ(std::string(oldest->messageText), StoredMessage(21));
    EXPECT_STREQ(group.history.back()->content, "message 70");

    // A history that holds something already is left as it is.
    group.history.TakeFront();
    EXPECT_EQ(GroupStore::LoadHistory(group), 1);
    // A reload would have brought the count back to 50; 49 shows that the call answered 1 without
    // touching the list.
    EXPECT_EQ(group.history.size(), 49u);
}

TEST_F(GroupStoreTest, AnUnreadableStoredMessageIsSkippedAndTheOlderOnesStillLoad)
{
    std::uint32_t recordNo = 0;
    GroupStore::AddMessage(kUser, 7, 5, StoredMessage(1).c_str(), &recordNo);
    // This line has no group ids, type, time or content, so it cannot be read as a message, though
    // the store accepts it.
    GroupStore::AddMessage(kUser, 7, 5, "CLT -tid 'CLT_2' -cmd 'msg' -src '1'\n", &recordNo);
    GroupStore::AddMessage(kUser, 7, 5, StoredMessage(3).c_str(), &recordNo);
    ClusterRecord group;
    group.majorid = 7;
    group.minorid = 5;
    WarningCatcher warnings;
    EXPECT_EQ(GroupStore::LoadHistory(group), 1);
    ASSERT_EQ(group.history.size(), 2u);
    EXPECT_STREQ(group.history.front()->content, "message 1");
    EXPECT_STREQ(group.history.back()->content, "message 3");
    // One bad record gives one warning and does not stop the walk to message 1 behind it.
    EXPECT_EQ(warnings.Lines().size(), 1u);
}

TEST_F(GroupStoreTest, DeletingAGroupsDataKeepsItsMessagesUnlessAsked)
{
    std::uint32_t recordNo = 0;
    GroupStore::PutGroupInfo(kUser, 7, 5, "CLT -title 'T'\n");
    GroupStore::PutMember(kUser, 7, 5, 10002, "INF -uid '10002'\n");
    GroupStore::AddMessage(kUser, 7, 5, StoredMessage(1).c_str(), &recordNo);
    // Without the last flag the group information and the members go and the message stays. The
    // second call answers 1 although only the message is left to delete.
    EXPECT_EQ(GroupStore::DeleteGroupData(manager, 7, 5, false), 1);
    char text[256] = {};
    EXPECT_FALSE(VormmngGetGroupInfo(7, 5, text, sizeof text));
    EXPECT_FALSE(VormmngGetMember(7, 5, 10002, text, sizeof text));
    EXPECT_TRUE(VormmngGetGroupMessage(7, 5, recordNo, text, sizeof text));
    EXPECT_EQ(GroupStore::DeleteGroupData(manager, 7, 5, true), 1);
    EXPECT_FALSE(VormmngGetGroupMessage(7, 5, recordNo, text, sizeof text));
    // Nothing is left under this group, so deleting its information again answers 0.
    EXPECT_EQ(GroupStore::DeleteGroupInfo(kUser, 7, 5), 0);
}

// The keys the group windows share with the one-to-one chat, in the signed-in user's settings.
class UserSettingsKeysTest : public ::testing::Test {
protected:
    StoreHome store;
};

// The result tells only whether a remark was found: 20001 has a name and a text but no backup_info
// entry, so the answer is 0 with both buffers filled. 20002 has just the remark and answers 1.
TEST_F(UserSettingsKeysTest, AMemberWithoutARemarkAnswersZeroAfterReadingNameAndTextAndClosesTheStore)
{
    ASSERT_TRUE(VormmngOpenSettings(kUser));
    VormmngSetValue(kUser, "sign_name_20001", "name");
    VormmngSetValue(kUser, "sign_content_20001", "text");
    VormmngSetValue(kUser, "backup_info_20002", "BUP -uid '20002'\n");
    VormmngSetValue(kUser, "private_content", "mine");
    // Closed here so that ReadMemberSignature has to open the settings itself.
    ASSERT_TRUE(VormmngCloseSettings(kUser, 0));

    // The buffers start as "x", so one that was never written would show up in the checks.
    char name[65] = "x";
    char text[101] = "x";
    char remark[256] = "x";
    EXPECT_EQ(GroupStore::ReadMemberSignature(kUser, 20001, name, text, remark), 0);
    EXPECT_STREQ(name, "name");
    EXPECT_STREQ(text, "text");
    // Closing answers false when nothing is open, which is how the test sees that the read left no
    // open store behind.
    EXPECT_FALSE(VormmngCloseSettings(kUser, 0)) << "the store was closed again";
    EXPECT_EQ(GroupStore::ReadMemberSignature(kUser, 20002, name, text, remark), 1);
    EXPECT_STREQ(remark, "BUP -uid '20002'\n");
    EXPECT_EQ(GroupStore::ReadOwnSignature(kUser, name, text), 1);
    EXPECT_STREQ(text, "mine");
}

TEST_F(UserSettingsKeysTest, TheChatFontGoesInAndComesBackWhole)
{
    GroupStore::ChatFont font;
    EXPECT_EQ(GroupStore::LoadChatFont(kUser, font), 0) << "nothing stored yet";
    std::strcpy(font.name, "SimSun");
    font.size = 12;
    // Stored as decimal text: 0xFF0000 is 255 * 65536 = 16711680, the string checked at the end.
    font.colour = 0xFF0000;
    font.bold = 1;
    font.underline = 1;
    ASSERT_EQ(GroupStore::SaveChatFont(kUser, font), 1);
    GroupStore::ChatFont read;
    ASSERT_EQ(GroupStore::LoadChatFont(kUser, read), 1);
    EXPECT_STREQ(read.name, "SimSun");
    EXPECT_EQ(read.size, 12);
    EXPECT_EQ(read.colour, 0xFF0000);
    EXPECT_EQ(read.bold, 1);
    // Italic was never set, so its initial 0 has to survive the round trip beside the two flags
    // that are 1.
    EXPECT_EQ(read.italic, 0);
    EXPECT_EQ(read.underline, 1);
    ASSERT_TRUE(VormmngOpenSettings(kUser));
    char stored[32] = {};
    VormmngGetValue(kUser, "sys_font_color", stored, sizeof stored);
    VormmngCloseSettings(kUser, 0);
    EXPECT_STREQ(stored, "16711680");
}

// The count is a stored value of its own, not the number of replies present: it reads 4 while only
// reply 3 exists.
TEST_F(UserSettingsKeysTest, QuickRepliesAreNumberedAndCounted)
{
    ASSERT_EQ(GroupStore::OpenUserSettings(kUser), 1);
    EXPECT_EQ(GroupStore::GetQuickReplyCount(kUser), 0);
    EXPECT_EQ(GroupStore::SetQuickReply(kUser, "on my way", 3), 1);
    EXPECT_EQ(GroupStore::SetQuickReplyCount(kUser, 4), 1);
    char reply[128] = "left over";
    EXPECT_EQ(GroupStore::GetQuickReply(kUser, 3, reply), 1);
    EXPECT_STREQ(reply, "on my way");
    // The buffer still holds "on my way" from reply 3. A missing reply must answer 0 and empty it,
    // or the caller would show the wrong text.
    EXPECT_EQ(GroupStore::GetQuickReply(kUser, 2, reply), 0);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(GroupStore::GetQuickReplyCount(kUser), 4);
    char raw[128] = {};
    // The reply's number goes into the key unchanged, with no shift to a count from zero.
    VormmngGetValue(kUser, "custom_fast_reply_3", raw, sizeof raw);
    EXPECT_STREQ(raw, "on my way");
    EXPECT_EQ(GroupStore::CloseUserSettings(kUser), 1);
}
