/*
 * Turns the filled-in form into the registration request text, sorts the server's answer into a
 * kind with the account number, and checks the form of an e-mail address. The request carries the
 * password, so copies of it made on the way are overwritten after use.
 */
#include "Registration.h"

#include "FieldCodec.h"
#include "UpdaterLog.h"
#include "WebNames.h"

#include <regex>

namespace updater {
namespace {

void AddField(std::string& out, int tag, const std::string& value)
{
    // The password passes through here like any other value, so the joined copy is wiped for each
    // field.
    std::string field = EncodeInt32Text(tag) + value;
    out += EncodeField(field);
    WipeText(field);
}

} // namespace

TRegistrationData::~TRegistrationData()
{
    WipeText(password);
}

void WipeText(std::string& text)
{
    // Writing through volatile keeps the compiler from dropping stores to a text that is about to
    // be released.
    volatile char* bytes = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
    text.clear();
}

std::string BuildRegisterRequest(const TRegistrationData& d)
{
    std::string out = EncodeInt32Text(4);
    AddField(out, 598, std::to_string(d.portrait));
    AddField(out, 599, TrimmedText(d.nickName));
    AddField(out, 605, std::to_string(d.sex));
    // The year is fixed and nothing is padded here: "05" and "12" give 19000512, but "5" and "12"
    // would give 1900512.
    AddField(out, 731, "1900" + TrimmedText(d.birthMonth) + TrimmedText(d.birthDay));
    AddField(out, 603, std::to_string(d.country));
    AddField(out, 601, std::to_string(d.province));
    AddField(out, 606, TrimmedText(d.city));
    AddField(out, 602, TrimmedText(d.email));
    AddField(out, 608, TrimmedText(d.mobile));
    AddField(out, 732, TrimmedText(d.phone));
    AddField(out, 610, TrimmedText(d.address));
    AddField(out, 733, TrimmedText(d.homePage));
    AddField(out, 737, std::to_string(d.visibility));
    AddField(out, 736, std::to_string(d.profession));
    AddField(out, 735, std::to_string(d.bloodType));
    AddField(out, 730, std::to_string(d.marriage));
    AddField(out, 734, std::to_string(d.constellation));
    AddField(out, 611, TrimmedText(d.introduction));
    std::string password = TrimmedText(d.password);
    AddField(out, 552, password);
    WipeText(password);
    AddField(out, 612, std::to_string(d.addPolicy));
    return out;
}

TRegistrationAnswer ReadRegistrationAnswer(std::vector<std::string> list)
{
    TRegistrationAnswer answer;
    if (list.empty()) {
        qCWarning(lcUpdater, "no answer to the registration");
        return answer;
    }
    // 644 is the success: the account exists, whether or not the answer names its number.
    if (IsTag644(list.front())) {
        answer.kind = TRegistrationAnswer::Kind::Success;
        if (!FindTaggedField(list, 724, answer.number, true))
            qCWarning(lcUpdater, "registration answer without an account number");
        return answer;
    }
    // From here on the kind stays Failed unless the second entry is one of the two known codes.
    if (list.size() < 2) {
        qCWarning(lcUpdater, "registration answer without items");
        return answer;
    }
    if (list[1] == "-51")
        answer.kind = TRegistrationAnswer::Kind::EmailTaken;
    else if (list[1] == "-53")
        answer.kind = TRegistrationAnswer::Kind::Suspended;
    return answer;
}

std::string CheckEmail(const std::string& email)
{
    static const std::regex pattern(R"(^\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*$)");
    // An empty address passes. The form is tested before the length, so a malformed address gives
    // -41 however long it is.
    if (!email.empty() && !std::regex_match(email, pattern))
        return "-41";
    if (email.size() > 100)
        return "-42";
    return "0";
}

} // namespace updater
