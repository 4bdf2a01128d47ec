/*
 * Reads and writes the user's group data through the Vormmng store functions and turns their bool
 * results into 1 and 0. Puts into the group tables go through WriteWithRetry, which reopens the
 * table after a refusal; deletes and the keys of the user's settings are tried once. The loaders
 * read stored texts into a large buffer, parse them and fill the records of the group, skipping
 * members and messages that cannot be parsed. The group tables must be opened before use, while
 * the signature and font functions open and close the user's settings themselves.
 */
#include "GroupStore.h"

#include "ClusterManager.h"
#include "ClusterTexts.h"
#include "ClusterRoutines.h"
#include "GbkText.h"
#include "MessageFields.h"
#include "MessagePictures.h"
#include "Vormmng.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The warnings name the table, user, group or record number, but not the stored text.
Q_LOGGING_CATEGORY(lcGroupStore, "vorlan.groups.store")

namespace {

// A stored text read whole: group details, member details and messages fit in 10 KB.
constexpr std::size_t kStoredTextSize = 10240;
constexpr const char* kReceiveTypeKey = "recv_message_type";

// Bundles the store functions of one table, so that WriteWithRetry can close and reopen whichever
// table it is given.
struct GroupTable {
    const char* name;
    bool (*open)(std::uint32_t uid);
    bool (*close)(std::uint32_t uid, int flag);
    bool (*flush)(std::uint32_t uid);
};

constexpr GroupTable kSettingsTable{"group settings", VormmngOpenGroupSettings, VormmngCloseGroupSettings,
                                    VormmngFlushGroupSettings};
constexpr GroupTable kMembersTable{"group members", VormmngOpenGroupMembers, VormmngCloseGroupMembers,
                                   VormmngFlushGroupMembers};
constexpr GroupTable kInfoTable{"group information", VormmngOpenGroupInfo, VormmngCloseGroupInfo,
                                VormmngFlushGroupInfo};
constexpr GroupTable kMessagesTable{"group messages", VormmngOpenGroupMessages, VormmngCloseGroupMessages,
                                    VormmngFlushGroupMessages};

// Says whether a failed close ends the retry. MayFail goes on to open the table regardless;
// MustSucceed gives up before opening.
enum class CloseRule { MayFail, MustSucceed };

// A write that the store refuses is tried once more on the table closed and opened again for the uid,
// since the store may have closed it under us.
bool WriteWithRetry(const GroupTable& table, std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid,
                    CloseRule closeRule, const std::function<bool()>& write)
{
    // The callback may run twice, so it must be able to repeat its work with the same values.
    if (write())
        return true;
    const bool closed = table.close(uid, 1);
    // The chain stops at the first failure. If the close fails, MustSucceed ends here with no
    // second write, while MayFail still opens and writes. A warning is logged only when the retry
    // fails too.
    const bool written = (closed || closeRule == CloseRule::MayFail) && table.open(uid) && write();
    if (!written)
        qCWarning(lcGroupStore) << "the" << table.name << "table of user" << uid << "refused a write for group"
                                << majorid << minorid;
    return written;
}

int Truth(bool value)
{
    return value ? 1 : 0;
}

// On the heap, as 10 KB is much for a stack frame, and filled with zeros so that it starts as an
// empty text.
std::vector<char> StoredTextBuffer()
{
    return std::vector<char>(kStoredTextSize, '\0');
}

// Joins prefix and uid, so "sign_name_" and 42 give "sign_name_42".
std::string UserKey(const char* prefix, std::uint32_t uid)
{
    return prefix + std::to_string(uid);
}

std::string QuickReplyKey(int n)
{
    char key[48];
    // The number follows the prefix without padding: 3 gives "custom_fast_reply_3". The prefix has
    // 18 characters and an int at most 11, so 48 bytes hold any n.
    std::snprintf(key, sizeof key, "%s%d", "custom_fast_reply_", n);
    return key;
}

bool GetValue(std::uint32_t uid, const std::string& key, std::span<char> out)
{
    return VormmngGetValue(uid, key.c_str(), out.data(), out.size());
}

// A missing key leaves out as it was, so the caller's preset value stands.
bool ReadNumber(std::uint32_t uid, const char* key, long& out)
{
    char text[32] = {};
    if (!VormmngGetValue(uid, key, text, sizeof text))
        return false;
    out = ParseAtoi(text);
    return true;
}

// A message of the store as the history keeps it; null when the text is not a readable group message.
} // namespace

namespace GroupStore {

std::unique_ptr<ClusterMessageRecord> ReadStoredMessage(const char* text, std::uint32_t recordNo)
{
    ClusterPacket packet{};
    // Null is tested first, so the parser does not see it. Callers must be ready for a null result
    // from any text that does not parse.
    if (!text || ParseClusterMessageText(text, &packet) != 1)
        return nullptr;
    auto message = std::make_unique<ClusterMessageRecord>();
    message->storeRecordNumber = static_cast<std::int32_t>(recordNo);
    message->majorid = packet.majorid;
    message->minorid = packet.minorid;
    message->sender = packet.src;
    GbkSafeCopy(message->timenow, sizeof message->timenow, packet.timenow);
    message->html = packet.html;
    GbkSafeCopy(message->content, sizeof message->content, packet.content);
    // The whole text is kept beside the parsed fields, so the record still has the message in its
    // stored form.
    GbkSafeCopy(message->messageText, sizeof message->messageText, text);
    char names[kMaxMessagePictures][kPictureNameSize] = {};
    std::int32_t positions[kMaxMessagePictures] = {};
    // The parser fills names and positions in parallel: entry i of both describes picture i. The
    // loop below does not check the count again, so it relies on the parser keeping to the limit
    // passed as the last argument.
    message->pictureCount = ParseMessagePictures(text, names, positions, message->pictureServer,
                                                 sizeof message->pictureServer, &message->pictureServerPort,
                                                 kMaxMessagePictures);
    for (int i = 0; i < message->pictureCount; ++i) {
        // Copies the whole fixed-size slot, so the name fields on both sides must stay
        // kPictureNameSize bytes long.
        std::memcpy(message->pictures[i].fileName, names[i], kPictureNameSize);
        message->pictures[i].position = positions[i];
    }
    return message;
}

int OpenSettings(std::uint32_t uid) { return Truth(kSettingsTable.open(uid)); }
int OpenMembers(std::uint32_t uid) { return Truth(kMembersTable.open(uid)); }
int OpenInfo(std::uint32_t uid) { return Truth(kInfoTable.open(uid)); }
int OpenMessages(std::uint32_t uid) { return Truth(kMessagesTable.open(uid)); }
int CloseSettings(std::uint32_t uid, int flag) { return Truth(kSettingsTable.close(uid, flag)); }
int CloseMembers(std::uint32_t uid, int flag) { return Truth(kMembersTable.close(uid, flag)); }
int CloseInfo(std::uint32_t uid, int flag) { return Truth(kInfoTable.close(uid, flag)); }
int CloseMessages(std::uint32_t uid, int flag) { return Truth(kMessagesTable.close(uid, flag)); }
int FlushSettings(std::uint32_t uid) { return Truth(kSettingsTable.flush(uid)); }
int FlushMembers(std::uint32_t uid) { return Truth(kMembersTable.flush(uid)); }
int FlushInfo(std::uint32_t uid) { return Truth(kInfoTable.flush(uid)); }
int FlushMessages(std::uint32_t uid) { return Truth(kMessagesTable.flush(uid)); }

int SetReceiveType(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, int setting)
{
    // Stored as decimal text, 2 as "2", which GetReceiveType parses back. The string outlives the
    // callback, which runs within this statement.
    const std::string value = std::to_string(setting);
    return Truth(WriteWithRetry(kSettingsTable, uid, majorid, minorid, CloseRule::MayFail, [&] {
        return VormmngSetGroupValue(majorid, minorid, kReceiveTypeKey, value.c_str());
    }));
}

namespace {

constexpr const char* kCreatePasswordKey = "create_passwd";
constexpr const char* kModifyPasswordKey = "modify_passwd";

// A result of 0 has two meanings: an empty buffer, which receives nothing, or no stored value, in
// which case the fallback has been copied to out.
int GetPassword(const char* key, const char* fallback, std::span<char> out)
{
    if (out.empty())
        return 0;
    if (VormmngGetGroupValue(0, 0, key, out.data(), out.size()))
        return 1;
    GbkSafeCopy(out.data(), out.size(), fallback);
    return 0;
}

int SetPassword(std::uint32_t uid, const char* key, const char* text)
{
    // A null text is stored as an empty one, under group 0/0 where GetPassword looks for it.
    return Truth(WriteWithRetry(kSettingsTable, uid, 0, 0, CloseRule::MayFail,
                                [&] { return VormmngSetGroupValue(0, 0, key, text ? text : ""); }));
}

} // namespace

int GetCreatePassword(std::span<char> out)
{
    return GetPassword(kCreatePasswordKey, "907381", out);
}

int GetModifyPassword(std::span<char> out)
{
    return GetPassword(kModifyPasswordKey, "846", out);
}

int SetCreatePassword(std::uint32_t uid, const char* text)
{
    return SetPassword(uid, kCreatePasswordKey, text);
}

int SetModifyPassword(std::uint32_t uid, const char* text)
{
    return SetPassword(uid, kModifyPasswordKey, text);
}

int GetReceiveType(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t fallback)
{
    // Twelve bytes hold the longest int, "-2147483648", with its terminator.
    char value[12] = {};
    if (!VormmngGetGroupValue(majorid, minorid, kReceiveTypeKey, value, sizeof value))
        return static_cast<int>(fallback);
    return ParseAtoi(value);
}

// Does not flush, unlike PutGroupInfo and DeleteMember; a caller that wants the entry flushed
// calls FlushMembers itself, for instance once after a run of members.
int PutMember(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t member,
              const char* text)
{
    return Truth(WriteWithRetry(kMembersTable, uid, majorid, minorid, CloseRule::MayFail,
                                [&] { return VormmngPutMember(majorid, minorid, member, text); }));
}

int GetMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t member, std::span<char> out)
{
    return Truth(!out.empty() && VormmngGetMember(majorid, minorid, member, out.data(), out.size()));
}

int DeleteMember(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t member)
{
    // A refused delete is not retried and leaves the table unflushed. A 0 can also mean that the
    // member was deleted but the flush failed.
    if (!VormmngDeleteMember(majorid, minorid, member))
        return 0;
    return FlushMembers(uid);
}

int PutGroupInfo(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, const char* text)
{
    // The flush runs only after a successful write, and its result is the answer.
    if (!WriteWithRetry(kInfoTable, uid, majorid, minorid, CloseRule::MayFail,
                        [&] { return VormmngPutGroupInfo(majorid, minorid, text); }))
        return 0;
    return FlushInfo(uid);
}

int DeleteGroupInfo(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid)
{
    if (!VormmngDeleteGroupInfo(majorid, minorid))
        return 0;
    return FlushInfo(uid);
}

int AddMessage(std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, const char* text,
               std::uint32_t* recordNo)
{
    // MustSucceed, so a table that cannot be closed is not written again. A 0 does not prove that
    // the message is absent: the write may have succeeded and only the flush failed, so a caller
    // that repeats the call could add it twice.
    if (!WriteWithRetry(kMessagesTable, uid, majorid, minorid, CloseRule::MustSucceed,
                        [&] { return VormmngAddGroupMessage(majorid, minorid, text, recordNo); }))
        return 0;
    return FlushMessages(uid);
}

// Goes through all steps whatever each one returns and answers 1 in every case, so the result does
// not show whether anything was deleted.
int DeleteGroupData(const ClusterManager& manager, std::uint32_t majorid, std::uint32_t minorid, bool alsoMessages)
{
    const std::uint32_t uid = manager.m_ownUid;
    DeleteGroupInfo(uid, majorid, minorid);
    VormmngDeleteMembers(majorid, minorid);
    FlushMembers(uid);
    if (alsoMessages) {
        VormmngDeleteGroupMessages(majorid, minorid);
        FlushMessages(uid);
    }
    return 1;
}

int LoadMembers(ClusterManager& manager, ClusterRecord& group)
{
    std::vector<char> text = StoredTextBuffer();
    std::uint32_t memberUid = 0;
    // Without a first member the answer is 0. Once there is one the answer is 1, even if every
    // stored text is skipped.
    if (!VormmngFirstMember(group.majorid, group.minorid, text.data(), text.size(), &memberUid))
        return 0;
    do {
        auto member = std::make_unique<UserRecord>();
        if (ParseUserInfoText(text.data(), member.get()) != 1) {
            qCWarning(lcGroupStore) << "stored member" << memberUid << "of group" << group.majorid << group.minorid
                                    << "has no uid; skipped";
            // In a do-while loop, continue goes on to the condition, which fetches the next
            // member, so an unreadable one cannot hold up the loop.
            continue;
        }
        // The lock covers the duplicate check and the append together, so no other holder can add
        // the same uid in between. It is released before the loop condition runs, which keeps the
        // store reads outside the lock.
        std::lock_guard lock(manager.m_lock);
        if (!FindMemberByUid(group.members, member->uid))
            group.members.Append(std::move(member));
    } while (VormmngNextMember(group.majorid, group.minorid, text.data(), text.size(), &memberUid));
    return 1;
}

int LoadGroupInfo(std::uint32_t, ClusterRecord& group)
{
    std::vector<char> text = StoredTextBuffer();
    if (!VormmngGetGroupInfo(group.majorid, group.minorid, text.data(), text.size()))
        return 0;
    // The parser writes straight into the caller's record, and its result is passed on unchanged.
    return ParseClusterInfoText(text.data(), &group);
}

int LoadHistory(ClusterRecord& group)
{
    // A history that already has messages counts as loaded; reading again would put stored
    // messages in front of it a second time.
    if (!group.history.empty())
        return 1;
    std::vector<char> text = StoredTextBuffer();
    std::uint32_t recordNo = 0;
    bool more = VormmngFirstGroupMessage(group.majorid, group.minorid, text.data(), text.size(), &recordNo);
    // Unreadable messages do not count towards the limit, so older ones take their place. If the
    // store gives records 9, 8 and 7, prepending leaves the history as 7, 8, 9. An empty store
    // also ends in 1, with the history still empty.
    while (more && group.history.size() < kClusterHistoryLimit) {
        // Store order is newest first, so each older message goes before the ones already read.
        if (auto message = ReadStoredMessage(text.data(), recordNo))
            group.history.Prepend(std::move(message));
        else
            qCWarning(lcGroupStore) << "stored message" << recordNo << "of group" << group.majorid << group.minorid
                                    << "cannot be read; skipped";
        more = VormmngNextGroupMessage(group.majorid, group.minorid, text.data(), text.size(), &recordNo);
    }
    return 1;
}

int ReadMemberSignature(std::uint32_t uid, std::uint32_t member, std::span<char> name, std::span<char> text,
                        std::span<char> remark)
{
    if (!VormmngOpenSettings(uid))
        return 0;
    GetValue(uid, UserKey("sign_name_", member), name);
    GetValue(uid, UserKey("sign_content_", member), text);
    // Only the remark decides the result; a missing name or signature text goes unreported. The
    // result is kept in a variable so that the settings can be closed before returning.
    const bool found = GetValue(uid, UserKey("backup_info_", member), remark);
    VormmngCloseSettings(uid, 0);
    return Truth(found);
}

int ReadOwnSignature(std::uint32_t uid, std::span<char> name, std::span<char> text)
{
    if (!VormmngOpenSettings(uid))
        return 0;
    GetValue(uid, "private_sign", name);
    // Here the text decides the result, and a missing name goes unreported.
    const bool found = GetValue(uid, "private_content", text);
    VormmngCloseSettings(uid, 0);
    return Truth(found);
}

int SaveChatFont(std::uint32_t uid, const ChatFont& font)
{
    if (!VormmngOpenSettings(uid))
        return 0;
    // The numbers are written as decimal text, the form LoadChatFont reads back. The name must be
    // terminated, as it is copied into a string.
    const std::pair<const char*, std::string> values[] = {
        {"sys_font_name", font.name},
        {"sys_font_size", std::to_string(font.size)},
        {"sys_font_color", std::to_string(font.colour)},
        {"sys_font_bold", std::to_string(font.bold)},
        {"sys_font_italic", std::to_string(font.italic)},
        {"sys_font_line", std::to_string(font.underline)},
    };
    for (const auto& [key, value] : values) {
        // The first refusal ends the save. Values already written are not taken back, so after a 0
        // the store may hold a mix of new and old settings.
        if (!VormmngSetValue(uid, key, value.c_str())) {
            VormmngCloseSettings(uid, 0);
            return 0;
        }
    }
    return Truth(VormmngCloseSettings(uid, 0));
}

int LoadChatFont(std::uint32_t uid, ChatFont& font)
{
    if (!VormmngOpenSettings(uid))
        return 0;
    // Reading stops at the first missing key, and what was read until then stays in font. If the
    // colour is missing, name and size are already replaced while the other fields keep their
    // values, so a caller should load into a fresh ChatFont.
    const bool read = VormmngGetValue(uid, "sys_font_name", font.name, sizeof font.name)
        && ReadNumber(uid, "sys_font_size", font.size) && ReadNumber(uid, "sys_font_color", font.colour)
        && ReadNumber(uid, "sys_font_bold", font.bold) && ReadNumber(uid, "sys_font_italic", font.italic)
        && ReadNumber(uid, "sys_font_line", font.underline);
    // A statement of its own, so that the settings are closed even when a read failed.
    const bool closed = VormmngCloseSettings(uid, 0);
    return Truth(read && closed);
}

int OpenUserSettings(std::uint32_t uid) { return Truth(VormmngOpenSettings(uid)); }
int CloseUserSettings(std::uint32_t uid) { return Truth(VormmngCloseSettings(uid, 0)); }

int SetQuickReply(std::uint32_t uid, const char* text, int n)
{
    // A null text is refused with 0, while an empty one is passed to the store.
    return Truth(text && VormmngSetValue(uid, QuickReplyKey(n).c_str(), text));
}

int GetQuickReply(std::uint32_t uid, int n, std::span<char> out)
{
    if (GetValue(uid, QuickReplyKey(n), out))
        return 1;
    // The test for an empty span keeps the terminator from being written outside it.
    if (!out.empty())
        out[0] = '\0';
    return 0;
}

int GetQuickReplyCount(std::uint32_t uid)
{
    long count = 0;
    // A missing count reads as 0, the same as a stored 0.
    return ReadNumber(uid, "custom_fast_reply_count", count) ? static_cast<int>(count) : 0;
}

int SetQuickReplyCount(std::uint32_t uid, int count)
{
    // The count is a key of its own. SetQuickReply does not change it, so the caller must update
    // both when adding or removing replies.
    return Truth(VormmngSetValue(uid, "custom_fast_reply_count", std::to_string(count).c_str()));
}

} // namespace GroupStore
