/*
 * Sends contact, group, authorization, search, profile and update requests over a loopback
 * connection and compares the wire text with what is expected. Tables of label, call and expected
 * message go to ExpectSent, while ExpectRefused takes bare calls that must put nothing on the
 * wire. Together they fix three outcomes for odd input: a fallback value, a parameter left out of
 * a message that still goes, or a refusal of the whole request. The last test drops the
 * connection, so it covers the requests' return values and printed text when there is nothing to
 * send on.
 */
#include "CommandMessage.h"
#include "ContactRequests.h"
#include "ProfileRequests.h"
#include "ServerConnection.h"
#include "ServerLoopback.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using loopback::MainConnectionTest;

using ContactRequests = MainConnectionTest;

// Tests that go through the same loopback connection: first one call that yields two messages,
// then a table of single requests with the exact text each one writes.
TEST_F(ContactRequests, ListsDetailsPresenceAndContacts)
{
    // One successful call writes two messages, so both have to be read here, in this order, before
    // the table below starts comparing what arrives.
    ASSERT_EQ(1, SendListRequest());
    EXPECT_EQ("LST -tid 'tid_contact' -item 'contact'", Received());
    EXPECT_EQ("LST -tid 'tid_black' -item 'black'", Received());

    // Most ids join a prefix for the purpose with the uid, zero-padded to eight digits: 12345
    // under del_con gives del_con00012345. Unknown kinds such as 9 and -1 do not fail but go out
    // as inf_init. The uid 3000000000 is above 2147483647, so it would turn negative if a step
    // treated it as a signed 32-bit number.
    ExpectSent({
        {"details, kind meeting", [] { return SendInfoRequest(12345, INFO_KIND_MEETING); }, "INF -tid 'inf_mee' -uid '12345'"},
        {"details, kind friend", [] { return SendInfoRequest(12345, INFO_KIND_FRIEND); }, "INF -tid 'inf_fre' -uid '12345'"},
        {"details, kind new", [] { return SendInfoRequest(12345, INFO_KIND_NEW); }, "INF -tid 'inf_new' -uid '12345'"},
        {"details, kind see", [] { return SendInfoRequest(12345, INFO_KIND_SEE); }, "INF -tid 'inf_see' -uid '12345'"},
        {"details, kind init", [] { return SendInfoRequest(12345, INFO_KIND_INIT); }, "INF -tid 'inf_init' -uid '12345'"},
        {"details, kind message", [] { return SendInfoRequest(3000000000u, INFO_KIND_MESSAGE); }, "INF -tid 'inf_msg' -uid '3000000000'"},
        {"details, unknown kind 9", [] { return SendInfoRequest(12345, 9); }, "INF -tid 'inf_init' -uid '12345'"},
        {"details, unknown kind -1", [] { return SendInfoRequest(12345, -1); }, "INF -tid 'inf_init' -uid '12345'"},
        {"presence", [] { return SendStatusChange("busy"); }, "CHG -tid 'chg_0231' -status 'busy'"},
        {"delete contact", [] { return BuildDeleteContact(12345, 0); }, "DEL -tid 'del_con00012345' -item 'contact' -uid '12345'"},
        {"delete black entry", [] { return BuildDeleteContact(12345, 1); }, "DEL -tid 'del_bla00012345' -item 'black' -uid '12345'"},
        {"add stranger", [] { return SendAddContact(12345, ADD_KIND_UNKNOWN); }, "ADD -tid 'add_unk00012345' -item 'contact' -uid '12345'"},
        {"add from black", [] { return SendAddContact(12345, ADD_KIND_BLACK); }, "ADD -tid 'add_bla00012345' -item 'contact' -uid '12345'"},
        {"add from search", [] { return SendAddContact(12345, ADD_KIND_QUERY); }, "ADD -tid 'add_qry00012345' -item 'contact' -uid '12345'"},
        {"add back", [] { return SendAddContact(12345, ADD_KIND_BACKUP); }, "ADD -tid 'add_bak00012345' -item 'contact' -uid '12345'"},
        {"black list add", [] { return SendBlackListAdd(12345); }, "ADD -tid 'cut_00012345' -item 'black' -uid '12345'"},
    });
}

TEST_F(ContactRequests, GroupsAuthorizationAndSearch)
{
    // One character more than a value may have. The lambdas below capture it by reference, so it
    // has to live until ExpectSent has run them.
    const std::string tooLong(CMD_MSG_MAX_VALUE_LEN + 1, 'v');
    // A quote inside a value is doubled, so b's travels as 'b''s'. An overlong new group name or
    // authorization result loses its whole parameter, and the rest of the message is still sent.
    // In the authorization request the fourth argument picks the id prefix, 0 for aut_qry and 1
    // for aut_bak, and an empty text is still written as -content ''. Eight digits is a minimum
    // width: 3000000000 keeps its ten digits. The search ids pad to ten instead, so 7 becomes
    // qry_0000000007.
    ExpectSent({
        {"group list", [] { return SendGroupListRequest(OWN); }, "GRP -tid 'tid_group' -cmd 'list'"},
        {"group add", [] { return SendGroupAdd("friends"); }, "GRP -tid 'grp_add' -cmd 'add' -group 'friends'"},
        {"group delete", [] { return SendGroupDelete("old"); }, "GRP -tid 'grp_del' -cmd 'del' -group 'old'"},
        {"group rename", [] { return SendGroupRename("a", "b's"); }, "GRP -tid 'grp_rename' -cmd 'rename' -oldgroup 'a' -newgroup 'b''s'"},
        {"group rename, new name too long", [&] { return SendGroupRename("a", tooLong.c_str()); }, "GRP -tid 'grp_rename' -cmd 'rename' -oldgroup 'a'"},
        {"group move", [] { return SendGroupMove("friends", 3000000000u); }, "GRP -tid 'grp_move' -cmd 'move' -group 'friends' -uid '3000000000'"},
        {"authorization answer", [] { return SendAuthAnswer(12345, "contact", "yes"); },
         "AUT -tid 'aut_res00012345' -src '10001' -dst '12345' -timenow 'T' -item 'contact' -result 'yes'"},
        {"authorization answer, result too long", [&] { return SendAuthAnswer(12345, "contact", tooLong.c_str()); },
         "AUT -tid 'aut_res00012345' -src '10001' -dst '12345' -timenow 'T' -item 'contact'"},
        {"authorization request", [] { return BuildAuthRequest(12345, "contact", "go", 0, "it's me"); },
         "AUT -tid 'aut_qry00012345' -src '10001' -dst '12345' -item 'contact' -request 'go' -timenow 'T' -type 'txt' "
         "-content 'it''s me'"},
        {"authorization request again", [] { return BuildAuthRequest(3000000000u, "contact", "go", 1, ""); },
         "AUT -tid 'aut_bak3000000000' -src '10001' -dst '3000000000' -item 'contact' -request 'go' -timenow 'T' "
         "-type 'txt' -content ''"},
        {"search by nick", [] { return SendQuery("nick", "bob", 7); }, "QRY -tid 'qry_0000000007' -cond 'nick' -nick 'bob'"},
        {"bsm", [] { return SendQueryBsm(12345); }, "QRY -tid 'bsm_0000012345' -cond 'uid' -uid '12345'"},
        {"sta", [] { return SendQuerySta(12345); }, "QRY -tid 'sta_0000012345' -cond 'uid' -uid '12345'"},
        {"qtc", [] { return SendQueryQtc(12345); }, "QRY -tid 'qtc_0000012345' -cond 'uid' -uid '12345'"},
    });
}

// Fills the profile with short text values that all differ, so two text fields written under each
// other's names would show up in the expected message.
ProfileValues SampleProfile()
{
    ProfileValues p;
    p.nick = "Bob";
    p.password = "pw";
    p.portrait = 3;
    p.gender = 1;
    p.birth = "19900101";
    p.country = 86;
    p.province = 11;
    p.city = "C";
    p.intro = "hi";
    p.name = "Robert";
    p.zip = "100000";
    p.blood = 2;
    p.constell = 5;
    p.marry = 1;
    p.profes = 4;
    p.address = "A";
    p.homepage = "H";
    p.email = "b@x";
    p.mobile = "M";
    p.phone = "P";
    p.infosec = 1;
    p.netsec = 2;
    return p;
}

TEST_F(ContactRequests, ProfileRegistrationAndUpdate)
{
    // The part that the profile change and the registration have in common, in wire order. The
    // change then adds -infosec and -netsec, while the registration adds -swhid and leaves those
    // two out.
    const std::string profileWire = "-nick 'Bob' -passwd 'pw' -portrait '3' -gender '1' -birth '19900101' "
                                    "-country '86' -province '11' -city 'C' -intro 'hi' -name 'Robert' "
                                    "-zip '100000' -blood '2' -constell '5' -marry '1' -profes '4' -address 'A' "
                                    "-homepage 'H' -email 'b@x' -mobile 'M' -phone 'P'";
    const std::string tooLong(CMD_MSG_MAX_VALUE_LEN + 1, 'v');
    // An overlong introduction only drops -intro from the registration. The nick is treated more
    // strictly: RefusedRequestsSendNothing shows that an overlong one stops the profile change.
    ProfileValues longIntro = SampleProfile();
    longIntro.intro = tooLong.c_str();
    // Left as constructed, to show that unset fields are still written: numbers as '0' and texts
    // as ''. With the uid 3000000000 it also shows that the mod_ id takes ten digits.
    ProfileValues empty;
    ExpectSent({
        {"profile", [] { return SendModifyProfile(OWN, SampleProfile()); },
         "MOD -tid 'mod_00010001' " + profileWire + " -infosec '1' -netsec '2'"},
        {"registration", [] { return SendRegister(SampleProfile(), "sw1"); },
         "REG -tid 'reg_tid' " + profileWire + " -swhid 'sw1'"},
        {"registration, introduction too long", [&] { return SendRegister(longIntro, "sw1"); },
         "REG -tid 'reg_tid' -nick 'Bob' -passwd 'pw' -portrait '3' -gender '1' -birth '19900101' -country '86' "
         "-province '11' -city 'C' -name 'Robert' -zip '100000' -blood '2' -constell '5' -marry '1' -profes '4' "
         "-address 'A' -homepage 'H' -email 'b@x' -mobile 'M' -phone 'P' -swhid 'sw1'"},
        {"empty profile", [&] { return SendModifyProfile(3000000000u, empty); },
         "MOD -tid 'mod_3000000000' -nick '' -passwd '' -portrait '0' -gender '0' -birth '' -country '0' "
         "-province '0' -city '' -intro '' -name '' -zip '' -blood '0' -constell '0' -marry '0' -profes '0' "
         "-address '' -homepage '' -email '' -mobile '' -phone '' -infosec '0' -netsec '0'"},
        {"update check", [] { return SendUpdateRequest("Vorlan"); }, "UDT -tid 'udt_012' -cmd 'request' -product 'Vorlan'"},
    });
}

// Here the request must not go out at all, unlike the cases above where only the overlong
// parameter is missing.
TEST_F(ContactRequests, RefusedRequestsSendNothing)
{
    const std::string tooLong(CMD_MSG_MAX_VALUE_LEN + 1, 'v');
    ProfileValues longNick = SampleProfile();
    longNick.nick = tooLong.c_str();
    // The add kinds 4 and -1 have no fallback, in contrast to unknown detail kinds. A group list
    // can be requested for OWN but not for OWN + 1. The search condition is also written as a
    // parameter name, as in -cond 'nick' -nick 'bob', so one with a space in it is refused. For an
    // authorization request an overlong text refuses the message, although an overlong result in
    // an authorization answer is merely left out.
    ExpectRefused({
        [] { return SendAddContact(12345, 4); },
        [] { return SendAddContact(12345, -1); },
        [] { return SendGroupListRequest(OWN + 1); },
        [&] { return SendStatusChange(tooLong.c_str()); },
        [] { return SendStatusChange(nullptr); },
        [&] { return SendQuery("nick", tooLong.c_str(), 1); },
        [] { return SendQuery("two words", "x", 1); },
        [&] { return BuildAuthRequest(12345, "contact", "go", 0, tooLong.c_str()); },
        [&] { return SendModifyProfile(OWN, longNick); },
    });
}

// Tells two states apart: a connection the other side has dropped, and one that was closed locally
// afterwards.
TEST_F(ContactRequests, ClosedConnectionSendsNothing)
{
    log.Control("DROP");
    // The drop is reported by an event, so the test waits for it. Without the wait, the requests
    // below could still find the connection open.
    ASSERT_TRUE(owner.WaitCode(SRVMSG_CLOSED_EARLY));
    EXPECT_EQ(0, SendListRequest());
    // Output is captured only around the authorization request, which prints a question asking
    // whether to log on to the server again. The list request before it is checked by its return
    // value alone.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, BuildAuthRequest(12345, "contact", "go", 0, "hi"));
    EXPECT_EQ("连接已经关闭, 是否重新登录服务器?\n", testing::internal::GetCapturedStdout());

    // After the local close the same authorization request still returns 0 but no longer prints
    // the question, and the other two requests are silent as well.
    CloseServerSocket();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, BuildAuthRequest(12345, "contact", "go", 0, "hi"));
    EXPECT_EQ(0, SendInfoRequest(12345, INFO_KIND_INIT));
    EXPECT_EQ(0, SendUpdateRequest("Vorlan"));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

} // namespace
