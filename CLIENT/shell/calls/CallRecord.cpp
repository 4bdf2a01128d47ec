/*
 * Turns the text of stored calls into checked fields and reads the account lists that users type.
 * ReadCallFields takes the values out through CallRecordField and gives up at the first failure,
 * so a caller gets a complete CallFields or nothing. The two account parsers share LeadingUid but
 * differ in strictness: one stops at the first bad part, the other skips it. ForEachCallRecord
 * opens the store, walks one folder and closes it again; FindCallRecord is a search built on that
 * walk.
 */
#include "CallRecord.h"

#include "CommandMessage.h"
#include "GbkText.h"
#include "SmsRecordList.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cstdio>

Q_LOGGING_CATEGORY(lcCallRecords, "vorlan.calls.records")

namespace {

// One less than the most recipients, because the last one stands in "dst" and not in the numbered
// keys.
constexpr std::size_t kMaxListedKeys = kCallMaxListed - 1;

bool IsDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Stricter than LeadingUid, which would read "12ab" as 12: here the whole text must be digits and
// the value neither 0 nor beyond 32 bits.
std::optional<std::uint32_t> WholeUid(std::string_view text)
{
    if (!IsDigits(text))
        return std::nullopt;
    const auto uid = LeadingUid(text);
    return uid && *uid != 0 ? uid : std::nullopt;
}

std::optional<CallFields> Refuse(const char* reason)
{
    qCWarning(lcCallRecords) << "call record not shown:" << reason;
    return std::nullopt;
}

// "total" and the recipient list of a sent record; false when they do not make sense.
bool ReadRecipientList(const char* record, CallFields& fields)
{
    if (const auto total = CallRecordField(record, "total")) {
        // At most two digits reach stoi, so it can neither throw nor overflow; other texts become
        // 0 and fail the range check below.
        const auto n = IsDigits(*total) && total->size() <= 2 ? std::stoi(*total) : 0;
        if (n < 1 || n > kCallMaxListed)
            return false;
        fields.total = n;
    }
    // Looks ten keys past the longest valid list, up to dst039, so that an entry beyond the limit
    // is noticed and not silently ignored.
    for (std::size_t i = 1; i <= kMaxListedKeys + 10; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "dst%03zu", i);
        const auto value = CallRecordField(record, key);
        if (!value)
            continue;
        const auto uid = WholeUid(*value);
        // With a total of 3, dst001 and dst002 are accepted and dst003 refuses the record. Without
        // "total" the count is 1, so any numbered key refuses it. A gap in the numbering is
        // allowed.
        if (!uid || i >= static_cast<std::size_t>(fields.total))
            return false;
        fields.listed.push_back(*uid);
    }
    return true;
}

} // namespace

int CallPartyImage(const UserRecord* user)
{
    // A null user is allowed and gives 0; the call page passes null for a sender who is not a
    // contact.
    return user && user->gender == 1 ? 6 : 0;
}

std::optional<std::string> CallRecordField(const char* record, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE];
    if (!CommandMessageGetStoredField(record, key, value, sizeof value))
        return std::nullopt;
    return std::string(value);
}

std::optional<CallFields> ReadCallFields(const char* record)
{
    CallFields fields;
    // The order matters: the values are taken out by index below, and a missing key is named in
    // the log.
    const char* const keys[] = {"src", "dst", "timenow", "type", "content", "subject"};
    std::string values[6];
    for (int i = 0; i < 6; ++i) {
        auto value = CallRecordField(record, keys[i]);
        if (!value)
            return Refuse(keys[i]);
        values[i] = std::move(*value);
    }
    const auto src = WholeUid(values[0]);
    const auto dst = WholeUid(values[1]);
    if (!src || !dst)
        return Refuse("uid");
    fields.src = *src;
    fields.dst = *dst;
    fields.timenow = std::move(values[2]);
    fields.type = std::move(values[3]);
    fields.content = std::move(values[4]);
    fields.subject = std::move(values[5]);
    // Optional fields: absence becomes an empty string, and a callid is checked only when it has
    // text.
    fields.request = CallRecordField(record, "request").value_or("");
    fields.callid = CallRecordField(record, "callid").value_or("");
    if (!fields.callid.empty() && !IsCallId(fields.callid))
        return Refuse("callid");
    if (!ReadRecipientList(record, fields))
        return Refuse("recipient list");
    return fields;
}

bool IsListedCallType(std::string_view type)
{
    return type == "txt" || type == "htm" || type == "html";
}

QString CallTimeText(std::string_view timenow)
{
    return SmsRecordTime(QString::fromLatin1(timenow.data(), static_cast<qsizetype>(timenow.size())));
}

std::string MakeCallId()
{
    const QUuid uuid = QUuid::createUuid();
    char text[64];
    // The precision is a minimum, so the length varies: at least 2 + 2 + 2 + 16 = 22 digits, at
    // most 8 + 4 + 4 + 16 = 32. That is always enough for the 19 kept and fits the buffer.
    int n = std::snprintf(text, sizeof text, "%.2X%.2X%.2X", static_cast<unsigned>(uuid.data1),
                          static_cast<unsigned>(uuid.data2), static_cast<unsigned>(uuid.data3));
    for (unsigned char byte : uuid.data4)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%.2X", byte);
    return std::string(text, kCallIdLength);
}

bool IsCallId(std::string_view text)
{
    // Tests the characters only: an empty text passes, and the length is not compared with
    // kCallIdLength.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::uint32_t> LeadingUid(std::string_view text)
{
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so the 64-bit value never grows far enough to wrap.
        // 4294967295 is accepted, 4294967296 is not.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// On an error, uids still holds the accounts accepted before the failing part, so callers must
// look at error first.
RecipientParse ParseCallRecipients(std::string_view text, const std::function<bool(std::uint32_t)>& isContact,
                                   int limit)
{
    RecipientParse result;
    if (text.empty()) {
        result.error = RecipientParse::kEmpty;
        return result;
    }
    // A limit of 0 or less accepts nobody here: the first valid contact already gives kOverLimit.
    const int most = std::clamp(limit, 0, kCallRecipientCapacity);
    std::size_t at = 0;
    // Equality is allowed so that a final comma is seen: in "100,200," the position reaches 8, the
    // text's size, where substr still works and gives the empty last part that ends the loop.
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        const std::string_view part = text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        const bool last = comma == std::string_view::npos;
        if (last && part.empty())
            break;
        const auto uid = LeadingUid(part);
        if (!uid || *uid == 0) {
            result.error = RecipientParse::kBadFormat;
            return result;
        }
        if (!isContact(*uid)) {
            result.error = RecipientParse::kNotContact;
            return result;
        }
        // Tested before the push, so exactly most accounts fit. Format and contact errors in the
        // same part are reported ahead of this one.
        if (static_cast<int>(result.uids.size()) >= most) {
            result.error = RecipientParse::kOverLimit;
            return result;
        }
        result.uids.push_back(*uid);
        if (last)
            break;
        at = comma + 1;
    }
    return result;
}

std::optional<std::vector<std::uint32_t>> ParseInviteAccounts(std::string_view text, std::uint32_t ownUid)
{
    if (text.empty())
        return std::nullopt;
    std::vector<std::uint32_t> uids;
    std::size_t at = 0;
    // Only accounts taken count towards the capacity; skipped parts do not. Duplicates are kept.
    while (at <= text.size() && static_cast<int>(uids.size()) < kInviteCapacity) {
        const std::size_t comma = text.find(',', at);
        const std::string_view part = text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        const auto uid = LeadingUid(part);
        if (uid && *uid != 0 && *uid != ownUid)
            uids.push_back(*uid);
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    // May be an empty vector, when the text had parts but none was usable; that is distinct from
    // the nullopt for an empty text.
    return uids;
}

QString JoinUids(const std::vector<std::uint32_t>& uids)
{
    QStringList parts;
    for (std::uint32_t uid : uids)
        parts << QString::number(uid);
    return parts.join(u',');
}

std::string CutGbk(std::string_view text, std::size_t maxBytes)
{
    return std::string(text.substr(0, GbkSafeLength(text.data(), text.size(), maxBytes)));
}

std::string ImportedCallText(const QByteArray& bytes)
{
    const std::string_view all(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The zero byte is looked for first, so the length limit applies to the text before it.
    // Without one, find gives npos and substr keeps everything.
    return CutGbk(all.substr(0, all.find('\0')), kCallContentMax);
}

bool ForEachCallRecord(std::uint32_t uid, std::uint32_t folder,
                       const std::function<bool(std::uint32_t, const char*)>& visit)
{
    if (!OpenMessageStore(uid)) {
        qCWarning(lcCallRecords) << "the record store of" << uid << "does not open";
        return false;
    }
    // One buffer serves the whole walk, so the text a visitor gets is overwritten by the next
    // record and must be copied to be kept.
    std::vector<char> text(kCallRecordSize);
    std::uint32_t number = 0;
    for (bool more = VormmngFirstRecord(uid, folder, text.data(), text.size(), &number); more;
         more = VormmngNextRecord(uid, folder, text.data(), text.size(), &number)) {
        if (!visit(number, text.data()))
            break;
    }
    // Reached both at the end of the folder and when the visitor stops early, so an opened store
    // is closed either way; the result is true in both cases.
    CloseMessageStore(uid);
    return true;
}

std::optional<std::string> FindCallRecord(std::uint32_t uid, std::uint32_t folder, std::uint32_t number)
{
    std::optional<std::string> found;
    // Walks from the oldest record and compares numbers, so the cost grows with the folder. The
    // match is copied into a string before the buffer goes away, and returning false ends the
    // walk.
    ForEachCallRecord(uid, folder, [&](std::uint32_t n, const char* text) {
        if (n != number)
            return true;
        found = text;
        return false;
    });
    return found;
}
