/*
 * Moves options between the settings store and the global settings. Loading opens the user's
 * store, reads key after key through one OptionReader, closes the store, and only then writes back
 * idle defaults it had to fill in. Most savers bracket their writes with OpenUserStore and
 * CloseUserStore and report success only if both the writes and the close succeed. Passwords pass
 * through ProtectPassword before any store is opened, so a failed protection leaves the stored
 * values as they were.
 */
#include "UserOptions.h"

#include "AutoStart.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "PasswordProtection.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <cstdio>
#include <string>

namespace {

// Reads option keys of one open settings store into their targets.
class OptionReader {
public:
    explicit OptionReader(std::uint32_t uid) : m_uid(uid) {}

    // Each call reuses the one buffer, so text() must be used or converted before the next read
    // through this reader.
    bool Text(const char* key) { return VormmngGetValue(m_uid, key, m_text, sizeof m_text); }
    const char* text() const { return m_text; }

    // Missing keys leave the target as it is.
    void Bool(const char* key, int& target)
    {
        if (Text(key))
            target = StoredTextIsTrue(m_text) ? 1 : 0;
    }
    void BoolOr(const char* key, int& target, int missing)
    {
        // The default goes in first because Bool leaves the target alone when the key is missing.
        target = missing;
        Bool(key, target);
    }
    void Int(const char* key, int& target)
    {
        if (Text(key))
            target = StoredTextToInt(m_text);
    }
    template <std::size_t N>
    void String(const char* key, char (&target)[N], std::size_t maxBytes = N - 1)
    {
        if (!Text(key))
            return;
        // The limit counts the terminator: maxBytes 64 passes 65, or N when the array is smaller.
        GbkSafeCopy(target, maxBytes + 1 < N ? maxBytes + 1 : N, m_text);
    }

private:
    std::uint32_t m_uid;
    char m_text[1024] = {};
};

// The stored form of a password: empty stays empty, anything else only through the installed protection.
bool ProtectPassword(const char* password, std::string& stored)
{
    // Cleared first, so an empty password yields an empty stored text and still counts as success.
    stored.clear();
    if (!password || !*password)
        return true;
    PasswordProtection* protection = GetPasswordProtection();
    if (!protection || !protection->Protect(password, stored)) {
        std::fprintf(stderr, "error: settings: no password protection, the password is not stored\n");
        return false;
    }
    return true;
}

} // namespace

bool LoadUserOptions(std::uint32_t uid)
{
    if (!OpenUserStore(uid))
        return false;
    GlobalSettings& s = g_Settings;
    OptionReader read(uid);
    read.Bool("enable_always_top", s.bAlwaysOnTop);
    read.Bool("enable_show_picture", s.bShowPicture);
    read.Int("save_window_pos_x", s.nWindowX);
    read.Int("save_window_pos_y", s.nWindowY);
    read.Int("save_window_width", s.nWindowWidth);
    read.Int("save_window_height", s.nWindowHeight);
    read.Bool("auto_popup_user_message", s.bAutoPopupMessage);
    read.String("login_time", s.szLoginTime);
    read.Bool("enable_hide_login", s.bHideLogin);
    read.Bool("enable_refuse_unknown_message", s.bRefuseUnknown);
    read.Bool("enable_hot_key", s.bHotKey);
    read.BoolOr("enable_sound", s.bSoundOn, 1);

    // 1 is set before the read for a missing key, and the range check catches the rest: a stored 7
    // becomes 1 again.
    s.nSendKey = 1;
    read.Int("enter_or_ctrl_enter", s.nSendKey);
    if (s.nSendKey != 0 && s.nSendKey != 1)
        s.nSendKey = 1;

    // Set when the idle minutes had to be made up; it triggers the write-back after the store is
    // closed.
    bool idleDefaulted = false;
    if (read.Text("is_set_leave_idle")) {
        // Converted before the next Text call overwrites the shared buffer.
        s.bLeaveIdle = StoredTextIsTrue(read.text()) ? 1 : 0;
        if (read.Text("tm_of_leave_idle")) {
            s.nIdleMinutes = StoredTextToInt(read.text());
        } else {
            s.nIdleMinutes = 5;
            idleDefaulted = true;
        }
    } else {
        // Without the switch key the minutes key is not looked up: the check is on with 5 minutes.
        s.bLeaveIdle = 1;
        s.nIdleMinutes = 5;
        idleDefaulted = true;
    }

    // String skips missing keys, so without this a signature from an earlier load would remain.
    s.szSignName[0] = '\0';
    read.String("private_sign", s.szSignName, 64);
    s.szSignText[0] = '\0';
    // The own card stores up to its whole 100 bytes; reading back fewer would cut the signature at the next login.
    read.String("private_content", s.szSignText);
    read.BoolOr("is_show_qsearch", s.bShowQuickSearch, 1);
    read.BoolOr("is_save_msg", s.bSaveMessages, 1);
    read.String("save_msg_path", s.szSaveMsgPath);
    read.BoolOr("online_card_tip", s.bOnlineCardTip, 0);
    read.BoolOr("group_send_file_close_wnd", s.bGroupFileCloseWnd, 0);
    read.Int("group_send_file_max_send", s.nGroupFileMaxSend);
    read.Int("group_send_file_timeout", s.nGroupFileTimeout);
    read.BoolOr("auto_hide_window", g_ClientSettings.bAutoHideWindow, 1);
    read.Bool("audio_set_AEC", g_ClientSettings.bEchoCancel);
    read.BoolOr("login_pop_web_wnd", s.bLoginPopWeb, 1);
    // Taken from the system's auto-start entry rather than from a stored key.
    s.bAutoStart = IsAutoStartSet(g_ClientSettings.szRunValueName) ? 1 : 0;

    // The global settings are already filled when a failed close makes the load report false.
    if (!CloseUserStore(uid))
        return false;
    // For example, a stored "false" without minutes writes back false and 5, so the next load
    // finds both keys.
    if (idleDefaulted) {
        // The loaded switch is written back as it is, so a stored "false" stays off.
        SetBoolParam(uid, "is_set_leave_idle", s.bLeaveIdle);
        SetIntParam(uid, "tm_of_leave_idle", s.nIdleMinutes);
    }
    return true;
}

bool SavePasswordOptions(std::uint32_t uid, const char* password)
{
    std::string stored;
    const bool remember = password && *password;
    // Sealing comes before OpenUserStore, so this return has no store to close. A null or empty
    // password skips it and takes the forget branch below.
    if (remember && !ProtectPassword(password, stored))
        return false;
    if (!OpenUserStore(uid))
        return false;
    // A password that is no longer to be remembered leaves the store, sealed or not.
    bool written = remember ? VormmngSetValue(uid, "verify_password", stored.c_str()) &&
                                  VormmngSetValue(uid, "is_record_passward", "true")
                            : VormmngRemoveValue(uid, "verify_password") &&
                                  VormmngSetValue(uid, "is_record_passward", "false");
    // The call stands left of the && so that this key is written even when an earlier write
    // failed.
    written = VormmngSetValue(uid, "is_encipher_key", "true") && written;
    // The close comes first in the condition, so a failed write cannot skip it; the other savers
    // here do the same.
    return CloseUserStore(uid) && written;
}

bool SaveOfflineFileOptions(std::uint32_t uid)
{
    // The three results are kept apart so that one failed write does not stop the others.
    const bool query = SetBoolParam(uid, "ofl_if_auto_query", g_Settings.bOflAutoQuery);
    const bool download = SetBoolParam(uid, "ofl_if_auto_download", g_Settings.bOflAutoDownload);
    const bool path = SetTextParam(uid, "ofl_file_save_path", g_Settings.szOflSavePath);
    return query && download && path;
}

bool SaveProxySettings()
{
    std::string password;
    // An empty proxy password passes as success and is written as an empty text.
    if (!ProtectPassword(g_Settings.szProxyPassword, password))
        return false;
    // The proxy options go to the store of uid 0 rather than to that of the signed-in user.
    if (!OpenUserStore(0))
        return false;
    // The first failed write skips the ones after it.
    const bool written = WriteNumber(0, "proxy_server_type", g_Settings.nProxyType) &&
                         VormmngSetValue(0, "proxy_server_ip", g_Settings.szProxyHost) &&
                         WriteNumber(0, "proxy_server_port", g_Settings.nProxyPort) &&
                         VormmngSetValue(0, "proxy_username", g_Settings.szProxyUser) &&
                         VormmngSetValue(0, "proxy_password", password.c_str());
    return CloseUserStore(0) && written;
}

bool SaveGroupFileOptions()
{
    const std::uint32_t uid = g_dwLoginUid;
    if (!OpenUserStore(uid))
        return false;
    const bool written =
        VormmngSetValue(uid, "group_send_file_close_wnd", g_Settings.bGroupFileCloseWnd ? "true" : "false") &&
        WriteNumber(uid, "group_send_file_max_send", g_Settings.nGroupFileMaxSend) &&
        WriteNumber(uid, "group_send_file_timeout", g_Settings.nGroupFileTimeout);
    return CloseUserStore(uid) && written;
}

bool SaveWindowPlacement(std::uint32_t uid, int left, int top, int right, int bottom)
{
    if (!OpenUserStore(uid))
        return false;
    bool written = WriteNumber(uid, "save_window_pos_x", left);
    written = WriteNumber(uid, "save_window_pos_y", top) && written;
    // The store keeps a size, not the right edge: left 100 and right 900 give a width of 800.
    written = WriteNumber(uid, "save_window_width", static_cast<long>(right) - left) && written;
    written = WriteNumber(uid, "save_window_height", static_cast<long>(bottom) - top) && written;
    return CloseUserStore(uid) && written;
}
