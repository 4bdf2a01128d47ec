/*
 * Turns the server's contact, presence, authorization and user replies into records and raises
 * each as a server event. A handler checks the fields it cannot do without, fills a local record
 * from the rest and passes its address to RaiseServerEvent, so that address is valid only until
 * the handler returns. A result of 0 means that a required field was missing or the message was
 * not accepted, and no event was raised. A result of 1 means handled, which in a few cases also
 * happens without an event.
 */
#include "ContactReplies.h"

#include "MessageFields.h"
#include "MessageWriter.h"
#include "ServerEvents.h"
#include "ServerOwner.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// The profile keys a list entry carries, in the order the rebuilt entry keeps them.
const char* const kListEntryKeys[] = {"name",     "email",    "intro", "portrait", "netsec", "infosec", "gender",
                                      "birth",    "province", "city",  "phone",    "mobile", "address", "homepage",
                                      "group",    "blood",    "profes", "constell", "marry"};

// The value written for a key the entry lacks; null leaves the key out.
const char* ListEntryDefault(const char* key)
{
    if (std::strcmp(key, "email") == 0 || std::strcmp(key, "blood") == 0)
        return "0";
    // Unlike null, the empty string passes the caller's pointer test, so "group" is still handed
    // to the writer.
    if (std::strcmp(key, "group") == 0)
        return "";
    return nullptr;
}

// Returns 0 so that a handler can print the reason and fail in a single return statement.
int Trace(const char* text)
{
    std::fputs(text, stdout);
    return 0;
}

// A missing key leaves the field at its former value. The number is read as 32 bits signed and
// then cast without a range check, so a narrower or unsigned field may hold a different number
// than the text.
template <typename T>
void ReadNumber(const char* msg, const char* key, T& field)
{
    std::int32_t value = 0;
    if (ReadIntField(msg, key, value))
        field = static_cast<T>(value);
}

// Just the exact text "true" sets the flag; "1" or "True" clears it, and a missing key leaves it
// as it was.
void ReadFlag(const char* msg, const char* key, std::uint32_t& field)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE];
    if (CommandMessageGetField(msg, key, value, sizeof value))
        field = std::strcmp(value, "true") == 0 ? 1 : 0;
}

// The presence number of "status"; false (record untouched) when the key is missing.
bool ReadStatus(const char* msg, UserRecord& user)
{
    std::int32_t number = 0;
    if (!ReadIntField(msg, "status", number))
        return false;
    SetPresenceFromNumber(user, number);
    return true;
}

// Reads the details of an "INF" answer; where two keys fill one member, the later one wins.
void ReadInfoFields(const char* msg, UserRecord& user)
{
    ReadTextField(msg, "phone", user.phone);
    ReadTextField(msg, "nick", user.nick);
    // Without a status only the text is set; presenceClass keeps the value the record began with.
    if (!ReadStatus(msg, user))
        SetRecordText(user.status, "logout");
    ReadNumber(msg, "country", user.country);
    // "name" is a fallback, consulted only when "username" cannot be read.
    if (!ReadTextField(msg, "username", user.name))
        ReadTextField(msg, "name", user.name);
    ReadTextField(msg, "company", user.company);
    ReadTextField(msg, "email", user.email);
    ReadTextField(msg, "intro", user.intro);
    ReadNumber(msg, "portrait", user.portrait);
    ReadNumber(msg, "netsec", user.netsec);
    ReadNumber(msg, "infosec", user.infosec);
    ReadNumber(msg, "gender", user.gender);
    ReadTextField(msg, "birth", user.birth);
    ReadNumber(msg, "province", user.province);
    ReadTextField(msg, "city", user.city);
    ReadTextField(msg, "mobile", user.mobile);
    ReadTextField(msg, "address", user.address);
    ReadTextField(msg, "homepage", user.homepage);
    ReadTextField(msg, "power", user.homepage);
    ReadNumber(msg, "blood", user.blood);
    ReadNumber(msg, "profes", user.profes);
    ReadNumber(msg, "constell", user.constell);
    ReadNumber(msg, "marry", user.marry);
    ReadTextField(msg, "group", user.group);
    ReadNumber(msg, "utype", user.utype);
    ReadFlag(msg, "isGSF", user.isGSF);
    ReadFlag(msg, "isGSM", user.isGSM);
    ReadNumber(msg, "maxGSF", user.maxGSF);
    ReadNumber(msg, "maxGSM", user.maxGSM);
    // Shares user.company with the "company" read above, so moving this line up would change which
    // of the two wins.
    ReadTextField(msg, "UClass", user.company);
    ReadTextField(msg, "signa", user.signContent);
}

// Reads a search or status answer's user.
void ReadQueryFields(const char* msg, UserRecord& user)
{
    ReadTextField(msg, "nick", user.nick);
    // The result is ignored here: a missing status leaves the presence unset instead of turning it
    // into "logout" as ReadInfoFields does.
    ReadStatus(msg, user);
    ReadNumber(msg, "country", user.country);
    ReadTextField(msg, "username", user.name);
    if (ReadTextField(msg, "company", user.company))
        ReadTextField(msg, "company", user.name);
    ReadNumber(msg, "portrait", user.portrait);
    ReadNumber(msg, "gender", user.gender);
    ReadTextField(msg, "birth", user.birth);
    ReadNumber(msg, "province", user.province);
    ReadTextField(msg, "city", user.city);
    ReadTextField(msg, "power", user.homepage);
    ReadNumber(msg, "profes", user.profes);
    ReadNumber(msg, "utype", user.utype);
    ReadTextField(msg, "logintm", user.loginTime);
    ReadTextField(msg, "signa", user.signContent);
}

// A text shorter than the prefix does not match, because the comparison stops at its terminator:
// "st" does not start with "sta".
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// Sets the status text and the presence class together, so the two agree. The row is the number
// minus 10: 12 picks row 2, "away" with kPresenceOccupied, and 18 picks the last row, "rest".
// Numbers such as 9 or 19 take the fallback, which reads "logout" but is classed as occupied,
// unlike row 0.
void SetPresenceFromNumber(UserRecord& user, std::int32_t number)
{
    struct Presence {
        const char* keyword;
        std::uint32_t presenceClass;
    };
    // A row's position is its protocol number, so rows must not be reordered or removed; one added
    // at the end extends the accepted range by itself.
    static const Presence table[] = {{"logout", kPresenceHidden}, {"hide", kPresenceHidden},
                                     {"away", kPresenceOccupied},  {"online", kPresenceAvailable},
                                     {"phone", kPresenceOccupied}, {"busy", kPresenceOccupied},
                                     {"idle", kPresenceAvailable}, {"sleep", kPresenceOccupied},
                                     {"rest", kPresenceOccupied}};
    const Presence other = {"logout", kPresenceOccupied};
    const bool known = number >= 10 && number < 10 + static_cast<std::int32_t>(std::size(table));
    const Presence& p = known ? table[number - 10] : other;
    SetRecordText(user.status, p.keyword);
    user.presenceClass = p.presenceClass;
}

// Handles one entry of a contact or black list; a list arrives as one message per entry, each with
// the total and its own number.
int HandleLst(const char* msg)
{
    ContactListRecord record;
    if (!msg || !ReadTextField(msg, "tid", record.tid) || !ReadIntField(msg, "total", record.total))
        return 0;
    // "tid_contact" answers the contact list request, "tid_black" the black list request.
    record.kind = std::strncmp(record.tid + 4, "co", 2) == 0 ? CONTACT_LIST_KIND_CONTACTS : CONTACT_LIST_KIND_BLACK;
    // An empty list has no entry to describe, so this comes before the checks for "number" and
    // "uid". The event is still raised, with just tid, total and kind filled in.
    if (record.total == 0) {
        RaiseServerEvent(SRVMSG_CONTACT_LIST, &record);
        return 1;
    }
    if (!ReadIntField(msg, "number", record.number) || !ReadUintField(msg, "uid", record.uid))
        return 0;
    // An entry without a nick shows its uid in decimal: uid 10023 gives the nick "10023".
    if (!ReadTextField(msg, "nick", record.nick))
        std::snprintf(record.nick, sizeof record.nick, "%lu", static_cast<unsigned long>(record.uid));
    ReadTextField(msg, "group", record.group);

    // The entry as one "LST" message that the main window stores and reads back; a field that does not
    // go into the record's message is left out.
    char entry[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(entry, sizeof entry, "LST", CMessageWriter::FieldFailure::LeaveOut);
    w.Text("tid", record.tid)
        .Signed("total", record.total)
        .Signed("number", record.number)
        .Unsigned("uid", record.uid)
        .Text("nick", record.nick);
    // Only listed keys are carried over, so other fields of the server's message do not reach the
    // stored entry. The default applies when the read fails; a field that is present but empty
    // keeps its empty value.
    for (const char* key : kListEntryKeys) {
        char value[CMD_MSG_VALUE_BUFFER_SIZE];
        if (CommandMessageGetField(msg, key, value, sizeof value))
            w.Text(key, value);
        else if (const char* fallback = ListEntryDefault(key))
            w.Text(key, fallback);
    }
    GbkSafeCopy(record.message, sizeof record.message, entry);
    RaiseServerEvent(SRVMSG_CONTACT_LIST, &record);
    return 1;
}

// Handles one group of the group list. "tid" must be present although its value is not used
// further.
int HandleGrp(const char* msg)
{
    ContactListRecord record;
    char tid[CMD_MSG_VALUE_BUFFER_SIZE];
    if (!msg || !CommandMessageGetField(msg, "tid", tid, sizeof tid) || !ReadIntField(msg, "total", record.total))
        return 0;
    // In contrast to HandleLst, an empty group list counts as handled without any event.
    if (record.total == 0)
        return 1;
    if (!ReadIntField(msg, "number", record.number) || !ReadTextField(msg, "group", record.group))
        return 0;
    record.kind = CONTACT_LIST_KIND_GROUPS;
    // The message is stored as received, not rebuilt as list entries are.
    GbkSafeCopy(record.message, sizeof record.message, msg);
    RaiseServerEvent(SRVMSG_GROUP_LIST, &record);
    return 1;
}

int HandleChg(const char* msg)
{
    PresenceRecord record;
    if (!msg || !ReadUintField(msg, "uid", record.uid))
        return Trace("uid error, maybe server busy!\n");
    if (!ReadTextField(msg, "status", record.status))
        return Trace("status error, maybe server busy!\n");
    // A user who logged out needs no "uip", so a placeholder text is stored; with any other status
    // a missing "uip" rejects the message.
    if (std::strcmp(record.status, "logout") == 0)
        GbkSafeCopy(record.uip, sizeof record.uip, "no uip!");
    else if (!ReadTextField(msg, "uip", record.uip))
        return Trace("uip error, maybe server busy!\n");
    RaiseServerEvent(SRVMSG_PRESENCE, &record);
    return 1;
}

int HandleAdd(const char* msg)
{
    AddedByRecord record;
    if (!msg)
        return 0;
    // "item" is optional, so its result is ignored; only "uid" decides whether the event is
    // raised.
    ReadTextField(msg, "item", record.item);
    if (!ReadUintField(msg, "uid", record.uid))
        return 0;
    RaiseServerEvent(SRVMSG_ADDED_BY, &record);
    return 1;
}

int HandleAut(const char* msg)
{
    AuthRecord record;
    // IsForLoginUser is asked last, once the required fields are known to be there; a message it
    // turns down raises nothing.
    if (!msg || !ReadTextField(msg, "tid", record.tid) || !ReadUintField(msg, "src", record.src)
        || !IsForLoginUser(msg))
        return 0;
    ReadTextField(msg, "type", record.type);
    ReadTextField(msg, "content", record.content);
    // Lets the receiver tell a missing "result" from one that is present but empty.
    record.hasResult = ReadTextField(msg, "result", record.result) ? 1 : 0;
    ReadTextField(msg, "item", record.item);
    ReadTextField(msg, "timenow", record.timenow);
    RaiseServerEvent(SRVMSG_AUTH, &record);
    return 1;
}

int HandleInf(const char* msg)
{
    // The record holds a whole user and the message text, so it is kept on the heap; the
    // unique_ptr frees it on every return.
    auto record = std::make_unique<UserInfoRecord>();
    if (!msg || !ReadUintField(msg, "uid", record->user.uid))
        return 0;
    GbkSafeCopy(record->message, sizeof record->message, msg);
    ReadInfoFields(msg, record->user);
    // "tid" is required too. Checking it after the other reads does no harm, since they fill only
    // this local record.
    if (!ReadTextField(msg, "tid", record->tid))
        return 0;
    RaiseServerEvent(SRVMSG_USER_INFO, record.get());
    return 1;
}

// Sorts query answers into kinds: web message counts are told by "cond", the others by the first
// three letters of "tid".
int HandleQry(const char* msg)
{
    if (!msg)
        return 0;
    auto record = std::make_unique<UserQueryRecord>();
    // Must come before the "tid" check, because this answer is accepted without one.
    if (FieldEquals(msg, "cond", "webmsg")) {
        record->kind = USER_QUERY_KIND_WEB_MESSAGES;
        if (!ReadIntField(msg, "nummsg", record->count))
            return 0;
        // A negative count is dropped as handled, while 0 is still reported.
        if (record->count < 0)
            return 1;
        if (!ReadTextField(msg, "nick", record->user.nick))
            return 0;
        RaiseServerEvent(SRVMSG_QUERY_RESULT, record.get());
        return 1;
    }
    char tid[CMD_MSG_VALUE_BUFFER_SIZE];
    if (!CommandMessageGetField(msg, "tid", tid, sizeof tid))
        return 0;
    // The number behind "bsm_", "qry_": an empty rest reads as 0.
    const char* number = std::strlen(tid) > 4 ? tid + 4 : "";
    // The uid comes out of the tid itself: "bsm_12345" gives 12345. No "uid" field is needed, and
    // a result below kFirstUserUid, as an empty rest may give, is refused.
    if (StartsWith(tid, "bsm")) {
        record->kind = USER_QUERY_KIND_BSM;
        record->user.uid = ParseAtoul(number);
        if (record->user.uid < kFirstUserUid)
            return 0;
        RaiseServerEvent(SRVMSG_QUERY_RESULT, record.get());
        return 1;
    }
    // Only "qry" carries a serial: "qry_7" gives 7. It leaves the kind at the record's initial
    // value, as does an unknown prefix, which is not rejected but goes on to the "uid" check.
    if (StartsWith(tid, "qtc"))
        record->kind = USER_QUERY_KIND_QTC;
    else if (StartsWith(tid, "sta"))
        record->kind = USER_QUERY_KIND_STA;
    else if (StartsWith(tid, "qry"))
        record->serial = ParseAtoi(number);
    if (!ReadUintField(msg, "uid", record->user.uid))
        return 0;
    ReadQueryFields(msg, record->user);
    RaiseServerEvent(SRVMSG_QUERY_RESULT, record.get());
    return 1;
}
