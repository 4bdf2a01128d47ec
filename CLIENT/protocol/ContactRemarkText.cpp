/*
 * Turns a backup reply into a remark record, ignoring the results of the text reads so that an
 * absent field does not fail the parse.
 */
#include "ContactRemarkText.h"

#include "MessageFields.h"

int ParseContactRemark(const char* message, std::uint32_t uid, ContactRemarkRecord* out)
{
    std::uint32_t messageUid = 0;
    // The null tests must come first, as ReadUintField gets message.
    if (out == nullptr || message == nullptr || !ReadUintField(message, "uid", messageUid) || messageUid != uid)
        return 0;
    ReadTextField(message, "nick", out->nick);
    ReadTextField(message, "name", out->name);
    ReadTextField(message, "phone", out->phone);
    ReadTextField(message, "mobile", out->mobile);
    ReadTextField(message, "addr", out->addr);
    ReadTextField(message, "zip", out->zip);
    ReadTextField(message, "email", out->email);
    ReadTextField(message, "other", out->other);
    return 1;
}
