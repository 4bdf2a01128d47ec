/*
 * Builds each request in a local buffer with a CMessageWriter, then gives the writer's result and
 * the buffer to SendBuiltMessage. The profile change and the registration share AddProfile, so a
 * change to its names or order alters both messages.
 */
#include "ProfileRequests.h"

#include "MessageRequests.h"
#include "MessageWriter.h"

#include <cstdio>

namespace {

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// The profile fields both requests carry, in their wire order.
void AddProfile(CMessageWriter& w, const ProfileValues& p)
{
    // The caller has already written the tid and adds its own last fields afterwards, so this
    // block sits in the middle of both messages.
    w.Text("nick", OrEmpty(p.nick))
        .Text("passwd", OrEmpty(p.password))
        .Signed("portrait", p.portrait)
        .Signed("gender", p.gender)
        .Text("birth", OrEmpty(p.birth))
        .Signed("country", p.country)
        .Signed("province", p.province)
        .Text("city", OrEmpty(p.city))
        .Text("intro", OrEmpty(p.intro))
        .Text("name", OrEmpty(p.name))
        .Text("zip", OrEmpty(p.zip))
        .Signed("blood", p.blood)
        .Signed("constell", p.constell)
        .Signed("marry", p.marry)
        .Signed("profes", p.profes)
        .Text("address", OrEmpty(p.address))
        .Text("homepage", OrEmpty(p.homepage))
        .Text("email", OrEmpty(p.email))
        .Text("mobile", OrEmpty(p.mobile))
        .Text("phone", OrEmpty(p.phone));
}

} // namespace

int SendModifyProfile(std::uint32_t uid, const ProfileValues& profile)
{
    char tid[24];
    // Pads to at least eight digits: uid 1234 gives "mod_00001234". The longest, "mod_4294967295",
    // has 14 characters and fits the buffer.
    std::snprintf(tid, sizeof tid, "mod_%08lu", static_cast<unsigned long>(uid));
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "MOD");
    w.Text("tid", tid);
    AddProfile(w, profile);
    w.Signed("infosec", profile.infosec).Signed("netsec", profile.netsec);
    return SendBuiltMessage(w.Result(), msg);
}

int SendRegister(const ProfileValues& profile, const char* swhid)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    // LeaveOut lets the registration go out without a field that fails, where SendModifyProfile
    // relies on the writer's default and then sends nothing.
    CMessageWriter w(msg, sizeof msg, "REG", CMessageWriter::FieldFailure::LeaveOut);
    w.Text("tid", "reg_tid");
    AddProfile(w, profile);
    w.Text("swhid", swhid);
    return SendBuiltMessage(w.Result(), msg);
}

int SendUpdateRequest(const char* product)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "UDT", CMessageWriter::FieldFailure::LeaveOut);
    // The tid is constant, so two update requests cannot be told apart by it.
    w.Text("tid", "udt_012").Text("cmd", "request").Text("product", product);
    return SendBuiltMessage(w.Result(), msg);
}
