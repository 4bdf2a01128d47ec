#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The messages of a discussion group: "NMT" messages nested in relayed "SWH" messages, one per member.
// Every builder returns 1 when sent and 0 when refused: source equal to destination (NmtSendMsg answers 1
// then, as there is nobody to tell), a field that does not go in, a nested text above 7200 bytes or no
// main connection.

constexpr int kFirstDiscussionId = 2000;
constexpr int kLastDiscussionId = 9999;

inline bool IsDiscussionId(std::int32_t id)
{
    return id >= kFirstDiscussionId && id <= kLastDiscussionId;
}

int NmtSendInvite(std::uint32_t src, std::uint32_t dst, int id, const char* name, const char* hostName, int hostGender,
                  const char* tips);
int NmtSendJoin(std::uint32_t src, std::uint32_t dst, int id, const char* userName, int gender);
// Tells dst about a member: the nested "src" is the member, the relayed message comes from the own uid.
int NmtSendList(std::uint32_t member, std::uint32_t dst, int id, const char* memberName, int memberGender);
int NmtSendQuit(std::uint32_t src, std::uint32_t dst, int id);
int NmtSendMsg(std::uint32_t src, std::uint32_t dst, int id, const char* content, int isPrivate, const char* type);
// Whether the line would reach dst: its "msg" message can be built and read back by the receiver, which
// reads a nested message of at most one field value (639 bytes).
bool NmtMsgFits(std::uint32_t src, std::uint32_t dst, int id, const char* content, int isPrivate, const char* type);
int NmtSendApply(std::uint32_t src, std::uint32_t dst, int id, const char* userName, int request);
int NmtSendApplyAnswer(std::uint32_t src, std::uint32_t dst, int id, int grant);
int NmtSendKick(std::uint32_t src, std::uint32_t dst, int id);

// A fresh id in 2000..9999 drawn from the system's random source; ids for which inUse answers true are
// skipped. 0 when every id is in use.
int NewDiscussionId(const std::function<bool(int)>& inUse = {});

// A person in a discussion; names are GBK.
struct DiscussMember {
    std::uint32_t uid = 0;
    int gender = 0;
    std::string name;
};

// One received "NMT" message. sender is the uid the server relayed it from; src is the nested "src"
// (for "list" the listed member, otherwise the sender itself).
struct DiscussMessage {
    std::uint32_t sender = 0;
    std::uint32_t src = 0;
    std::uint32_t dst = 0;
    std::int32_t meetid = 0;
    std::int32_t gender = 0;
    char tid[21] = {};
    char cmd[17] = {};
    char username[65] = {};
    char emcname[65] = {};
    char meetname[65] = {};
    char request[17] = {};
    char result[17] = {};
    char content[640] = {};
};

// Reads a nested "NMT" message; false when it is no "NMT" message, when "tid", "cmd", "src", "dst" or
// "meetid" is missing, or when "meetid" is no discussion id.
bool ReadDiscussMessage(const char* nested, std::uint32_t sender, DiscussMessage& out);
