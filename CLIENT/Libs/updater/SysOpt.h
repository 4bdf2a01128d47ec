#pragma once

#include "IniSystemParam.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace updater {

enum TLiveUpdateType : int32_t { lutAuto = 0, lutPrompt = 1, lutDisabled = 2 };

// Seals and opens the stored passwords. Without both functions, or when sealing fails, a password is
// kept in memory only and never written to the file.
struct TPasswordCodec {
    std::function<bool(std::string_view clear, std::string& sealed)> protect;
    std::function<bool(std::string_view sealed, std::string& clear)> unprotect;
};

// The secret store of the signed-in user.
TPasswordCodec DefaultPasswordCodec();

// The library's settings in "SysOpt.ini" in the program's folder. Setters marked "at once" write their
// key immediately; the rest is written by Save and SaveBootIP (and on destruction).
class TSysOpt : public TIniSystemParam {
public:
    enum Opt : int {
        BootIPOpt, ForceReGetIPOpt, BootPortOpt, LocalDefaultPortOpt, ProxyIPOpt, ProxyPortOpt,
        ProxyUserNameOpt, ProxyPassWordOpt, ProxyEnabledOpt, DebugEnabledOpt, BroadcastMsgVerOpt,
        LiveUpdateTypeOpt, BackupPathOpt, MultiIPBindOpt, CheckDriverUpdateOpt, MinTypeOpt, CloseTypeOpt,
        MaxDownTaskNumOpt, MaxUpTaskNumOpt, MaxUpSpeedOpt, MaxDownSpeedOpt, DefaultDownDirOpt,
        UseDefaultDirOpt, DownDirOpt, DefaultFolderOpt, AutoRunOpt, ShowVerOpt, UserIDOpt, UserSysVerOpt,
        DefaultUserOpt, UserListOpt, AutoLoginOpt, LoginPasswordOpt, RemindPasswdOpt, LoginUserNameOpt,
        VideoNameOpt, AudioInputOpt, ControlsIdOpt, DectinationIdOpt, CompVolOpt, SoundCardOpt, DirectXOpt,
        MediaPlayerOpt, UpdateKeyOpt, OptCount
    };

    // folder ends with '/'; the file is folder + name.
    TSysOpt(const std::string& folder, const std::string& name, TPasswordCodec codec = DefaultPasswordCodec());
    ~TSysOpt() override;

    void Load() override;
    void Save() override;
    void SaveBootIP();

    std::string BootIP() const { return Text(BootIPOpt); }
    void SetBootIP(const std::string& v) { SetText(BootIPOpt, v); }
    bool ForceReGetIP() const { return Number(ForceReGetIPOpt) != 0; }
    void SetForceReGetIP(bool v) { SetNumber(ForceReGetIPOpt, v); }
    uint16_t BootPort() const { return static_cast<uint16_t>(Number(BootPortOpt)); }
    void SetBootPort(uint16_t v) { SetNumber(BootPortOpt, v); }
    uint16_t LocalDefaultPort() const { return static_cast<uint16_t>(Number(LocalDefaultPortOpt)); }
    void SetLocalDefaultPort(uint16_t v) { SetNumber(LocalDefaultPortOpt, v); }
    std::string ProxyIP() const { return Text(ProxyIPOpt); }
    void SetProxyIP(const std::string& v) { SetText(ProxyIPOpt, v); }
    uint16_t ProxyPort() const { return static_cast<uint16_t>(Number(ProxyPortOpt)); }
    void SetProxyPort(uint16_t v) { SetNumber(ProxyPortOpt, v); }
    std::string ProxyUserName() const { return Text(ProxyUserNameOpt); }
    void SetProxyUserName(const std::string& v) { SetText(ProxyUserNameOpt, v); }
    std::string ProxyPassWord() const { return Text(ProxyPassWordOpt); }
    void SetProxyPassWord(const std::string& v) { SetText(ProxyPassWordOpt, v); }
    bool ProxyEnabled() const { return Number(ProxyEnabledOpt) != 0; }
    void SetProxyEnabled(bool v) { SetNumber(ProxyEnabledOpt, v); }
    int32_t DebugEnabled() const { return Number(DebugEnabledOpt); }
    void SetDebugEnabled(int32_t v) { SetNumber(DebugEnabledOpt, v); }
    int32_t BroadcastMsgVer() const { return Number(BroadcastMsgVerOpt); }
    void SetBroadcastMsgVer(int32_t v) { SetNumber(BroadcastMsgVerOpt, v); }
    TLiveUpdateType LiveUpdateType() const { return static_cast<TLiveUpdateType>(Number(LiveUpdateTypeOpt)); }
    void SetLiveUpdateType(TLiveUpdateType v) { SetNumber(LiveUpdateTypeOpt, v); }
    std::string BackupPath() const { return Text(BackupPathOpt); }
    void SetBackupPath(const std::string& v) { SetText(BackupPathOpt, v); }
    bool MultiIPBind() const { return Number(MultiIPBindOpt) != 0; }
    void SetMultiIPBind(bool v) { SetNumber(MultiIPBindOpt, v); }
    bool CheckDriverUpdate() const { return Number(CheckDriverUpdateOpt) != 0; }
    void SetCheckDriverUpdate(bool v) { SetNumber(CheckDriverUpdateOpt, v); }
    int32_t MinType() const { return Number(MinTypeOpt); }
    void SetMinType(int32_t v) { SetNumber(MinTypeOpt, v); }
    int32_t CloseType() const { return Number(CloseTypeOpt); }
    void SetCloseType(int32_t v) { SetNumber(CloseTypeOpt, v); } // at once
    int32_t MaxDownTaskNum() const { return Number(MaxDownTaskNumOpt); }
    void SetMaxDownTaskNum(int32_t v) { SetNumber(MaxDownTaskNumOpt, v); }
    int32_t MaxUpTaskNum() const { return Number(MaxUpTaskNumOpt); }
    void SetMaxUpTaskNum(int32_t v) { SetNumber(MaxUpTaskNumOpt, v); }
    int32_t MaxUpSpeed() const { return Number(MaxUpSpeedOpt); }
    void SetMaxUpSpeed(int32_t v) { SetNumber(MaxUpSpeedOpt, v); }
    int32_t MaxDownSpeed() const { return Number(MaxDownSpeedOpt); }
    void SetMaxDownSpeed(int32_t v) { SetNumber(MaxDownSpeedOpt, v); }
    std::string DefaultDownDir() const { return Text(DefaultDownDirOpt); }
    // Ends the folder with '/'.
    void SetDefaultDownDir(const std::string& v);
    bool UseDefaultDir() const { return Number(UseDefaultDirOpt) != 0; }
    void SetUseDefaultDir(bool v) { SetNumber(UseDefaultDirOpt, v); } // at once
    std::string DownDir() const { return Text(DownDirOpt); }
    void SetDownDir(const std::string& v) { SetText(DownDirOpt, v); } // at once
    std::string DefaultFolder() const { return Text(DefaultFolderOpt); }
    void SetDefaultFolder(const std::string& v) { SetText(DefaultFolderOpt, v); } // at once
    bool AutoRun() const { return Number(AutoRunOpt) != 0; }
    void SetAutoRun(bool v) { SetNumber(AutoRunOpt, v); } // at once
    bool ShowVer() const { return Number(ShowVerOpt) != 0; }
    void SetShowVer(bool v) { SetNumber(ShowVerOpt, v); } // at once
    uint32_t UserID() const { return static_cast<uint32_t>(Number(UserIDOpt)); }
    void SetUserID(uint32_t v) { SetNumber(UserIDOpt, static_cast<int32_t>(v)); }
    int32_t UserSysVer() const { return Number(UserSysVerOpt); }
    void SetUserSysVer(int32_t v) { SetNumber(UserSysVerOpt, v); }
    std::string DefaultUser() const { return Text(DefaultUserOpt); }
    void SetDefaultUser(const std::string& v) { SetText(DefaultUserOpt, v); } // at once
    std::string UserList() const { return Text(UserListOpt); }
    void SetUserList(const std::string& v) { SetText(UserListOpt, v); } // at once
    bool AutoLogin() const { return Number(AutoLoginOpt) != 0; }
    void SetAutoLogin(bool v) { SetNumber(AutoLoginOpt, v); } // at once, user section
    std::string LoginPassword() const { return Text(LoginPasswordOpt); }
    void SetLoginPassword(const std::string& v) { SetText(LoginPasswordOpt, v); } // at once, user section
    bool RemindPasswd() const { return Number(RemindPasswdOpt) != 0; }
    void SetRemindPasswd(bool v) { SetNumber(RemindPasswdOpt, v); } // at once, user section
    std::string LoginUserName() const { return Text(LoginUserNameOpt); }
    void SetLoginUserName(const std::string& v) { SetText(LoginUserNameOpt, v); } // at once, user section
    std::string VideoName() const { return Text(VideoNameOpt); }
    void SetVideoName(const std::string& v) { SetText(VideoNameOpt, v); } // at once
    std::string AudioInput() const { return Text(AudioInputOpt); }
    void SetAudioInput(const std::string& v) { SetText(AudioInputOpt, v); } // at once
    int32_t ControlsId() const { return Number(ControlsIdOpt); }
    void SetControlsId(int32_t v) { SetNumber(ControlsIdOpt, v); } // at once
    int32_t DectinationId() const { return Number(DectinationIdOpt); }
    void SetDectinationId(int32_t v) { SetNumber(DectinationIdOpt, v); } // at once
    int32_t CompVol() const { return Number(CompVolOpt); }
    void SetCompVol(int32_t v) { SetNumber(CompVolOpt, v); } // at once
    int32_t SoundCard() const { return Number(SoundCardOpt); }
    void SetSoundCard(int32_t v) { SetNumber(SoundCardOpt, v); } // at once
    int32_t DirectX() const { return Number(DirectXOpt); }
    void SetDirectX(int32_t v) { SetNumber(DirectXOpt, v); } // at once
    int32_t MediaPlayer() const { return Number(MediaPlayerOpt); }
    void SetMediaPlayer(int32_t v) { SetNumber(MediaPlayerOpt, v); } // at once

    // The public key that update packages are signed with (64 hex digits). Read only: a deployment
    // sets it in the file; nothing writes it back.
    std::string UpdateKey() const { return Text(UpdateKeyOpt); }
    // The same setting read straight from the file folder + name, for a process that must not write the
    // settings (the update swap runs before anything else).
    static std::string ReadUpdateKey(const std::string& folder, const std::string& name);
    // The announced version whose package could not be applied, so that it is not fetched again, and why;
    // 0 when none failed. Read and written straight in the file, by the form and by the update swap.
    static int ReadFailedUpdateVersion(const std::string& folder, const std::string& name);
    static void WriteFailedUpdate(const std::string& folder, const std::string& name, int version,
                                  const std::string& reason);

    // The section of the user's own settings, fixed at load; empty when there is no default user.
    std::string UserSection() const;

private:
    struct Value {
        std::string text;
        int32_t number = 0;
    };

    std::string Text(Opt opt) const;
    int32_t Number(Opt opt) const;
    void SetText(Opt opt, const std::string& value);
    void SetNumber(Opt opt, int32_t value);
    void ReadOpt(Opt opt);
    void WriteOpt(Opt opt) const;
    void WriteOptTo(Opt opt, const std::string& section) const;
    std::string SectionOf(Opt opt) const;
    std::string DefaultText(Opt opt) const;

    std::string m_folder;
    TPasswordCodec m_codec;
    std::string m_userSection;
    mutable std::mutex m_lock;
    std::array<Value, OptCount> m_values{};
};

} // namespace updater
