/*
 * Feeds server replies as message text to the handlers for LST, GRP, CHG, ADD, AUT, INF and QRY
 * and checks the records that come out. A handler reads the fields, fills a record and raises an
 * event; Owner gets the event code with a pointer to the record and copies it by type, so a test
 * can look at it after the call. A dropped message returns 0 and raises nothing, but some messages
 * return 1 without an event, which is why tests compare owner.codes besides the return value.
 */
#include "ContactReplies.h"
#include "ServerEvents.h"
#include "ServerLoopback.h"
#include "ServerOwner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Keeps a copy of the record of every kind of event these handlers raise.
class Owner : public loopback::EventOwner {
public:
    // Contact and group entries share this record, and each event overwrites the copy before it,
    // so a test has to check one entry before it handles the next.
    ContactListRecord list;
    PresenceRecord presence;
    AddedByRecord addedBy;
    AuthRecord auth;
    // Null until the first event of its kind, which lets a test tell a missing event from an empty
    // record.
    std::unique_ptr<UserInfoRecord> info;
    std::unique_ptr<UserQueryRecord> query;

protected:
    void Keep(UINT code, const void* p) override
    {
        // Only the code says what p points to, so each case must cast to the record that belongs
        // to its event.
        switch (code) {
        case SRVMSG_CONTACT_LIST:
        case SRVMSG_GROUP_LIST:
            list = *static_cast<const ContactListRecord*>(p);
            break;
        case SRVMSG_PRESENCE:
            presence = *static_cast<const PresenceRecord*>(p);
            break;
        case SRVMSG_ADDED_BY:
            addedBy = *static_cast<const AddedByRecord*>(p);
            break;
        case SRVMSG_AUTH:
            auth = *static_cast<const AuthRecord*>(p);
            break;
        case SRVMSG_USER_INFO:
            // Replaces and frees the earlier copy; references into it end with the next event of
            // this kind.
            info = std::make_unique<UserInfoRecord>(*static_cast<const UserInfoRecord*>(p));
            break;
        case SRVMSG_QUERY_RESULT:
            query = std::make_unique<UserQueryRecord>(*static_cast<const UserQueryRecord*>(p));
            break;
        default:
            break;
        }
    }
};

using ContactReplies = loopback::HandlerTest<Owner>;

TEST_F(ContactReplies, ListEntryIsRebuiltAsOneStoredMessage)
{
    // The stored message is written anew in a fixed key order: marry moves to the end, the unknown
    // extra is dropped, and the absent email comes in as '0', as does blood.
    ASSERT_EQ(1, HandleLst("LST -tid 'tid_contact' -total '2' -number '1' -uid '12345' -nick 'Bob' -marry '1' "
                           "-extra 'dropped' -group 'Friends' -name 'Rob' -city 'it''s'\n"));
    EXPECT_STREQ("tid_contact", owner.list.tid);
    EXPECT_EQ(2, owner.list.total);
    EXPECT_EQ(1, owner.list.number);
    EXPECT_EQ(CONTACT_LIST_KIND_CONTACTS, owner.list.kind);
    EXPECT_EQ(12345u, owner.list.uid);
    EXPECT_STREQ("Bob", owner.list.nick);
    EXPECT_STREQ("Friends", owner.list.group);
    EXPECT_STREQ("LST -tid 'tid_contact' -total '2' -number '1' -uid '12345' -nick 'Bob' -name 'Rob' -email '0' "
                 "-city 'it''s' -group 'Friends' -blood '0' -marry '1'\n",
                 owner.list.message);

    // Without nick the uid stands in for it, and group is written empty. Absent name, city and
    // marry are left out instead of getting a default. The changed tid is what makes this entry
    // one of the black list.
    ASSERT_EQ(1, HandleLst("LST -tid 'tid_black' -total '1' -number '1' -uid '12345'\n"));
    EXPECT_EQ(CONTACT_LIST_KIND_BLACK, owner.list.kind);
    EXPECT_STREQ("12345", owner.list.nick);
    EXPECT_STREQ("", owner.list.group);
    EXPECT_STREQ("LST -tid 'tid_black' -total '1' -number '1' -uid '12345' -nick '12345' -email '0' -group '' "
                 "-blood '0'\n",
                 owner.list.message);

    // An empty contact list still raises an event, with number 0 and no message; the count of
    // three below includes it.
    ASSERT_EQ(1, HandleLst("LST -tid 'tid_contact' -total '0'\n"));
    EXPECT_EQ(0, owner.list.total);
    EXPECT_EQ(0, owner.list.number);
    EXPECT_STREQ("", owner.list.message);
    EXPECT_EQ(3u, owner.codes.size());
}

TEST_F(ContactReplies, GroupListEntries)
{
    const char msg[] = "GRP -tid 'tid_group' -total '3' -number '2' -group 'Work'\n";
    ASSERT_EQ(1, HandleGrp(msg));
    EXPECT_EQ(3, owner.list.total);
    EXPECT_EQ(2, owner.list.number);
    EXPECT_STREQ("Work", owner.list.group);
    EXPECT_EQ(CONTACT_LIST_KIND_GROUPS, owner.list.kind);
    EXPECT_STREQ(msg, owner.list.message);

    // An empty group list says nothing.
    ASSERT_EQ(1, HandleGrp("GRP -tid 'tid_group' -total '0'\n"));
    // Only the first call shows up here, although the second returned 1 as well.
    EXPECT_EQ((std::vector<UINT>{SRVMSG_GROUP_LIST}), owner.codes);
}

TEST_F(ContactReplies, PresenceChanges)
{
    ASSERT_EQ(1, HandleChg("CHG -uid '12345' -status 'online' -uip '1.2.3.4:5'\n"));
    EXPECT_EQ(12345u, owner.presence.uid);
    EXPECT_STREQ("online", owner.presence.status);
    EXPECT_STREQ("1.2.3.4:5", owner.presence.uip);

    // A logout may come without uip and gets a fixed text in its place; the same gap drops an
    // online change further down.
    ASSERT_EQ(1, HandleChg("CHG -uid '12345' -status 'logout'\n"));
    EXPECT_STREQ("logout", owner.presence.status);
    EXPECT_STREQ("no uip!", owner.presence.uip);

    struct Case {
        const char* msg;
        const char* trace;
    } dropped[] = {
        {"CHG -status 'online' -uip 'x'\n", "uid error, maybe server busy!\n"},
        {"CHG -uid '1' -uip 'x'\n", "status error, maybe server busy!\n"},
        {"CHG -uid '1' -status 'online'\n", "uip error, maybe server busy!\n"},
    };
    for (const Case& c : dropped) {
        SCOPED_TRACE(c.msg);
        // The trace goes to standard output, so it is caught around this one call and compared as
        // a whole.
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, HandleChg(c.msg));
        EXPECT_EQ(c.trace, testing::internal::GetCapturedStdout());
    }
    // Only the two accepted changes raised events.
    EXPECT_EQ(2u, owner.codes.size());
}

TEST_F(ContactReplies, AddedByAndAuthorization)
{
    ASSERT_EQ(1, HandleAdd("ADD -item 'contact' -uid '12345'\n"));
    EXPECT_STREQ("contact", owner.addedBy.item);
    EXPECT_EQ(12345u, owner.addedBy.uid);

    ASSERT_EQ(1, HandleAut("AUT -tid 'aut_qry00010002' -src '12345' -dst '10002' -item 'contact' -request 'go' "
                           "-timenow '20261214' -type 'txt' -content 'hi'\n"));
    EXPECT_STREQ("aut_qry00010002", owner.auth.tid);
    EXPECT_EQ(12345u, owner.auth.src);
    EXPECT_STREQ("contact", owner.auth.item);
    EXPECT_STREQ("20261214", owner.auth.timenow);
    EXPECT_STREQ("txt", owner.auth.type);
    EXPECT_STREQ("hi", owner.auth.content);
    // Without a result key the flag stays 0, which keeps a request apart from an answer; the
    // second message carries result and sets it.
    EXPECT_EQ(0, owner.auth.hasResult);

    ASSERT_EQ(1, HandleAut("AUT -tid 'aut_res00010002' -src '12345' -dst '10002' -result 'yes'\n"));
    EXPECT_EQ(1, owner.auth.hasResult);
    EXPECT_STREQ("yes", owner.auth.result);
}

TEST_F(ContactReplies, DroppedMessagesRaiseNothing)
{
    // These lack a needed key, except for two: an AUT whose dst is 10003 where 10002 is taken, and
    // a bsm tid whose number 999 is refused although 12345 is accepted in the status answers
    // below.
    const char* dropped[] = {
        "LST -total '1' -number '1' -uid '1'\n",
        "LST -tid 'tid_contact' -number '1' -uid '1'\n",
        "LST -tid 'tid_contact' -total '1' -uid '1'\n",
        "LST -tid 'tid_contact' -total '1' -number '1'\n",
        "GRP -total '1' -number '1' -group 'g'\n",
        "GRP -tid 't' -number '1' -group 'g'\n",
        "GRP -tid 't' -total '1' -group 'g'\n",
        "GRP -tid 't' -total '1' -number '1'\n",
        "ADD -item 'contact'\n",
        "AUT -src '1' -dst '10002'\n",
        "AUT -tid 't' -dst '10002'\n",
        "AUT -tid 't' -src '1'\n",
        "AUT -tid 't' -src '1' -dst '10003'\n",
        "INF -tid 'inf_init' -nick 'x'\n",
        "INF -uid '12345' -nick 'x'\n",
        "QRY -cond 'webmsg' -nick 'x'\n",
        "QRY -cond 'webmsg' -nummsg '2'\n",
        "QRY -uid '12345'\n",
        "QRY -tid 'bsm_0000000999'\n",
        "QRY -tid 'qry_0000000001' -nick 'x'\n",
    };
    for (const char* msg : dropped) {
        SCOPED_TRACE(msg);
        // The lines mix several commands, so each goes through the dispatch table, which picks the
        // handler.
        EXPECT_EQ(0, loopback::DispatchByTable(msg));
    }
    // A negative count of web messages ends quietly.
    EXPECT_EQ(1, HandleQry("QRY -cond 'webmsg' -nummsg '-1' -nick 'x'\n"));
    // Covers the negative count too: that message returned 1 and still raised no event.
    EXPECT_TRUE(owner.codes.empty());
}

TEST_F(ContactReplies, PresenceNumbers)
{
    struct Case {
        // Numbers outside 10 to 18 also read as "logout", but with class 1, whereas number 10
        // gives class 2. Testing the keyword alone would not tell them apart.
        std::int32_t number;
        const char* keyword;
        std::uint32_t presenceClass;
    } cases[] = {
        {10, "logout", 2}, {11, "hide", 2},  {12, "away", 1},  {13, "online", 0}, {14, "phone", 1},
        {15, "busy", 1},   {16, "idle", 0},  {17, "sleep", 1}, {18, "rest", 1},   {9, "logout", 1},
        {19, "logout", 1}, {0, "logout", 1},
    };
    for (const Case& c : cases) {
        UserRecord user;
        SetPresenceFromNumber(user, c.number);
        EXPECT_STREQ(c.keyword, user.status) << c.number;
        EXPECT_EQ(c.presenceClass, user.presenceClass) << c.number;
    }
}

TEST_F(ContactReplies, UserDetails)
{
    // Three pairs of keys compete for one member each: username beats name, UClass beats company
    // and power beats homepage. The values differ so that the checks show which one won.
    const char msg[] = "INF -tid 'inf_init' -uid '12345' -phone 'P' -nick 'Bob' -status '15' -country '86' "
                       "-name 'N' -username 'U' -company 'Co' -email 'E' -intro 'I' -portrait '7' -netsec '1' "
                       "-infosec '2' -gender '1' -birth '1990' -province '11' -city 'C' -mobile 'M' -address 'A' "
                       "-homepage 'H' -power 'PW' -blood '3' -profes '4' -constell '5' -marry '1' -group 'G' "
                       "-utype '2' -isGSF 'true' -isGSM 'yes' -maxGSF '9' -maxGSM '8' -UClass 'UC' -signa 'S'\n";
    ASSERT_EQ(1, HandleInf(msg));
    ASSERT_TRUE(owner.info);
    // Refers to the copy Owner holds now. The second HandleInf replaces that copy, so the checks
    // after it go through owner.info again.
    const UserRecord& u = owner.info->user;
    EXPECT_STREQ("inf_init", owner.info->tid);
    EXPECT_STREQ(msg, owner.info->message);
    EXPECT_EQ(12345u, u.uid);
    EXPECT_STREQ("P", u.phone);
    EXPECT_STREQ("Bob", u.nick);
    // Status 15 gives the same keyword and class as in PresenceNumbers.
    EXPECT_STREQ("busy", u.status);
    EXPECT_EQ(1u, u.presenceClass);
    EXPECT_EQ(86, u.country);
    EXPECT_STREQ("U", u.name);
    EXPECT_STREQ("UC", u.company);
    EXPECT_STREQ("E", u.email);
    EXPECT_STREQ("I", u.intro);
    EXPECT_EQ(7, u.portrait);
    EXPECT_EQ(1, u.netsec);
    EXPECT_EQ(2, u.infosec);
    EXPECT_EQ(1, u.gender);
    EXPECT_STREQ("1990", u.birth);
    EXPECT_EQ(11, u.province);
    EXPECT_STREQ("C", u.city);
    EXPECT_STREQ("M", u.mobile);
    EXPECT_STREQ("A", u.address);
    EXPECT_STREQ("PW", u.homepage);
    EXPECT_EQ(3, u.blood);
    EXPECT_EQ(4, u.profes);
    EXPECT_EQ(5, u.constell);
    EXPECT_EQ(1, u.marry);
    EXPECT_STREQ("G", u.group);
    EXPECT_EQ(2u, u.utype);
    EXPECT_EQ(1u, u.isGSF);
    // The word 'true' sets a flag; 'yes' does not.
    EXPECT_EQ(0u, u.isGSM);
    EXPECT_EQ(9, u.maxGSF);
    EXPECT_EQ(8, u.maxGSM);
    EXPECT_STREQ("S", u.signContent);

    // Without status: logged out, the class as a new record has it; "name" serves without "username".
    ASSERT_EQ(1, HandleInf("INF -tid 'inf_new' -uid '12345' -name 'N' -company 'Co'\n"));
    EXPECT_STREQ("logout", owner.info->user.status);
    EXPECT_EQ(3u, owner.info->user.presenceClass);
    EXPECT_STREQ("N", owner.info->user.name);
    EXPECT_STREQ("Co", owner.info->user.company);
    // A missing utype reads as 1.
    EXPECT_EQ(1u, owner.info->user.utype);
}

TEST_F(ContactReplies, SearchAndStatusAnswers)
{
    ASSERT_EQ(1, HandleQry("QRY -tid 'qry_0000000042' -uid '12345' -nick 'Bob' -status '13' -country '86' "
                           "-username 'U' -company 'Co' -portrait '7' -gender '1' -birth '1990' -province '11' "
                           "-city 'C' -power 'PW' -profes '4' -utype '2' -logintm '2026-12-14' -signa 'S' "
                           "-email 'E' -phone 'P' -blood '3'\n"));
    ASSERT_TRUE(owner.query);
    // Good only until the next query event, so the cases below read owner.query directly.
    const UserQueryRecord& q = *owner.query;
    EXPECT_EQ(USER_QUERY_KIND_SEARCH, q.kind);
    // The digits behind "qry_" are the serial as a decimal number: 0000000042 gives 42.
    EXPECT_EQ(42, q.serial);
    EXPECT_EQ(12345u, q.user.uid);
    EXPECT_STREQ("Bob", q.user.nick);
    EXPECT_STREQ("online", q.user.status);
    EXPECT_EQ(0u, q.user.presenceClass);
    EXPECT_EQ(86, q.user.country);
    // A search answer takes name from company even though username is present, unlike INF, where
    // username wins.
    EXPECT_STREQ("Co", q.user.name);
    EXPECT_STREQ("Co", q.user.company);
    EXPECT_EQ(7, q.user.portrait);
    EXPECT_EQ(1, q.user.gender);
    EXPECT_STREQ("1990", q.user.birth);
    EXPECT_EQ(11, q.user.province);
    EXPECT_STREQ("C", q.user.city);
    EXPECT_STREQ("PW", q.user.homepage);
    EXPECT_EQ(4, q.user.profes);
    EXPECT_EQ(2u, q.user.utype);
    EXPECT_STREQ("2026-12-14", q.user.loginTime);
    EXPECT_STREQ("S", q.user.signContent);
    // Keys a search answer does not take.
    EXPECT_STREQ("", q.user.email);
    EXPECT_STREQ("", q.user.phone);
    EXPECT_EQ(0, q.user.blood);

    // None of these tids starts with "qry_", so the serial stays -1. The bsm line has no uid key
    // and its uid comes from the digits of the tid. The prefix web_ still counts as a search.
    // Without status the keyword stays empty and the class 3, while INF writes "logout" in that
    // case.
    struct Case {
        const char* msg;
        std::int32_t kind;
        std::int32_t serial;
        std::uint32_t uid;
        const char* status;
        std::uint32_t presenceClass;
    } cases[] = {
        {"QRY -tid 'bsm_0000012345'\n", USER_QUERY_KIND_BSM, -1, 12345, "", 3},
        {"QRY -tid 'sta_0000012345' -uid '12345' -status '11'\n", USER_QUERY_KIND_STA, -1, 12345, "hide", 2},
        {"QRY -tid 'qtc_0000012345' -uid '12345'\n", USER_QUERY_KIND_QTC, -1, 12345, "", 3},
        {"QRY -tid 'web_1' -uid '5000'\n", USER_QUERY_KIND_SEARCH, -1, 5000, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        ASSERT_EQ(1, HandleQry(c.msg));
        EXPECT_EQ(c.kind, owner.query->kind);
        EXPECT_EQ(c.serial, owner.query->serial);
        EXPECT_EQ(c.uid, owner.query->user.uid);
        EXPECT_STREQ(c.status, owner.query->user.status);
        EXPECT_EQ(c.presenceClass, owner.query->user.presenceClass);
    }

    // Here cond selects the kind and no tid or uid is needed; nummsg becomes the count.
    ASSERT_EQ(1, HandleQry("QRY -cond 'webmsg' -nummsg '3' -nick 'news'\n"));
    EXPECT_EQ(USER_QUERY_KIND_WEB_MESSAGES, owner.query->kind);
    EXPECT_EQ(3, owner.query->count);
    EXPECT_STREQ("news", owner.query->user.nick);
}

} // namespace
