/*
 * Turns stored protocol texts into records, field by field and by key, and merges one user record
 * into another. The parsers check their arguments first, then write straight into the record they
 * are given, so what it held before survives wherever a key is missing. Text goes through
 * ReadTextField, signed numbers through ReadNumber, and ids through ReadUintField. CopyUserRecord
 * works without text, between two records of the same user.
 */
#include "ClusterTexts.h"

#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "MessageFields.h"

#include <cstring>
#include <string>

namespace {

// Reads through an int32 because the record's number fields differ in type; the field is written
// only when the key was found.
template <typename T>
bool ReadNumber(const char* text, const char* key, T& field)
{
    std::int32_t value = 0;
    if (!ReadIntField(text, key, value))
        return false;
    field = static_cast<T>(value);
    return true;
}

} // namespace

int ParseUserInfoText(const char* text, UserRecord* record)
{
    std::uint32_t uid = 0;
    // The uid is read before anything is written, so a text without one leaves the record
    // untouched.
    if (!record || !text || !ReadUintField(text, "uid", uid))
        return 0;
    record->uid = uid;
    SetRecordText(record->status, "logout");
    // With uid 10042 and no "nick", the nick becomes "10042", so the member still has something to
    // be shown by.
    if (!ReadTextField(text, "nick", record->nick))
        SetRecordText(record->nick, std::to_string(uid));
    ReadTextField(text, "name", record->name);
    ReadTextField(text, "email", record->email);
    ReadTextField(text, "intro", record->intro);
    ReadNumber(text, "portrait", record->portrait);
    ReadNumber(text, "netsec", record->netsec);
    ReadNumber(text, "infosec", record->infosec);
    ReadNumber(text, "gender", record->gender);
    ReadTextField(text, "birth", record->birth);
    ReadNumber(text, "province", record->province);
    ReadTextField(text, "city", record->city);
    ReadTextField(text, "phone", record->phone);
    ReadTextField(text, "mobile", record->mobile);
    ReadTextField(text, "address", record->address);
    ReadTextField(text, "homepage", record->homepage);
    ReadTextField(text, "power", record->homepage);
    ReadTextField(text, "group", record->group);
    // Unlike the numbers around it, a missing blood type is reset, so a reused record does not
    // keep its old one.
    if (!ReadNumber(text, "blood", record->blood))
        record->blood = 0;
    ReadNumber(text, "profes", record->profes);
    ReadNumber(text, "constell", record->constell);
    ReadNumber(text, "marry", record->marry);
    ReadTextField(text, "UClass", record->company);
    return 1;
}

int ParseClusterInfoText(const char* text, ClusterRecord* record)
{
    if (!record || !text)
        return 0;
    ReadTextField(text, "title", record->title);
    ReadTextField(text, "note", record->note);
    ReadTextField(text, "bulletin", record->bulletin);
    ReadNumber(text, "max", record->max);
    ReadNumber(text, "nmember", record->memberCount);
    ReadNumber(text, "security", record->security);
    // Read as unsigned: a uid such as 3000000000 would not fit the int32 that ReadNumber goes
    // through.
    ReadUintField(text, "ownerid", record->ownerUid);
    return 1;
}

int ParseClusterMessageText(const char* text, ClusterPacket* packet)
{
    if (!packet || !text)
        return 0;
    char type[CMD_MSG_VALUE_BUFFER_SIZE];
    // The && chain stops at the first missing key, but earlier fields are already written: without
    // "timenow", src, majorid and minorid have new values although the result is 0. Callers should
    // drop the packet on 0.
    const bool read = ReadUintField(text, "src", packet->src) && ReadUintField(text, "majorid", packet->majorid)
        && ReadUintField(text, "minorid", packet->minorid) && ReadTextField(text, "timenow", packet->timenow)
        && CommandMessageGetField(text, "type", type, sizeof type) == 1;
    if (!read)
        return 0;
    // Only the exact text "txt" gives 0; any other type, an empty one included, counts as html.
    packet->html = std::strcmp(type, "txt") != 0 ? 1 : 0;
    return ReadTextField(text, "content", packet->content) ? 1 : 0;
}

int CopyUserRecord(UserRecord* destination, const UserRecord* source)
{
    if (!destination || !source || destination->uid != source->uid)
        return 0;
    char password[sizeof destination->extraText];
    // Must come before the profile assignment, which overwrites extraText; the destination's own
    // bytes are put back right after it.
    std::memcpy(password, destination->extraText, sizeof password);
    // Assigns only the UserInfoProfile part, so the members that UserRecord adds have to be copied
    // one by one below. A new one that should travel needs its own line.
    static_cast<UserInfoProfile&>(*destination) = *source;
    std::memcpy(destination->extraText, password, sizeof password);
    destination->recordFlag = source->recordFlag;
    SetRecordText(destination->uip, RecordText(source->uip));
    destination->memberTotal = source->memberTotal;
    destination->memberOnline = source->memberOnline;
    destination->acceptsTypingNotice = source->acceptsTypingNotice;
    // A source without a remark leaves the destination's as it is. Otherwise the contents are
    // copied into a separate object, so the two records never share one.
    if (source->remark.get()) {
        if (!destination->remark.get())
            destination->remark = std::make_unique<ContactRemarkRecord>();
        CopyContactRemark(destination->remark.get(), source->remark.get());
    }
    return 1;
}
