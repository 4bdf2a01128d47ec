#pragma once

#include <cstdint>
#include <memory>
#include <span>

class ClusterManager;
struct ClusterMessageRecord;
struct ClusterRecord;

// The group library's layer over the local store: the four group tables of the signed-in user (settings,
// members, group information, messages) and the keys it shares with the one-to-one chat in the user's
// settings (chat font, signatures, quick replies). Every call returns 1 for done or found, 0 otherwise.
// Writes that fail are retried once after the table was closed and opened again for the signed-in uid;
// a write that still fails is logged with its table and group. Texts are GBK; output spans receive a
// terminated text cut GBK-safely to fit.
namespace GroupStore {

int OpenSettings(std::uint32_t uid);
int OpenMembers(std::uint32_t uid);
int OpenInfo(std::uint32_t uid);
int OpenMessages(std::uint32_t uid);
int CloseSettings(std::uint32_t uid, int flag);
int CloseMembers(std::uint32_t uid, int flag);
int CloseInfo(std::uint32_t uid, int flag);
int CloseMessages(std::uint32_t uid, int flag);
int FlushSettings(std::uint32_t uid);
int FlushMembers(std::uint32_t uid);
int FlushInfo(std::uint32_t uid);
int FlushMessages(std::uint32_t uid);

// "recv_message_type" of a group; a group without one has the fallback (the manager's default receive
// type), and a stored text that is no number reads as 0.
int SetReceiveType(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, int setting);
int GetReceiveType(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t fallback);

int PutMember(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t member,
              const char* text);
// The member's stored details text.
int GetMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t member, std::span<char> out);
// Flushes the member table once the member is gone and answers with the flush.
int DeleteMember(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t member);
int PutGroupInfo(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, const char* text);
int DeleteGroupInfo(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid);
// The store's record number goes to recordNo; gives up when the table cannot be closed for the retry.
int AddMessage(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, const char* text,
               std::uint32_t* recordNo);
// The group's information and members, and its messages too when alsoMessages is set.
int DeleteGroupData(const ClusterManager& manager, std::uint32_t majorid, std::uint32_t minorid, bool alsoMessages);

// The group's stored members, appended in store order; a uid already listed keeps its first record.
int LoadMembers(ClusterManager& manager, ClusterRecord& group);
int LoadGroupInfo(std::uint32_t uid, ClusterRecord& group);
// A message as the store keeps it (the whole "CLT" text), with its pictures; null when it cannot be read.
std::unique_ptr<ClusterMessageRecord> ReadStoredMessage(const char* text, std::uint32_t recordNo);
// Only into an empty history: the newest stored messages, at most the history's limit, oldest first.
int LoadHistory(ClusterRecord& group);

// Another user's signature name and text and the remark text kept about him; 1 when the remark was found.
int ReadMemberSignature(std::uint32_t uid, std::uint32_t member, std::span<char> name, std::span<char> text,
                        std::span<char> remark);
// The signed-in user's own signature; 1 when the text was found.
int ReadOwnSignature(std::uint32_t uid, std::span<char> name, std::span<char> text);

struct ChatFont {
    char name[256] = {};
    long size = 0;
    long colour = 0;
    long bold = 0;
    long italic = 0;
    long underline = 0;
};
int SaveChatFont(std::uint32_t uid, const ChatFont& font);
int LoadChatFont(std::uint32_t uid, ChatFont& font);

// The user's group passwords, kept in the group settings beside the groups (under 0/0): the one a new
// group is created with and the one a modification of a group carries. Without a stored one the default
// ("907381", "846") goes to out and 0 is returned. Never logged.
int GetCreatePassword(std::span<char> out);
int GetModifyPassword(std::span<char> out);
int SetCreatePassword(std::uint32_t uid, const char* text);
int SetModifyPassword(std::uint32_t uid, const char* text);

// The quick replies run between OpenUserSettings and CloseUserSettings.
int OpenUserSettings(std::uint32_t uid);
int CloseUserSettings(std::uint32_t uid);
int SetQuickReply(std::uint32_t uid, const char* text, int n);
// A missing reply empties the output and gives 0.
int GetQuickReply(std::uint32_t uid, int n, std::span<char> out);
int GetQuickReplyCount(std::uint32_t uid);
int SetQuickReplyCount(std::uint32_t uid, int count);

} // namespace GroupStore
