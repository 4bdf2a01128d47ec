/*
 * Checks CStoredLists and the login list against a real Vormmng store kept in a temporary folder.
 * The fixture starts the store library for each test, and StartRun puts fresh in-memory lists over
 * the same files, so a test can write in one run and load in the next. The hooks record which
 * users were requested, changed or dropped, and the tests compare those vectors, the loaded
 * records and the raw stored text. The store helpers open and close the store around their own
 * access, and TearDown expects that no hold is left. The last test works without the fixture
 * because it needs a root folder where no store can open.
 */
#include "ListRecordText.h"
#include "LoginList.h"
#include "StoredLists.h"
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace {

// The raw texts below repeat this uid as '10000', so the number and those texts have to change
// together.
constexpr std::uint32_t kLoginUid = 10000;

// The caller owns the record and either keeps it or moves it into one of the lists. With the
// default arguments only the uid is filled in, so a text found in such a record after a load must
// have come from the store.
std::unique_ptr<UserRecord> MakeUser(std::uint32_t uid, const char* nick = "", const char* group = "")
{
    auto record = std::make_unique<UserRecord>();
    record->uid = uid;
    SetRecordText(record->nick, nick);
    SetRecordText(record->group, group);
    return record;
}

class StoredListsTest : public ::testing::Test {
protected:
    // The root folder is set after start-up but before the first StartRun, so that whatever the
    // lists open lies inside the temporary folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        VormmngStartup();
        VormmngSetRootFolder((m_dir.path() + "/").toUtf8().constData());
        StartRun();
    }

    void TearDown() override
    {
        // m_stored was built on a reference to *m_lists, so it has to go before the lists do.
        m_stored.reset();
        m_lists.reset();
        // Every hold taken by the lists was given back.
        EXPECT_FALSE(VormmngCloseLists(kLoginUid, 0));
        // The settings are opened separately from the lists and so are checked separately. False
        // from either close means that nothing was open any more, so a helper that forgot its own
        // close would also show up here.
        EXPECT_FALSE(VormmngCloseSettings(kLoginUid, 1));
        VormmngShutdown();
        VormmngFinish();
    }

    // A new program run: empty lists over the same store.
    void StartRun()
    {
        // The old object refers to the old lists, and the next assignment destroys those, so it is
        // released first.
        m_stored.reset();
        m_lists = std::make_unique<CUserLists>();
        m_lists->SetLoginUid(kLoginUid);
        m_stored = std::make_unique<CStoredLists>(*m_lists);
        CStoredLists::Hooks hooks;
        // The hooks capture the fixture, which outlives m_stored, and only note their calls. The
        // order of the calls is kept, and tests compare it.
        hooks.requestInfo = [this](std::uint32_t uid, int kind) { m_requests.emplace_back(uid, kind); };
        hooks.requestAllInfo = [this] { ++m_allInfoRequests; };
        hooks.requestAllRemarks = [this] { ++m_allRemarkRequests; };
        hooks.userChanged = [this](UserRecord& r) { m_changed.push_back(r.uid); };
        hooks.strangerDropped = [this](std::uint32_t uid) { m_dropped.push_back(uid); };
        m_stored->SetHooks(std::move(hooks));
        // Clearing here limits the three vectors to what happens in the new run. The two counters
        // for the "all" requests are not reset and add up over the whole test.
        m_requests.clear();
        m_changed.clear();
        m_dropped.clear();
    }

    // Takes a hold of its own, so it works whether or not m_stored has the store open at that
    // moment. The two bracketed markers cannot be mistaken for a record text, which lets a test
    // check for a missing entry with a plain comparison.
    std::string StoredText(const char* list, std::uint32_t uid)
    {
        if (!VormmngOpenLists(kLoginUid))
            return "<no store>";
        char text[kListTextSize];
        const bool found = VormmngListGet(kLoginUid, list, uid, text, sizeof text);
        VormmngCloseLists(kLoginUid, 0);
        return found ? text : "<missing>";
    }

    // Goes past CStoredLists and writes the text unchanged. That is how a test plants an entry
    // whose key and -uid differ.
    void PutRaw(const char* list, std::uint32_t uid, const std::string& text)
    {
        ASSERT_TRUE(VormmngOpenLists(kLoginUid));
        EXPECT_TRUE(VormmngListPut(kLoginUid, list, uid, text.c_str()));
        VormmngCloseLists(kLoginUid, 0);
    }

    void SetSetting(const std::string& key, const std::string& value)
    {
        ASSERT_TRUE(VormmngOpenSettings(kLoginUid));
        EXPECT_TRUE(VormmngSetValue(kLoginUid, key.c_str(), value.c_str()));
        VormmngCloseSettings(kLoginUid, 1);
    }

    // Walks the list with the first/next pair and counts the steps. A store that cannot be opened
    // also gives 0, so a count of 0 alone does not prove that the list is empty.
    std::size_t StoredCount(const char* list)
    {
        if (!VormmngOpenLists(kLoginUid))
            return 0;
        std::size_t n = 0;
        std::uint32_t id = 0;
        char text[kListTextSize];
        for (bool more = VormmngListFirst(kLoginUid, list, &id, text, sizeof text); more;
             more = VormmngListNext(kLoginUid, list, &id, text, sizeof text))
            ++n;
        VormmngCloseLists(kLoginUid, 0);
        return n;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CUserLists> m_lists;
    std::unique_ptr<CStoredLists> m_stored;
    std::vector<std::pair<std::uint32_t, int>> m_requests;
    std::vector<std::uint32_t> m_changed;
    std::vector<std::uint32_t> m_dropped;
    int m_allInfoRequests = 0;
    int m_allRemarkRequests = 0;
};

TEST_F(StoredListsTest, ContactStoredInOneRunShowsAtTheNextLogin)
{
    auto contact = MakeUser(2001, "Nick", "Friends");
    SetRecordText(contact->name, "Name");
    SetRecordText(contact->city, "City");
    contact->country = 86;
    contact->portrait = 12;
    ASSERT_EQ(m_stored->StoreUserRecord(contact.get(), kContactListName), 1);

    StartRun();
    // The new run knows only the uid, so the texts checked below can only come from the entry
    // stored before.
    m_lists->m_listContacts.push_back(MakeUser(2001));
    ASSERT_EQ(m_stored->LoadStoredListDetails(), 1);
    const UserRecord& back = *m_lists->m_listContacts.front();
    EXPECT_STREQ(back.nick, "Nick");
    EXPECT_STREQ(back.name, "Name");
    EXPECT_STREQ(back.group, "Friends");
    EXPECT_STREQ(back.city, "City");
    EXPECT_EQ(back.portrait, 12);
    // The country is not brought back: 86 was set before storing, but the loaded record has 0,
    // while the portrait number 12 survives the same round trip.
    EXPECT_EQ(back.country, 0);
    // An entry that was found and fits its user makes a request to the server unnecessary.
    EXPECT_TRUE(m_requests.empty());
    EXPECT_EQ(m_changed, std::vector<std::uint32_t>{2001});
}

// Four users need a request for different reasons: 2001 and 3001 have no entry, 2002 has one whose
// text names 2999, and the login user is asked for although the entry fits. Contacts are requested
// before the blacklist, each in list order.
TEST_F(StoredListsTest, MissingOrForeignEntriesAskTheServerOnce)
{
    PutRaw(kContactListName, 2002, "LST -tid 'mem_add' -uid '2999' -nick 'Other'\n");
    // Key and text agree here, so the request expected for this user does not come from a
    // mismatch.
    PutRaw(kContactListName, kLoginUid, "LST -tid 'mem_add' -uid '10000' -nick 'Me'\n");
    m_lists->m_listContacts.push_back(MakeUser(2001));
    m_lists->m_listContacts.push_back(MakeUser(2002));
    m_lists->m_listContacts.push_back(MakeUser(kLoginUid));
    m_lists->m_listBlack.push_back(MakeUser(3001));
    ASSERT_EQ(m_stored->LoadStoredListDetails(), 1);
    EXPECT_EQ(m_requests, (std::vector<std::pair<std::uint32_t, int>>{
                              {2001, kInfoRequestInit}, {2002, kInfoRequestInit},
                              {kLoginUid, kInfoRequestInit}, {3001, kInfoRequestInit}}));
    EXPECT_STREQ(m_lists->m_listContacts.front()->nick, "");
}

// The last argument of StoreRecordText picks the list: 0 is the contact list, 1 the blacklist and
// 2 the unknown list. The reply is stored as received, including its line end.
TEST_F(StoredListsTest, InformationRepliesAreStoredWhileTheStoreIsHeld)
{
    auto contact = MakeUser(2001);
    auto stranger = MakeUser(5001);
    const std::string reply = "INF -tid 'inf_init' -uid '2001' -nick 'Replied'\n";
    m_stored->StoreRecordText(contact.get(), reply.c_str(), 0);
    m_stored->StoreRecordText(stranger.get(), "INF -tid 'inf_init' -uid '5001'\n", 2);
    EXPECT_EQ(StoredText(kContactListName, 2001), reply);
    EXPECT_EQ(StoredText(kUnknownListName, 5001), "INF -tid 'inf_init' -uid '5001'\n");

    // Closed for reopening: the next reply opens the store again.
    m_stored->CloseListStore(1);
    m_stored->StoreRecordText(contact.get(), "INF -tid 'inf_init' -uid '2001' -nick 'Again'\n", 0);
    EXPECT_EQ(StoredText(kContactListName, 2001), "INF -tid 'inf_init' -uid '2001' -nick 'Again'\n");

    // Closed for good: replies are still kept, each put on its own.
    m_stored->CloseListStore(0);
    m_stored->CloseListStore(1);
    // This reply goes to the blacklist, so the text found there cannot be left over from the two
    // contact writes above.
    m_stored->StoreRecordText(contact.get(), "INF -tid 'inf_init' -uid '2001' -nick 'Late'\n", 1);
    EXPECT_EQ(StoredText(kBlackListName, 2001), "INF -tid 'inf_init' -uid '2001' -nick 'Late'\n");
}

TEST_F(StoredListsTest, BlacklistedNickBecomesTheSignName)
{
    auto black = MakeUser(3001, "Blacky");
    ASSERT_EQ(m_stored->StoreUserRecord(black.get(), kBlackListName), 1);
    StartRun();
    m_lists->m_listBlack.push_back(MakeUser(3001));
    ASSERT_EQ(m_stored->LoadStoredListDetails(), 1);
    // Nothing in this test sets a sign name, neither in the stored record nor in the settings, so
    // "Blacky" can only have been taken over from the stored nick.
    EXPECT_STREQ(m_lists->m_listBlack.front()->signName, "Blacky");
}

// One load: how many strangers are saved beforehand, and how many must remain afterwards both in
// memory and in the store.
struct StrangerLoadCase {
    std::uint32_t stored;
    std::uint32_t kept;
};

// Trimming starts above 100 entries but then goes down to 99, not 100. With 150 stored, 51 are
// dropped; with exactly 100 stored, none are.
TEST_F(StoredListsTest, StrangersOverAHundredAreTrimmedToNinetyNine)
{
    for (const StrangerLoadCase c : {StrangerLoadCase{150, 99}, StrangerLoadCase{100, 100}}) {
        SCOPED_TRACE(c.stored);
        // Each case has its own range of uids: 150 entries start at 170000 and 100 entries at
        // 120000, so a leftover of one case cannot pass for an entry of the other.
        const std::uint32_t first = 20000 + c.stored * 1000;
        for (std::uint32_t i = 0; i < c.stored; ++i)
            ASSERT_EQ(m_stored->SaveStrangerRecord(first + i), 1);
        StartRun();
        ASSERT_EQ(m_stored->LoadStrangerList(), 1);
        EXPECT_EQ(m_lists->m_listStrangers.size(), c.kept);
        EXPECT_EQ(StoredCount(kUnknownListName), c.kept);
        // The entries saved first are the ones dropped, in order. For 150 these are 170000 to
        // 170050, which leaves 170051 at the front.
        ASSERT_EQ(m_dropped.size(), c.stored - c.kept);
        for (std::size_t i = 0; i < m_dropped.size(); ++i)
            EXPECT_EQ(m_dropped[i], first + i);
        EXPECT_EQ(m_lists->m_listStrangers.front()->uid, first + (c.stored - c.kept));
        // A saved stranger has its uid in digits as nick, so the last one here is called "170149".
        EXPECT_STREQ(m_lists->m_listStrangers.back()->nick, std::to_string(first + c.stored - 1).c_str());
        // The change hook also runs for strangers that are dropped in the same load: 150 calls for
        // 99 kept records.
        EXPECT_EQ(m_changed.size(), c.stored);
        // Empty "unknown" for the next case.
        for (const auto& r : m_lists->m_listStrangers)
            m_stored->RemoveStoredEntry(kUnknownListName, r->uid);
    }
}

TEST_F(StoredListsTest, StrangerWithTotalZeroIsNotLoaded)
{
    PutRaw(kUnknownListName, 6001, "LST -tid 'lst_unknown' -uid '6001' -total '0'\n");
    // A second, ordinary entry shows that the load did run, so the absence of 6001 is due to its
    // -total '0'.
    ASSERT_EQ(m_stored->SaveStrangerRecord(6002), 1);
    ASSERT_EQ(m_stored->LoadStrangerList(), 1);
    ASSERT_EQ(m_lists->m_listStrangers.size(), 1u);
    EXPECT_EQ(m_lists->m_listStrangers.front()->uid, 6002u);
}

TEST_F(StoredListsTest, RenamedGroupRewritesOnlyTheGroupKeyOfMembers)
{
    // Uid 250 is stored as a group: its nick goes into the -group key of a GRP text, whereas a
    // member keeps its group name in its own group field.
    auto group = MakeUser(250, "Old");
    auto member = MakeUser(2001, "Member", "Old");
    SetRecordText(member->intro, "keep");
    ASSERT_EQ(m_stored->StoreUserRecord(group.get(), kContactListName), 1);
    ASSERT_EQ(m_stored->StoreUserRecord(member.get(), kContactListName), 1);
    const std::string before = StoredText(kContactListName, 2001);

    // The records in memory are renamed first, because the update takes the new texts from them.
    SetRecordText(group->nick, "New");
    SetRecordText(member->group, "New");
    ASSERT_EQ(m_stored->UpdateStoredUserRecord(group.get(), 0, 0), 1);
    ASSERT_EQ(m_stored->UpdateStoredUserRecord(member.get(), 0, 1), 1);

    EXPECT_EQ(StoredText(kContactListName, 250), "GRP -tid 'grp_add' -uid '250' -total '1' -group 'New' -UClass ''\n");
    std::string expected = before;
    // The 12 characters are the length of -group 'Old'. Everything else must stay as it was,
    // including the intro. If the key were not in the text, find would return npos and replace
    // would throw, which fails the test.
    expected.replace(expected.find("-group 'Old'"), 12, "-group 'New'");
    EXPECT_EQ(StoredText(kContactListName, 2001), expected);

    // No entry: nothing is written.
    auto absent = MakeUser(2002, "Absent");
    // The result is 1 although nothing was written, so success does not mean that an entry exists.
    EXPECT_EQ(m_stored->UpdateStoredUserRecord(absent.get(), 0, 1), 1);
    EXPECT_EQ(StoredText(kContactListName, 2002), "<missing>");
}

TEST_F(StoredListsTest, RemarkCopiesFillContactsOfTheirOwnUid)
{
    // The temporary record lives until the end of the full expression, long enough for the call
    // but no longer.
    ASSERT_EQ(m_stored->StoreUserRecord(MakeUser(2001, "A").get(), kContactListName), 1);
    SetSetting("backup_info_2001", "BUP -tid 'bup' -uid '2001' -name 'Remark A'\n");
    SetSetting("backup_info_2002", "BUP -tid 'bup' -uid '2999' -name 'Stray'\n");
    m_lists->m_listContacts.push_back(MakeUser(2001));
    m_lists->m_listContacts.push_back(MakeUser(2002));
    ASSERT_EQ(m_stored->LoadStoredListDetails(), 1);
    const UserRecord& a = *m_lists->m_listContacts.front();
    const UserRecord& b = *m_lists->m_listContacts.back();
    ASSERT_NE(a.remark, nullptr);
    EXPECT_STREQ(a.remark->name, "Remark A");
    // The remark name wins over the stored nick "A".
    EXPECT_EQ(GetUserDisplayName(&a), "Remark A");
    // A copy that names another uid still leaves a remark object, but an empty one. Code that
    // wants a remark name has to look at the text, not just at the pointer.
    ASSERT_NE(b.remark, nullptr);
    EXPECT_STREQ(b.remark->name, "");
    EXPECT_EQ(m_allRemarkRequests, 0);
}

TEST_F(StoredListsTest, SignTextsApplyToEveryList)
{
    m_lists->m_listContacts.push_back(MakeUser(2001));
    m_lists->m_listBlack.push_back(MakeUser(3001));
    m_lists->m_listStrangers.push_back(MakeUser(5001));
    // Nothing is stored for 3001. Its sign name survives that, while its sign content is cleared.
    SetRecordText(m_lists->m_listBlack.front()->signName, "KeptSign");
    SetRecordText(m_lists->m_listBlack.front()->signContent, "Dropped");
    SetSetting("sign_name_2001", "Sign");
    SetSetting("sign_content_2001", "Motto");
    SetSetting("sign_content_5001", "Stranger motto");
    ASSERT_EQ(m_stored->ApplySignTexts(), 1);
    EXPECT_STREQ(m_lists->m_listContacts.front()->signName, "Sign");
    EXPECT_STREQ(m_lists->m_listContacts.front()->signContent, "Motto");
    EXPECT_STREQ(m_lists->m_listBlack.front()->signName, "KeptSign");
    EXPECT_STREQ(m_lists->m_listBlack.front()->signContent, "");
    EXPECT_STREQ(m_lists->m_listStrangers.front()->signContent, "Stranger motto");
    // Users are reported once each, contacts first, then blacklist, then strangers. 3001 is among
    // them although it has no stored sign text.
    EXPECT_EQ(m_changed, (std::vector<std::uint32_t>{2001, 3001, 5001}));
}

// For a contact or a blacklisted user the entry in "unknown" is removed and the record from that
// list is returned, still owned by the list. Someone who is only a stranger gives null and keeps
// the entry.
TEST_F(StoredListsTest, DropStrangerEntryOnlyForListedUsers)
{
    for (std::uint32_t uid : {2001u, 3001u, 5001u})
        ASSERT_EQ(m_stored->SaveStrangerRecord(uid), 1);
    m_lists->m_listContacts.push_back(MakeUser(2001));
    m_lists->m_listBlack.push_back(MakeUser(3001));
    m_lists->m_listStrangers.push_back(MakeUser(5001));
    EXPECT_EQ(m_stored->DropStrangerEntry(2001), m_lists->m_listContacts.front().get());
    EXPECT_EQ(m_stored->DropStrangerEntry(3001), m_lists->m_listBlack.front().get());
    EXPECT_EQ(m_stored->DropStrangerEntry(5001), nullptr);
    EXPECT_EQ(StoredText(kUnknownListName, 2001), "<missing>");
    EXPECT_EQ(StoredText(kUnknownListName, 3001), "<missing>");
    EXPECT_NE(StoredText(kUnknownListName, 5001), "<missing>");
}

TEST_F(StoredListsTest, LoginListKeepsOneEntryPerUser)
{
    std::vector<LoginListEntry> entries;
    // Before the first login is stored, reading reports failure and leaves the vector empty.
    EXPECT_FALSE(ReadLoginList(&entries));
    EXPECT_TRUE(entries.empty());

    ASSERT_TRUE(StoreLoginListEntry(10000, "INF -tid 'inf_self' -uid '10000' -username 'first'\n"));
    ASSERT_TRUE(StoreLoginListEntry(10001, "INF -tid 'inf_self' -uid '10001'\n"));
    // The second text for 10000 replaces the first in its place: there are still two entries, and
    // 10000 stays in front of 10001.
    ASSERT_TRUE(StoreLoginListEntry(10000, "INF -tid 'inf_self' -uid '10000' -username 'renamed'\n"));
    ASSERT_TRUE(ReadLoginList(&entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].uid, 10000u);
    EXPECT_EQ(entries[0].name, "renamed");
    EXPECT_EQ(entries[1].uid, 10001u);
    EXPECT_EQ(entries[1].name, "");
    // The login list uses the store of uid 0. False shows that neither the reads nor the writes
    // above left it open.
    EXPECT_FALSE(VormmngCloseLists(0, 0));
}

TEST(StoredListsUnavailable, StoreThatCannotOpenAsksTheServerForEverything)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    VormmngStartup();
    // A root below a plain file: no store can be opened there.
    VormmngSetRootFolder((dir.filePath("file") + "/").toUtf8().constData());
    {
        // The inner block ends the lists and the CStoredLists before the library is shut down
        // below.
        CUserLists lists;
        lists.SetLoginUid(kLoginUid);
        lists.m_listContacts.push_back(MakeUser(2001));
        CStoredLists stored(lists);
        int allInfo = 0;
        CStoredLists::Hooks hooks;
        // Only this hook is set. Calling an empty std::function throws, so the failing paths below
        // must not call the others unchecked.
        hooks.requestAllInfo = [&allInfo] { ++allInfo; };
        stored.SetHooks(std::move(hooks));
        EXPECT_EQ(stored.LoadStoredListDetails(), 0);
        EXPECT_EQ(allInfo, 1);
        EXPECT_EQ(stored.LoadStrangerList(), 0);
        EXPECT_EQ(stored.ApplySignTexts(), 0);
        EXPECT_EQ(stored.StoreUserRecord(lists.m_listContacts.front().get(), kContactListName), 0);
        EXPECT_EQ(stored.SaveStrangerRecord(5001), 0);
        // These two calls return nothing; the test is that they come back without a store.
        stored.StoreRecordText(lists.m_listContacts.front().get(), "INF -tid 'x' -uid '2001'\n", 0);
        stored.CloseListStore(1);
        std::vector<LoginListEntry> entries;
        EXPECT_FALSE(ReadLoginList(&entries));
        EXPECT_FALSE(StoreLoginListEntry(1, "x"));
    }
    VormmngShutdown();
    VormmngFinish();
}

} // namespace
