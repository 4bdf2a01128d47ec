/*
 * Tests how user options are kept as text under named keys and loaded into g_Settings and
 * g_ClientSettings, and how message, notice, SMS and list records are written. Many tests save
 * through one function and read the raw text back with Stored, which fixes both the key name and
 * the exact value. Several functions take no uid and work for g_dwLoginUid, so the fixture sets it
 * before each test. The Param functions are called without an open store, while the accessors in
 * the unbracketed test run between an explicit open and close.
 */
#include "SettingsTestSupport.h"

#include "CommandMessage.h"
#include "MessageRecords.h"
#include "UserOptions.h"

#include <functional>
#include <vector>

#include <cstring>

namespace {

class UserSettingsTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        g_dwLoginUid = kUid;
    }
    void TearDown() override
    {
        // The flag and the wait function are globals. A test that ended with the flag still set
        // would make record writes in a later test wait.
        g_bRecordStoreBusy = false;
        g_pfnRecordStoreWait = m_wait;
        SettingsTest::TearDown();
    }
    static constexpr std::uint32_t kUid = 123456;
    // The initializer runs when the fixture is constructed, before a test body can replace the
    // function, so this is the one to put back.
    void (*m_wait)() = g_pfnRecordStoreWait;
};

std::string Field(const char* msg, const char* key)
{
    char value[700];
    return CommandMessageGetField(msg, key, value, sizeof value) ? std::string(value) : std::string("<none>");
}

} // namespace

TEST_F(UserSettingsTest, InitWritesItsThreeKeysOnce)
{
    ASSERT_TRUE(InitUserStore(kUid));
    EXPECT_EQ(Stored(kUid, "enable_always_top"), "false");
    EXPECT_EQ(Stored(kUid, "enable_sound"), "true");
    EXPECT_NE(Stored(kUid, "localstorage_path"), "<missing>");
    // A value the user has changed must survive the second start: with "false" stored,
    // initialising again does not bring back "true".
    ASSERT_TRUE(SetTextParam(kUid, "enable_sound", "false"));
    ASSERT_TRUE(InitUserStore(kUid));
    EXPECT_EQ(Stored(kUid, "enable_sound"), "false");
}

TEST_F(UserSettingsTest, ParamsReadOnlyExactTrueAndLeaveBuffersOfMissingKeys)
{
    char buf[8] = "keep";
    EXPECT_FALSE(GetTextParam(kUid, "absent", buf, sizeof buf));
    // The buffer still holds its old text, so a caller can fill in a default before asking.
    EXPECT_STREQ(buf, "keep");
    // Writing is as strict as reading: only the value 1 becomes "true", while 2 and -1 are stored
    // as "false".
    const std::pair<int, const char*> bools[] = {{1, "true"}, {0, "false"}, {2, "false"}, {-1, "false"}};
    for (const auto& [value, text] : bools) {
        ASSERT_TRUE(SetBoolParam(kUid, "b", value));
        EXPECT_EQ(Stored(kUid, "b"), text) << value;
    }
    ASSERT_TRUE(SetIntParam(kUid, "n", -42));
    EXPECT_EQ(Stored(kUid, "n"), "-42");
    EXPECT_TRUE(StoredTextIsTrue("true"));
    // The comparison is exact, so other letter case or a trailing space already counts as false.
    EXPECT_FALSE(StoredTextIsTrue("TRUE"));
    EXPECT_FALSE(StoredTextIsTrue("true "));
    // Leading digits are used and the rest is ignored: "12x" gives 12. A text without digits gives
    // 0, which cannot be told from a stored "0".
    EXPECT_EQ(StoredTextToInt("12x"), 12);
    EXPECT_EQ(StoredTextToInt("x"), 0);
}

TEST_F(UserSettingsTest, LoadUserOptionsAppliesDefaultsAndTheStoredValues)
{
    // One row holds the keys to store first and the checks to run after loading. The check
    // receives the uid because some defaults are also written back to that user's store.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> stored;
        std::function<void(std::uint32_t)> check;
    };
    // The rows keep only the pointers from c_str, so both strings must outlive the table.
    const std::string sign80(80, 's');
    const std::string sign120(120, 't');
    const Case cases[] = {
        {"empty store", {}, [](std::uint32_t uid) {
             EXPECT_EQ(g_Settings.bSoundOn, 1);
             // With nothing stored the send key is 1. The next two rows show that a stored 2 also
             // becomes 1, and that 0 stays 0.
             EXPECT_EQ(g_Settings.nSendKey, 1);
             EXPECT_EQ(g_Settings.bLeaveIdle, 1);
             EXPECT_EQ(g_Settings.nIdleMinutes, 5);
             EXPECT_EQ(g_Settings.bShowQuickSearch, 1);
             EXPECT_EQ(g_Settings.bSaveMessages, 1);
             EXPECT_EQ(g_Settings.bLoginPopWeb, 1);
             EXPECT_EQ(g_ClientSettings.bAutoHideWindow, 1);
             EXPECT_EQ(g_Settings.nWindowX, 300);
             // Loading writes the idle defaults into the store as well, so the pair is there for
             // the next load.
             EXPECT_EQ(Stored(uid, "is_set_leave_idle"), "true");
             EXPECT_EQ(Stored(uid, "tm_of_leave_idle"), "5");
         }},
        {"send key 2 is Ctrl+Enter", {{"enter_or_ctrl_enter", "2"}}, [](std::uint32_t) { EXPECT_EQ(g_Settings.nSendKey, 1); }},
        {"send key 0 is Enter", {{"enter_or_ctrl_enter", "0"}}, [](std::uint32_t) { EXPECT_EQ(g_Settings.nSendKey, 0); }},
        {"only lower-case true", {{"enable_sound", "TRUE"}, {"enable_always_top", "true"}}, [](std::uint32_t) {
             // The default for sound is on, yet "TRUE" turns it off: a value that is present but
             // not exactly "true" is not treated as missing.
             EXPECT_EQ(g_Settings.bSoundOn, 0);
             EXPECT_EQ(g_Settings.bAlwaysOnTop, 1);
         }},
        {"idle off without minutes stays off", {{"is_set_leave_idle", "false"}}, [](std::uint32_t uid) {
             EXPECT_EQ(g_Settings.bLeaveIdle, 0);
             // The missing minutes are filled in with 5 and stored, without switching the option
             // itself back on.
             EXPECT_EQ(g_Settings.nIdleMinutes, 5);
             EXPECT_EQ(Stored(uid, "is_set_leave_idle"), "false");
             EXPECT_EQ(Stored(uid, "tm_of_leave_idle"), "5");
         }},
        {"idle pair as stored", {{"is_set_leave_idle", "true"}, {"tm_of_leave_idle", "12"}}, [](std::uint32_t) {
             EXPECT_EQ(g_Settings.bLeaveIdle, 1);
             EXPECT_EQ(g_Settings.nIdleMinutes, 12);
         }},
        {"sign name cut to 64, signature kept whole", {{"private_sign", sign80.c_str()}, {"private_content", sign80.c_str()}}, [](std::uint32_t) {
             // The same 80 characters go into both fields. The name is cut at 64, while the
             // signature has room for 100.
             EXPECT_EQ(std::strlen(g_Settings.szSignName), 64u);
             EXPECT_EQ(std::strlen(g_Settings.szSignText), 80u);
         }},
        {"signature cut to its 100 bytes", {{"private_content", sign120.c_str()}}, [](std::uint32_t) {
             EXPECT_EQ(std::strlen(g_Settings.szSignText), 100u);
         }},
        {"window and numbers", {{"save_window_pos_x", "10"}, {"save_window_height", "480"}, {"group_send_file_max_send", "7"}}, [](std::uint32_t) {
             EXPECT_EQ(g_Settings.nWindowX, 10);
             // No y position was stored, so it gets its default even though x comes from the
             // store.
             EXPECT_EQ(g_Settings.nWindowY, 50);
             EXPECT_EQ(g_Settings.nWindowHeight, 480);
             EXPECT_EQ(g_Settings.nGroupFileMaxSend, 7);
         }},
        {"client switches", {{"auto_hide_window", "false"}, {"audio_set_AEC", "false"}}, [](std::uint32_t) {
             EXPECT_EQ(g_ClientSettings.bAutoHideWindow, 0);
             EXPECT_EQ(g_ClientSettings.bEchoCancel, 0);
         }},
    };
    std::uint32_t uid = kUid;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_dwLoginUid = uid;
        // Both globals start fresh, so a value left by the row before cannot satisfy the checks of
        // this one.
        g_Settings = GlobalSettings();
        g_ClientSettings = ClientSettings();
        for (const auto& [key, value] : c.stored)
            ASSERT_TRUE(SetTextParam(uid, key, value));
        ASSERT_TRUE(LoadUserOptions(uid));
        c.check(uid);
        // The next row gets a new uid and with it a store without the keys of earlier rows.
        ++uid;
    }
}

TEST_F(UserSettingsTest, LoadFailsWhenTheStoreCannotOpen)
{
    // Ending the library is what keeps the store from opening.
    VormmngFinish();
    // The default is 1, so a 0 that is still there afterwards shows that a failed load does not
    // apply defaults either.
    g_Settings.nSendKey = 0;
    EXPECT_FALSE(LoadUserOptions(kUid));
    EXPECT_EQ(g_Settings.nSendKey, 0);
    EXPECT_FALSE(SetTextParam(kUid, "k", "v"));
}

TEST_F(UserSettingsTest, PasswordOptionsNeverStoreTheClearText)
{
    // Without a protection object the save fails and leaves no password key, instead of falling
    // back to the plain text.
    EXPECT_FALSE(SavePasswordOptions(kUid, "pw"));
    EXPECT_EQ(Stored(kUid, "verify_password"), "<missing>");

    FakeProtection protection;
    SetPasswordProtection(&protection);
    ASSERT_TRUE(SavePasswordOptions(kUid, "pw"));
    // The fake seals by reversing the text and adding a prefix, so "pw" becomes "sealed:wp".
    // Finding that form proves that the password went through the protection object.
    EXPECT_EQ(Stored(kUid, "verify_password"), "sealed:wp");
    EXPECT_EQ(Stored(kUid, "is_record_passward"), "true");
    EXPECT_EQ(Stored(kUid, "is_encipher_key"), "true");

    // Not remembering any more takes the sealed password out of the store.
    ASSERT_TRUE(SavePasswordOptions(kUid, ""));
    EXPECT_EQ(Stored(kUid, "verify_password"), "<missing>");
    EXPECT_EQ(Stored(kUid, "is_record_passward"), "false");
}

TEST_F(UserSettingsTest, FontWindowGroupAndOfflineSaversWriteTheirKeys)
{
    ASSERT_TRUE(SaveFontSettings("Song", 9, 255, 1, 0, 1));
    char name[32];
    // Italic starts at 7, so the 0 expected below must have been written by the load.
    long size = 0, colour = 0, bold = 0, italic = 7, line = 0;
    ASSERT_TRUE(LoadFontSettings(name, sizeof name, &size, &colour, &bold, &italic, &line));
    EXPECT_STREQ(name, "Song");
    EXPECT_EQ(size, 9);
    EXPECT_EQ(colour, 255);
    EXPECT_EQ(bold, 1);
    EXPECT_EQ(italic, 0);
    EXPECT_EQ(line, 1);

    // The font functions take no uid, so switching the global user is the way to reach a store
    // with other font keys.
    g_dwLoginUid = kUid + 1;
    ASSERT_TRUE(SetTextParam(kUid + 1, "sys_font_name", "Hei"));
    ASSERT_TRUE(SetTextParam(kUid + 1, "sys_font_size", "12"));
    size = 0;
    // With only name and size stored the load reports failure, but what it found is still handed
    // out: the size is 12.
    EXPECT_FALSE(LoadFontSettings(name, sizeof name, &size, &colour, &bold, &italic, &line));
    EXPECT_EQ(size, 12);
    g_dwLoginUid = kUid;

    // The arguments are the left, top, right and bottom edges. The store keeps the size instead:
    // 400 - 100 gives width 300, and 650 - 50 gives height 600.
    ASSERT_TRUE(SaveWindowPlacement(kUid, 100, 50, 400, 650));
    EXPECT_EQ(Stored(kUid, "save_window_pos_x"), "100");
    EXPECT_EQ(Stored(kUid, "save_window_width"), "300");
    EXPECT_EQ(Stored(kUid, "save_window_height"), "600");

    // Here 2 is stored as "true", unlike in SetBoolParam, where only 1 is.
    g_Settings.bGroupFileCloseWnd = 2;
    g_Settings.nGroupFileTimeout = 9;
    ASSERT_TRUE(SaveGroupFileOptions());
    EXPECT_EQ(Stored(kUid, "group_send_file_close_wnd"), "true");
    EXPECT_EQ(Stored(kUid, "group_send_file_timeout"), "9");

    std::snprintf(g_Settings.szOflSavePath, sizeof g_Settings.szOflSavePath, "/tmp/ofl");
    ASSERT_TRUE(SaveOfflineFileOptions(kUid));
    EXPECT_EQ(Stored(kUid, "ofl_if_auto_query"), "true");
    EXPECT_EQ(Stored(kUid, "ofl_if_auto_download"), "false");
    EXPECT_EQ(Stored(kUid, "ofl_file_save_path"), "/tmp/ofl");
}

TEST_F(UserSettingsTest, UnbracketedAccessorsUseTheirKeys)
{
    // The calls up to CloseUserStore share this one open store.
    ASSERT_TRUE(OpenUserStore(kUid));
    char text[64];
    // An empty sign name is refused and leaves no entry, so the read that follows fails too.
    EXPECT_FALSE(SaveSignName(2000, ""));
    EXPECT_FALSE(GetSignName(2000, text, sizeof text));
    EXPECT_TRUE(SaveSignName(2000, "Li"));
    EXPECT_TRUE(SaveSignContent(2000, "hello"));
    EXPECT_TRUE(SetContactPortraitParam(kUid, 2000, "v3"));
    EXPECT_TRUE(SetBackupInfoParam(kUid, 2000, "remark"));
    EXPECT_TRUE(SetLoginPortraitParam(kUid, "p1"));
    EXPECT_TRUE(SetQuickReply(kUid, 2, "ok"));
    EXPECT_TRUE(SetQuickReplyCount(kUid, 3));
    EXPECT_TRUE(SetLatelyContact(kUid, 0, "2000"));
    EXPECT_TRUE(PutBoolValue(kUid, "flag", 1));
    EXPECT_TRUE(PutIntValue(kUid, "num", 8));
    // The buffer is given a text first to show that a missing quick reply empties it. GetTextParam
    // leaves the buffer alone in the same situation.
    strcpy(text, "x");
    EXPECT_FALSE(GetQuickReply(kUid, 1, text, sizeof text));
    EXPECT_STREQ(text, "");
    ASSERT_TRUE(CloseUserStore(kUid));

    const std::pair<const char*, const char*> keys[] = {
        {"sign_name_2000", "Li"},        {"sign_content_2000", "hello"}, {"portrait_contact_2000", "v3"},
        {"backup_info_2000", "remark"},  {"portrait_login_123456", "p1"}, {"custom_fast_reply_2", "ok"},
        {"custom_fast_reply_count", "3"}, {"lately_contact_0", "2000"},   {"flag", "true"},
        {"num", "8"},
    };
    for (const auto& [key, value] : keys)
        EXPECT_EQ(Stored(kUid, key), value) << key;
    ASSERT_TRUE(OpenUserStore(kUid));
    EXPECT_EQ(GetQuickReplyCount(kUid), 3);
    EXPECT_TRUE(GetSignName(2000, text, sizeof text));
    EXPECT_STREQ(text, "Li");
    ASSERT_TRUE(CloseUserStore(kUid));
    // Once the store is closed the count reads as 0, although 3 is still stored.
    EXPECT_EQ(GetQuickReplyCount(kUid), 0);
}

TEST_F(UserSettingsTest, RecordWritesWaitForTheHistoryExport)
{
    // The wait function is a plain function pointer, so the lambda cannot capture anything. A
    // static counter is visible to it without a capture.
    static int waits;
    waits = 0;
    g_bRecordStoreBusy = true;
    g_pfnRecordStoreWait = [] {
        // The third wait clears the flag. The first save must therefore wait exactly three times
        // before it writes.
        if (++waits == 3)
            g_bRecordStoreBusy = false;
    };
    EXPECT_EQ(SaveMessageRecord(kUid, 2000, "first"), 1u);
    EXPECT_EQ(waits, 3);
    // The record number goes up to 2, and the count of waits stays at 3 because the flag is clear
    // by now.
    EXPECT_EQ(SaveMessageRecord(kUid, 2000, "second"), 2u);
    EXPECT_EQ(waits, 3);
}

TEST_F(UserSettingsTest, NoticeSmsAndListRecordsAreStored)
{
    ASSERT_TRUE(SaveNoticeRecord(kUid, "notice"));
    // The quotes inside the text must not end the field early; the content is read back unchanged
    // below.
    ASSERT_TRUE(SaveAddContactRecord(kUid, "welcome 'friend'"));
    // The serial serves as the peer number under which SMS records are filed, and the record is
    // read back from 100046 below.
    g_Settings.dwSmsSerial = 100046;
    ASSERT_TRUE(SaveSmsRecord(kUid, "me", 13800, "you", "hi"));
    ASSERT_TRUE(StoreListRecord(0, 2000, "contact", "user text"));

    ASSERT_TRUE(OpenMessageStore(kUid));
    char text[2048];
    std::uint32_t number = 0;
    ASSERT_TRUE(VormmngFirstNotice(kUid, text, sizeof text, &number));
    EXPECT_STREQ(text, "notice");
    ASSERT_TRUE(VormmngNextNotice(kUid, text, sizeof text, &number));
    EXPECT_EQ(Field(text, "tid"), "add_contact");
    EXPECT_EQ(Field(text, "type"), "txt");
    EXPECT_EQ(Field(text, "content"), "welcome 'friend'");
    // The time stamp has 14 digits, from the year down to the seconds.
    EXPECT_EQ(Field(text, "timenow").size(), 14u);
    ASSERT_TRUE(VormmngFirstRecord(kUid, 100046, text, sizeof text, &number));
    EXPECT_EQ(Field(text, "src"), "123456");
    EXPECT_EQ(Field(text, "dst"), "13800");
    EXPECT_EQ(Field(text, "dstname"), "you");
    EXPECT_EQ(Field(text, "content"), "hi");
    ASSERT_TRUE(CloseMessageStore(kUid));

    ASSERT_TRUE(OpenLoginStore());
    // The entry is found under the logged-in user, whose uid was not passed when it was stored.
    EXPECT_TRUE(VormmngListGet(kUid, "contact", 2000, text, sizeof text));
    EXPECT_STREQ(text, "user text");
    ASSERT_TRUE(CloseLoginStore());

    EXPECT_TRUE(DeleteAllNotices());
    // The second call finds nothing left to delete and says so.
    EXPECT_FALSE(DeleteAllNotices());
}
