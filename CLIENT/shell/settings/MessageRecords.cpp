/*
 * Writes list entries, notices and SMS records, and empties the notice store. The functions that
 * add a list entry or a notice open a store, make one change and close it, and report success only
 * when both the change and the close succeeded. Texts composed here go through BuildMessage, which
 * starts a command and appends the fields in array order.
 */
#include "MessageRecords.h"

#include "ClientSettings.h"
#include "CommandMessage.h"
#include "LocalTimeText.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <cstdio>

namespace {

struct Field {
    const char* key;
    const char* value;
};

// Stops at the first field that is refused, leaving msg partly built, so callers use msg only
// after true. A null value is added as an empty one, which keeps its key in the message.
template <std::size_t N>
bool BuildMessage(char* msg, std::size_t msgSize, const char* command, const Field (&fields)[N])
{
    if (!CommandMessageBegin(msg, msgSize, command))
        return false;
    for (const Field& field : fields) {
        if (!CommandMessageAddField(msg, msgSize, field.key, field.value ? field.value : ""))
            return false;
    }
    return true;
}

} // namespace

bool StoreListRecord(std::uint32_t, std::uint32_t id, const char* list, const char* text)
{
    if (!OpenLoginStore())
        return false;
    const bool stored = VormmngListPut(g_dwLoginUid, list, id, text);
    // The close is called first, so it also runs when the put failed.
    return CloseLoginStore() && stored;
}

bool SaveNoticeRecord(std::uint32_t uid, const char* text)
{
    if (!OpenMessageStore(uid))
        return false;
    const bool added = VormmngAddNotice(uid, text, nullptr);
    return CloseMessageStore(uid) && added;
}

bool DeleteAllNotices()
{
    const std::uint32_t uid = g_dwLoginUid;
    if (!OpenMessageStore(uid))
        return false;
    char text[2048];
    std::uint32_t number = 0;
    bool any = false;
    for (bool more = VormmngFirstNotice(uid, text, sizeof text, &number); more;
         more = VormmngNextNotice(uid, text, sizeof text, &number)) {
        any = true;
        // The walk fills number with the current notice's number, which is the key for deleting
        // it.
        VormmngDeleteNotice(uid, number);
    }
    CloseMessageStore(uid);
    return any;
}

bool SaveAddContactRecord(std::uint32_t uid, const char* content)
{
    char now[16];
    FormatLocalTimeNow(now, sizeof now);
    char msg[CMD_MSG_BUFFER_SIZE];
    const Field fields[] = {{"tid", "add_contact"}, {"type", "txt"}, {"timenow", now}, {"content", content}};
    // Building comes first, so a message that cannot be built leaves the store unopened.
    if (!BuildMessage(msg, sizeof msg, "ADD", fields) || !OpenMessageStore(uid))
        return false;
    const bool added = VormmngAddNotice(uid, msg, nullptr);
    return CloseMessageStore(uid) && added;
}

bool SaveSmsRecord(std::uint32_t srcUid, const char* srcName, std::uint32_t dstUid, const char* dstName,
                   const char* content)
{
    // The largest 32-bit uid, 4294967295, has ten digits, so it fits with its terminator.
    char src[16];
    char dst[16];
    char now[16];
    std::snprintf(src, sizeof src, "%u", srcUid);
    std::snprintf(dst, sizeof dst, "%u", dstUid);
    FormatLocalTimeNow(now, sizeof now);
    char msg[CMD_MSG_BUFFER_SIZE];
    const Field fields[] = {{"src", src},       {"srcname", srcName}, {"dst", dst},
                            {"dstname", dstName}, {"timenow", now},     {"content", content}};
    if (!BuildMessage(msg, sizeof msg, "SMS", fields))
        return false;
    return SaveMessageRecord(srcUid, g_Settings.dwSmsSerial, msg) != 0;
}
