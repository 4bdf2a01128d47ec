#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Call messages as the record store keeps them: the text of one "CAL" message, received ones in folder
// 60 exactly as they came, sent ones in folder 61 as the request to the last recipient with the
// recipient list appended ("total" and "dst001"...). Texts are GBK.

inline constexpr std::uint32_t kCallReceivedFolder = 60;
inline constexpr std::uint32_t kCallSentFolder = 61;
inline constexpr std::size_t kCallRecordSize = 20480;
inline constexpr std::size_t kCallSubjectMax = 200;
inline constexpr std::size_t kCallContentMax = 300;
inline constexpr int kCallMaxListed = 30;
inline constexpr int kCallRecipientCapacity = 1500;
inline constexpr int kCallIdLength = 19;

// The view of the call page and the viewers: received or sent calls.
inline constexpr int kCallViewReceived = 0;
inline constexpr int kCallViewSent = 1;

// The fields every shown call has.
struct CallFields {
    std::uint32_t src = 0;
    std::uint32_t dst = 0;
    std::string timenow;
    std::string type;
    std::string subject;
    std::string content;
    std::string request; // empty when absent
    std::string callid; // empty when absent
    int total = 1; // "total", 1 when absent
    std::vector<std::uint32_t> listed; // dst001.. of a sent record, in order
};

struct UserRecord;

// The list image of a call's other party: 6 for a user whose gender value is 1, else 0.
int CallPartyImage(const UserRecord* user);

// One field of a record, read among all its fields (a sent record has more than a wire message);
// nullopt when absent.
std::optional<std::string> CallRecordField(const char* record, const char* key);

// The fields of a record that may be shown; nullopt (and a log line) for a record that lacks one of
// "src", "dst", "timenow", "type", "content" and "subject", whose uids are no numbers, whose callid is
// not hexadecimal, whose "total" is no number from 1 to 30 or whose recipient list has a uid that is no
// number or a "dst%03d" beyond total - 1. Such a record stays in the store as it came.
std::optional<CallFields> ReadCallFields(const char* record);

// Whether a received call is listed: "txt", "htm" or "html".
bool IsListedCallType(std::string_view type);

// The 14 "timenow" digits shown as "YYYY-MM-DD HH:MM:SS".
QString CallTimeText(std::string_view timenow);

// A new call id: the parts of a fresh GUID in upper-case hexadecimal (at least two digits each), the
// first 19 characters.
std::string MakeCallId();
bool IsCallId(std::string_view text);

// The decimal uid at the head of a text: nullopt when it does not start with a digit or does not fit in
// 32 bits; the rest of the text is not looked at.
std::optional<std::uint32_t> LeadingUid(std::string_view text);

// The outcome of reading a typed recipient list.
struct RecipientParse {
    enum Error { kNone, kEmpty, kBadFormat, kNotContact, kOverLimit };
    Error error = kNone;
    std::vector<std::uint32_t> uids;
};

// The recipient text of the compose window: accounts separated by ",", each a contact; an empty part
// before the last "," (a leading or doubled comma) or an account 0 is a format error; one empty part
// after a final "," is ignored; duplicates stay. No more than limit accounts (itself held to 1500).
RecipientParse ParseCallRecipients(std::string_view text, const std::function<bool(std::uint32_t)>& isContact,
                                   int limit);

// The account text of the invite dialogs: accounts separated by ","; parts without a leading number,
// account 0 and the own account are skipped, at most 100 are taken. nullopt for an empty text only.
inline constexpr int kInviteCapacity = 100;
std::optional<std::vector<std::uint32_t>> ParseInviteAccounts(std::string_view text, std::uint32_t ownUid);

// uids as decimals joined by ",".
QString JoinUids(const std::vector<std::uint32_t>& uids);

// The text cut to at most maxBytes GBK bytes on a whole character.
std::string CutGbk(std::string_view text, std::size_t maxBytes);

// The first bytes of a file as text for the content editor: at most kCallContentMax bytes, cut on a whole
// character, stopped at a zero byte (a binary file gives what stands before its first zero).
std::string ImportedCallText(const QByteArray& bytes);

// Walks a folder of the user's record store from the oldest record; false when the store does not open.
// The visitor gets each record's number and text and returns false to stop.
bool ForEachCallRecord(std::uint32_t uid, std::uint32_t folder,
                       const std::function<bool(std::uint32_t, const char*)>& visit);
// The record with that number; nullopt when the store does not open or has no such record.
std::optional<std::string> FindCallRecord(std::uint32_t uid, std::uint32_t folder, std::uint32_t number);
