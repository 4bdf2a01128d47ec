/*
 * Copies user records, fills the viewer's block from them and picks the name to show. Single texts
 * are read with RecordText(), which stops at the field's width even without a terminator, and
 * written with SetRecordText(), which cuts to the target's width. The naming functions build on
 * one another: the view picks the source, the string version copies it, and the buffer version
 * cuts that copy to size.
 */
#include "UserRecord.h"

#include <charconv>
#include <cstring>
#include <iterator>

void CopyContactRemark(ContactRemarkRecord* dst, const ContactRemarkRecord* src)
{
    if (dst == nullptr || src == nullptr)
        return;
    *dst = *src;
}

void CopyUserRecordDetails(UserRecord* dst, const UserRecord* src)
{
    if (dst == nullptr || src == nullptr || dst == src)
        return;
    // Members not assigned here, such as remark, presenceClass and signContent, keep what dst had,
    // so the status text can change without the class.
    dst->uid = src->uid;
    SetRecordText(dst->status, RecordText(src->status));
    SetRecordText(dst->nick, RecordText(src->nick));
    SetRecordText(dst->birth, RecordText(src->birth));
    SetRecordText(dst->city, RecordText(src->city));
    SetRecordText(dst->name, RecordText(src->name));
    dst->portrait = src->portrait;
    dst->gender = src->gender;
    dst->country = src->country;
    dst->province = src->province;
    dst->blood = src->blood;
    dst->constell = src->constell;
    dst->marry = src->marry;
    dst->profes = src->profes;
    SetRecordText(dst->address, RecordText(src->address));
    SetRecordText(dst->homepage, RecordText(src->homepage));
    SetRecordText(dst->email, RecordText(src->email));
    SetRecordText(dst->mobile, RecordText(src->mobile));
    SetRecordText(dst->phone, RecordText(src->phone));
    SetRecordText(dst->intro, RecordText(src->intro));
    SetRecordText(dst->company, RecordText(src->company));
    SetRecordText(dst->loginTime, RecordText(src->loginTime));
    // Uses the nick just copied; a sign name already in dst is kept, and the one in src is not
    // looked at.
    if (RecordText(dst->signName).empty())
        SetRecordText(dst->signName, RecordText(dst->nick));
}

void BuildUserInfoBlock(UserInfoBlock* out, const UserRecord* record, std::string_view pageAddress)
{
    if (out == nullptr || record == nullptr)
        return;
    *out = UserInfoBlock{};
    out->uid = record->uid;

    // Takes only the base part of the record, so remark, treeItem and presenceClass stay out.
    out->profile = static_cast<const UserInfoProfile&>(*record);
    // The own record keeps the login password in extraText; the viewer never gets it.
    std::memset(out->profile.extraText, 0, sizeof out->profile.extraText);

    out->uid2 = record->uid;
    SetRecordText(out->nick, RecordText(record->nick));
    SetRecordText(out->signName, RecordText(record->signName));
    SetRecordText(out->signContent, RecordText(record->signContent));
    SetRecordText(out->pageAddress, pageAddress);
}

std::string_view UserDisplayNameView(const UserRecord& record, UidDigits& digits)
{
    if (record.remark != nullptr && record.remark->name[0] != '\0')
        return RecordText(record.remark->name);
    if (record.signName[0] != '\0')
        return RecordText(record.signName);
    if (record.nick[0] != '\0')
        return RecordText(record.nick);
    // A 32-bit uid has at most 10 digits, so the 16 bytes suffice; no terminator is written, the
    // view carries the length.
    const char* end = std::to_chars(std::begin(digits), std::end(digits), record.uid).ptr;
    return {std::begin(digits), static_cast<std::size_t>(end - std::begin(digits))};
}

std::string GetUserDisplayName(const UserRecord* record)
{
    if (record == nullptr)
        return {};
    UidDigits digits;
    // Copied into a string before digits, which the view may point into, goes out of scope.
    return std::string(UserDisplayNameView(*record, digits));
}

std::size_t GetUserDisplayName(const UserRecord* record, char* out, std::size_t outSize)
{
    return GbkSafeCopy(out, outSize, GetUserDisplayName(record));
}
