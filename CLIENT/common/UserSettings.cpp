/*
 * Reads and writes a user's settings and message records as text through the Vormmng calls.
 * GetTextParam(), SetTextParam(), SetBoolParam() and SetIntParam() open and close the store
 * themselves, as do the font, message record and init functions; the other getters and setters go
 * straight to the store and leave opening and closing to the caller. Numbers and flags are stored
 * as text, and per-user or numbered entries get their key from a fixed part and a number.
 */
#include "UserSettings.h"

#include "DebugTrace.h"
#include "Vormmng.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

std::uint32_t g_dwLoginUid = 0;
std::atomic<bool> g_bRecordStoreBusy{false};

namespace {

// Only the key's presence is ever tested.
const char* const kStoreMarker = "100001";

void SleepOneStep()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace

// Called repeatedly by SaveMessageRecord() while the record store is busy; a replacement must
// return so that the flag is tested again, and must not be null.
void (*g_pfnRecordStoreWait)() = SleepOneStep;

bool OpenUserStore(std::uint32_t uid)
{
    return VormmngOpenSettings(uid);
}

bool CloseUserStore(std::uint32_t uid)
{
    return VormmngCloseSettings(uid, 1);
}

bool OpenMessageStore(std::uint32_t uid)
{
    return VormmngOpenRecords(uid);
}

bool CloseMessageStore(std::uint32_t uid)
{
    return VormmngCloseRecords(uid, 0);
}

bool OpenLoginStore()
{
    return VormmngOpenLists(g_dwLoginUid);
}

// Reads g_dwLoginUid anew, so the uid must not change between OpenLoginStore() and this call.
bool CloseLoginStore()
{
    return VormmngCloseLists(g_dwLoginUid, 0);
}

// Exact match: "True", "1" and null all count as false.
bool StoredTextIsTrue(const char* text)
{
    return text && std::strcmp(text, "true") == 0;
}

// Text after the digits is ignored, so "12px" gives 12; null, text without a leading number and
// values outside 32 bits give 0.
int StoredTextToInt(const char* text)
{
    if (!text)
        return 0;
    // strtol() does not reset errno on success, so an old ERANGE would reject a good value.
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN)
        return 0;
    return static_cast<int>(value);
}

bool GetTextParam(std::uint32_t uid, const char* key, char* out, std::size_t outSize)
{
    if (!OpenUserStore(uid))
        return false;
    const bool found = VormmngGetValue(uid, key, out, outSize);
    // The close stands first in the expression so that it also runs when the key was not found; a
    // failed close makes the whole call fail.
    return CloseUserStore(uid) && found;
}

bool SetTextParam(std::uint32_t uid, const char* key, const char* text)
{
    if (!OpenUserStore(uid))
        return false;
    const bool stored = VormmngSetValue(uid, key, text);
    return CloseUserStore(uid) && stored;
}

bool SetBoolParam(std::uint32_t uid, const char* key, int value)
{
    // Only 1 stores "true"; 2 or -1 stores "false".
    return SetTextParam(uid, key, value == 1 ? "true" : "false");
}

bool SetIntParam(std::uint32_t uid, const char* key, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return SetTextParam(uid, key, text);
}

namespace {

// The format must hold exactly one %lu, which takes keyed: "portrait_contact_%lu" with 1234 reads
// the key "portrait_contact_1234" from the store of storeUid.
bool GetKeyed(std::uint32_t storeUid, const char* format, unsigned long keyed, char* out, std::size_t outSize)
{
    char key[64];
    std::snprintf(key, sizeof key, format, keyed);
    return VormmngGetValue(storeUid, key, out, outSize);
}

bool SetKeyed(std::uint32_t storeUid, const char* format, unsigned long keyed, const char* text)
{
    char key[64];
    std::snprintf(key, sizeof key, format, keyed);
    return VormmngSetValue(storeUid, key, text);
}

bool GetNumbered(std::uint32_t uid, const char* prefix, int n, char* out, std::size_t outSize)
{
    char key[64];
    std::snprintf(key, sizeof key, "%s%d", prefix, n);
    return VormmngGetValue(uid, key, out, outSize);
}

bool SetNumbered(std::uint32_t uid, const char* prefix, int n, const char* text)
{
    char key[64];
    std::snprintf(key, sizeof key, "%s%d", prefix, n);
    return VormmngSetValue(uid, key, text);
}

} // namespace

bool GetSignName(std::uint32_t uid, char* out, std::size_t outSize)
{
    return GetKeyed(uid, "sign_name_%lu", uid, out, outSize);
}

bool SaveSignName(std::uint32_t uid, const char* text)
{
    // An empty name is refused and the stored one stays; SaveSignContent() has no such test.
    if (!text || !*text)
        return false;
    return SetKeyed(uid, "sign_name_%lu", uid, text);
}

bool GetSignContent(std::uint32_t uid, char* out, std::size_t outSize)
{
    return GetKeyed(uid, "sign_content_%lu", uid, out, outSize);
}

bool SaveSignContent(std::uint32_t uid, const char* text)
{
    return SetKeyed(uid, "sign_content_%lu", uid, text);
}

bool GetLoginPortraitParam(std::uint32_t uid, char* out, std::size_t outSize)
{
    return GetKeyed(uid, "portrait_login_%lu", uid, out, outSize);
}

bool SetLoginPortraitParam(std::uint32_t uid, const char* text)
{
    if (!SetKeyed(uid, "portrait_login_%lu", uid, text))
        return false;
    // Traced only once stored; the text goes in as an argument, so a percent sign in it is not
    // read as a format.
    DebugWindowTrace(2, "%s", text);
    return true;
}

bool GetContactPortraitParam(std::uint32_t storeUid, std::uint32_t contactUid, char* out, std::size_t outSize)
{
    return GetKeyed(storeUid, "portrait_contact_%lu", contactUid, out, outSize);
}

bool SetContactPortraitParam(std::uint32_t storeUid, std::uint32_t contactUid, const char* text)
{
    return SetKeyed(storeUid, "portrait_contact_%lu", contactUid, text);
}

bool GetBackupInfoParam(std::uint32_t storeUid, std::uint32_t uid, char* out, std::size_t outSize)
{
    return GetKeyed(storeUid, "backup_info_%lu", uid, out, outSize);
}

bool SetBackupInfoParam(std::uint32_t storeUid, std::uint32_t uid, const char* text)
{
    return SetKeyed(storeUid, "backup_info_%lu", uid, text);
}

bool GetQuickReply(std::uint32_t uid, int n, char* out, std::size_t outSize)
{
    if (GetNumbered(uid, "custom_fast_reply_", n, out, outSize))
        return true;
    // On a miss the caller's buffer becomes an empty text; GetLatelyContact() has no such step.
    if (out && outSize > 0)
        out[0] = '\0';
    return false;
}

bool SetQuickReply(std::uint32_t uid, int n, const char* text)
{
    return SetNumbered(uid, "custom_fast_reply_", n, text);
}

int GetQuickReplyCount(std::uint32_t uid)
{
    char text[16];
    if (!VormmngGetValue(uid, "custom_fast_reply_count", text, sizeof text))
        return 0;
    return StoredTextToInt(text);
}

bool SetQuickReplyCount(std::uint32_t uid, int count)
{
    return PutIntValue(uid, "custom_fast_reply_count", count);
}

bool GetLatelyContact(std::uint32_t uid, int n, char* out, std::size_t outSize)
{
    return GetNumbered(uid, "lately_contact_", n, out, outSize);
}

bool SetLatelyContact(std::uint32_t uid, int n, const char* text)
{
    return SetNumbered(uid, "lately_contact_", n, text);
}

// Like SetBoolParam() but without opening or closing the store, so several values can be written
// within one open.
bool PutBoolValue(std::uint32_t uid, const char* key, int value)
{
    return VormmngSetValue(uid, key, value == 1 ? "true" : "false");
}

bool PutIntValue(std::uint32_t uid, const char* key, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return VormmngSetValue(uid, key, text);
}

bool WriteNumber(std::uint32_t uid, const char* key, long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    return VormmngSetValue(uid, key, text);
}

bool SaveFontSettings(const char* name, long size, long colour, long bold, long italic, long underline)
{
    // Taken once so that open, writes and close use the same uid even if the global changes
    // meanwhile.
    const std::uint32_t uid = g_dwLoginUid;
    if (!name || !OpenUserStore(uid))
        return false;
    // The chain stops at the first failed write; the later keys are not tried.
    const bool written = VormmngSetValue(uid, "sys_font_name", name) && WriteNumber(uid, "sys_font_size", size)
        && WriteNumber(uid, "sys_font_color", colour) && WriteNumber(uid, "sys_font_bold", bold)
        && WriteNumber(uid, "sys_font_italic", italic) && WriteNumber(uid, "sys_font_line", underline);
    return CloseUserStore(uid) && written;
}

bool LoadFontSettings(char* name, std::size_t nameSize, long* size, long* colour, long* bold, long* italic,
                      long* underline)
{
    const std::uint32_t uid = g_dwLoginUid;
    if (!OpenUserStore(uid))
        return false;
    bool found = VormmngGetValue(uid, "sys_font_name", name, nameSize);
    const std::pair<const char*, long*> numbers[] = {{"sys_font_size", size},
                                                     {"sys_font_color", colour},
                                                     {"sys_font_bold", bold},
                                                     {"sys_font_italic", italic},
                                                     {"sys_font_line", underline}};
    // Without "sys_font_bold", for example, name, size and colour are already set, the last three
    // targets stay untouched and the result is false. A null target still has its key read but
    // gets no value.
    for (const auto& [key, target] : numbers) {
        if (!found)
            break;
        char text[24];
        found = VormmngGetValue(uid, key, text, sizeof text);
        if (found && target)
            *target = StoredTextToInt(text);
    }
    return CloseUserStore(uid) && found;
}

// Returns the new record's number, or 0 when the store cannot be opened, the record not added or
// the store not closed.
std::uint32_t SaveMessageRecord(std::uint32_t uid, std::uint32_t folder, const char* text)
{
    while (g_bRecordStoreBusy)
        g_pfnRecordStoreWait();
    if (!OpenMessageStore(uid))
        return 0;
    std::uint32_t number = 0;
    if (!VormmngAddRecord(uid, folder, text, &number)) {
        CloseMessageStore(uid);
        return 0;
    }
    return CloseMessageStore(uid) ? number : 0;
}

// Sets up a user's store once: one that already has "localstorage_path" is only opened and closed,
// its settings left alone.
bool InitUserStore(std::uint32_t uid)
{
    if (!OpenUserStore(uid))
        return false;
    char marker[16];
    if (VormmngGetValue(uid, "localstorage_path", marker, sizeof marker))
        return CloseUserStore(uid);
    // The marker is written last: if an earlier step fails it stays missing, and the next call
    // does the whole setup again.
    const bool written = VormmngInitSettings(uid) && VormmngSetValue(uid, "enable_always_top", "false")
        && VormmngSetValue(uid, "enable_sound", "true") && VormmngSetValue(uid, "localstorage_path", kStoreMarker);
    return CloseUserStore(uid) && written;
}
