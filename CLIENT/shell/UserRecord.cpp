/*
 * Derives data for display from a user record: a block for the information viewer and the name to
 * show for a user. Null arguments leave an output block untouched or give an empty name.
 */
#include "UserRecord.h"

#include <cstring>

void CopyContactRemark(ContactRemarkRecord* dst, const ContactRemarkRecord* src)
{
    if (dst == nullptr || src == nullptr)
        return;
    *dst = *src;
}

void BuildUserInfoBlock(UserInfoBlock* out, const UserRecord* record, std::string_view pageAddress)
{
    if (out == nullptr || record == nullptr)
        return;
    *out = UserInfoBlock{};
    out->uid = record->uid;

    // The cast picks the profile part of the record, so the assignment copies those fields and
    // nothing else.
    out->profile = static_cast<const UserInfoProfile&>(*record);
    // The own record keeps the login password in extraText; the viewer never gets it.
    std::memset(out->profile.extraText, 0, sizeof out->profile.extraText);

    out->uid2 = record->uid;
    SetRecordText(out->nick, RecordText(record->nick));
    SetRecordText(out->signName, RecordText(record->signName));
    SetRecordText(out->signContent, RecordText(record->signContent));
    SetRecordText(out->pageAddress, pageAddress);
}

std::string GetUserDisplayName(const UserRecord* record)
{
    if (record == nullptr)
        return {};
    // The first text that is not empty wins: the remark's name, then signName, then nick. A remark
    // that exists with an empty name does not hide the others.
    if (record->remark != nullptr && record->remark->name[0] != '\0')
        return std::string(RecordText(record->remark->name));
    if (record->signName[0] != '\0')
        return std::string(RecordText(record->signName));
    if (record->nick[0] != '\0')
        return std::string(RecordText(record->nick));
    // With no text at all the uid serves as the name, so any record has a name that is not empty.
    return std::to_string(record->uid);
}

std::size_t GetUserDisplayName(const UserRecord* record, char* out, std::size_t outSize)
{
    // Builds the name through the other overload, so both forms follow the same order of
    // preference.
    return GbkSafeCopy(out, outSize, GetUserDisplayName(record));
}
