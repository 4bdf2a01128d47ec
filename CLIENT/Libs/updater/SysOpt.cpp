/*
 * Keeps the settings in memory as an array indexed by Opt and moves them to and from an ini file.
 * The table kSpecs gives each option its section, key, kind and default, so one reader and one
 * writer serve them all. Construction fills in defaults and then loads; destruction saves. Public
 * getters and setters go through Text, Number, SetText and SetNumber, which take m_lock, while the
 * private read and write helpers expect the caller to hold it already.
 */
#include "SysOpt.h"

#include "GbkText.h"
#include "SecretStore.h"
#include "UpdatePackage.h"
#include "UpdaterLog.h"

namespace updater {

namespace {

// Text and Protected options use Value::text, the others Value::number. Protected text passes
// through the codec on its way to and from the file.
enum class Kind { Text, Protected, Bool, Word, Integer };

// Section nullptr: the default user's own section.
struct OptSpec {
    // A null section is resolved through SectionOf at the time of access, since the user's name is
    // known only after DefaultUserOpt has been read.
    const char* section;
    const char* key;
    Kind kind;
    // Used for the numeric kinds only; the defaults of text options come from DefaultText.
    int32_t def;
    // When set, SetText and SetNumber write the key as soon as its value changes.
    bool atOnce;
};

// Indexed by Opt, so the rows must stay in the order of the enum. A row inserted in only one of
// the two places would shift every later option onto another's key.
constexpr OptSpec kSpecs[TSysOpt::OptCount] = {
    { "NormalSet", "BIP", Kind::Text, 0, false },
    { "NormalSet", "ForceGetIP", Kind::Bool, 1, false },
    { "NormalSet", "BPort", Kind::Word, 6100, false },
    { "NormalSet", "DefaultPort", Kind::Word, 7100, false },
    { "NormalSet", "ProxyIP", Kind::Text, 0, false },
    { "NormalSet", "ProxyPort", Kind::Word, 0, false },
    { "NormalSet", "ProxyUserName", Kind::Text, 0, false },
    { "NormalSet", "ProxyPassword", Kind::Protected, 0, false },
    { "NormalSet", "ProxyEnabled", Kind::Bool, 0, false },
    { "NormalSet", "Debug", Kind::Integer, 0, false },
    { "NormalSet", "bsMsgVer", Kind::Integer, 0, false },
    { "NormalSet", "LiveUpdateType", Kind::Integer, lutAuto, false },
    { "NormalSet", "BackupPath", Kind::Text, 0, false },
    { "NormalSet", "MultiIPBind", Kind::Bool, 0, false },
    { "NormalSet", "CheckDriverUpdate", Kind::Bool, 1, false },
    { "NormalSet", "MinType", Kind::Integer, 0, false },
    { "NormalSet", "CloseType", Kind::Integer, 0, true },
    { "TransportSet", "DownTaskNum", Kind::Integer, 50, false },
    { "TransportSet", "UpTaskNum", Kind::Integer, 5, false },
    { "TransportSet", "MaxUpSpeed", Kind::Integer, -1, false },
    { "TransportSet", "MaxDownSpeed", Kind::Integer, 0, false },
    { "TransportSet", "DefaultDownDir", Kind::Text, 0, false },
    { "TransportSet", "UseDefaultDir", Kind::Bool, 1, true },
    { "TransportSet", "DownDir", Kind::Text, 0, true },
    { "DownTaskOpt", "DefaultFolder", Kind::Text, 0, true },
    { "GeneralOpt", "AutoRun", Kind::Bool, 0, true },
    { "GeneralOpt", "ShowVer", Kind::Bool, 1, true },
    { "AdvanceSet", "UserID", Kind::Integer, 0, false },
    { "AdvanceSet", "UserSysVer", Kind::Integer, 0, false },
    { "Sysoptions", "DefaultUser", Kind::Text, 0, true },
    { "Sysoptions", "UserList", Kind::Text, 0, true },
    { nullptr, "AutoLogin", Kind::Bool, 0, true },
    { nullptr, "LoginPassword", Kind::Protected, 0, true },
    { nullptr, "RemindPasswd", Kind::Bool, 0, true },
    { nullptr, "LoginUserName", Kind::Text, 0, true },
    { "Camera", "CamName", Kind::Text, 0, true },
    { "Audio", "AudioInput", Kind::Text, 0, true },
    { "Audio", "ControlsId", Kind::Integer, 0, true },
    { "Audio", "DectinationId", Kind::Integer, 0, true },
    { "Audio", "CompVol", Kind::Integer, 36044, true },
    { "SoftConf", "SoundCard", Kind::Integer, 0, true },
    { "SoftConf", "DirectX", Kind::Integer, 0, true },
    { "SoftConf", "MediaPlayer", Kind::Integer, 0, true },
    { "NormalSet", "UpdateKey", Kind::Text, 0, false },
};

bool IsText(TSysOpt::Opt opt)
{
    return kSpecs[opt].kind == Kind::Text || kSpecs[opt].kind == Kind::Protected;
}

using O = TSysOpt;

// Load order: section by section, the boot address last.
constexpr TSysOpt::Opt kLoadOrder[] = {
    O::AutoRunOpt, O::ShowVerOpt, O::DefaultFolderOpt, O::MaxDownTaskNumOpt, O::MaxUpTaskNumOpt, O::MaxUpSpeedOpt,
    O::MaxDownSpeedOpt, O::DefaultDownDirOpt, O::UseDefaultDirOpt, O::DownDirOpt, O::ForceReGetIPOpt,
    O::BootPortOpt, O::LocalDefaultPortOpt, O::ProxyIPOpt, O::ProxyPortOpt, O::ProxyUserNameOpt,
    O::ProxyPassWordOpt, O::ProxyEnabledOpt, O::DebugEnabledOpt, O::BroadcastMsgVerOpt, O::LiveUpdateTypeOpt,
    O::UpdateKeyOpt, O::BackupPathOpt, O::MultiIPBindOpt, O::CheckDriverUpdateOpt, O::MinTypeOpt, O::CloseTypeOpt,
    O::UserIDOpt, O::UserSysVerOpt, O::VideoNameOpt, O::AudioInputOpt, O::ControlsIdOpt, O::DectinationIdOpt,
    O::CompVolOpt, O::DefaultUserOpt, O::UserListOpt,
};

// Kept out of kLoadOrder because their section is the default user's name, which Load has to read
// first.
constexpr TSysOpt::Opt kUserOpts[] = { O::AutoLoginOpt, O::LoginPasswordOpt, O::RemindPasswdOpt,
                                       O::LoginUserNameOpt };

// UpdateKeyOpt must stay out of this list, or the key set by a deployment would be written back.
// BootIPOpt is left to SaveBootIP.
constexpr TSysOpt::Opt kSaveOrder[] = {
    O::AutoRunOpt, O::ShowVerOpt, O::MaxDownTaskNumOpt, O::MaxUpTaskNumOpt, O::MaxUpSpeedOpt,
    O::MaxDownSpeedOpt, O::DefaultDownDirOpt, O::ForceReGetIPOpt, O::LocalDefaultPortOpt, O::ProxyIPOpt,
    O::ProxyPortOpt, O::ProxyUserNameOpt, O::ProxyPassWordOpt, O::ProxyEnabledOpt, O::DebugEnabledOpt,
    O::BroadcastMsgVerOpt, O::LiveUpdateTypeOpt, O::BackupPathOpt, O::MultiIPBindOpt, O::CheckDriverUpdateOpt,
    O::MinTypeOpt, O::CloseTypeOpt, O::UserIDOpt, O::UserSysVerOpt,
};

} // namespace

TSysOpt::TSysOpt(const std::string& folder, const std::string& name, TPasswordCodec codec)
    : TIniSystemParam(folder + name), m_folder(folder), m_codec(std::move(codec))
{
    // Runs in enum order, which DefaultText relies on: DownDirOpt copies the text of
    // DefaultDownDirOpt, and LoginUserNameOpt that of DefaultUserOpt, so the copied option must
    // come first.
    for (int i = 0; i < OptCount; ++i) {
        const Opt opt = static_cast<Opt>(i);
        m_values[i].number = kSpecs[i].def;
        m_values[i].text = DefaultText(opt);
    }
    TSysOpt::Load();
}

TSysOpt::~TSysOpt()
{
    // Save does not cover the boot address, so it needs its own call. Each call takes the lock for
    // itself.
    SaveBootIP();
    TSysOpt::Save();
}

std::string TSysOpt::DefaultText(Opt opt) const
{
    switch (opt) {
    case DefaultDownDirOpt:
    case DefaultFolderOpt:
        return m_folder + "Downloads";
    case DownDirOpt:
        // Follows the current default folder, so ReadOpt must handle DefaultDownDirOpt before
        // DownDirOpt; kLoadOrder does.
        return m_values[DefaultDownDirOpt].text;
    case LoginUserNameOpt:
        return m_values[DefaultUserOpt].text;
    case UpdateKeyOpt:
        return kDefaultUpdateKey;
    default:
        return {};
    }
}

std::string TSysOpt::SectionOf(Opt opt) const
{
    // Empty for a user option when there is no default user; WriteOpt relies on this to skip the
    // write.
    return kSpecs[opt].section ? std::string(kSpecs[opt].section) : m_userSection;
}

void TSysOpt::ReadOpt(Opt opt)
{
    const OptSpec& spec = kSpecs[opt];
    const std::string section = SectionOf(opt);
    Value& value = m_values[opt];
    switch (spec.kind) {
    case Kind::Text:
        value.text = ReadString(section, spec.key, DefaultText(opt));
        return;
    case Kind::Protected: {
        const std::string sealed = ReadString(section, spec.key, "");
        value.text.clear();
        // The codec's function may be unset, so it is tested before the call. An empty stored
        // value is simply an empty password and gives no warning.
        if (!sealed.empty() && !(m_codec.unprotect && m_codec.unprotect(sealed, value.text))) {
            // Drops anything a failed unprotect may have left in the output.
            value.text.clear();
            qCWarning(lcUpdater) << "stored password" << spec.key << "cannot be opened; it reads as empty";
        }
        return;
    }
    case Kind::Bool:
        value.number = ReadBool(section, spec.key, spec.def != 0) ? 1 : 0;
        return;
    case Kind::Word:
        // Keeps the low 16 bits so that the value fits a port: 70000 in the file becomes 4464, and
        // -1 becomes 65535.
        value.number = ReadInteger(section, spec.key, spec.def) & 0xFFFF;
        return;
    case Kind::Integer:
        value.number = ReadInteger(section, spec.key, spec.def);
        return;
    }
}

void TSysOpt::WriteOptTo(Opt opt, const std::string& section) const
{
    const OptSpec& spec = kSpecs[opt];
    const Value& value = m_values[opt];
    switch (spec.kind) {
    case Kind::Text:
        WriteString(section, spec.key, value.text);
        return;
    case Kind::Protected: {
        std::string sealed;
        // An empty password skips sealing and is written as an empty value, which clears the
        // stored one. If sealing fails, the return comes before WriteString, so the clear text
        // never reaches the file.
        if (!value.text.empty() && !(m_codec.protect && m_codec.protect(value.text, sealed))) {
            qCWarning(lcUpdater) << "password" << spec.key << "cannot be sealed; it is not stored";
            return;
        }
        WriteString(section, spec.key, sealed);
        return;
    }
    case Kind::Bool:
        WriteBool(section, spec.key, value.number != 0);
        return;
    case Kind::Word:
    case Kind::Integer:
        WriteInteger(section, spec.key, value.number);
        return;
    }
}

void TSysOpt::WriteOpt(Opt opt) const
{
    const std::string section = SectionOf(opt);
    if (section.empty())
        return;
    WriteOptTo(opt, section);
}

void TSysOpt::Load()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (Opt opt : kLoadOrder)
        ReadOpt(opt);
    // Set here and nowhere else: a later SetDefaultUser changes the option, but user settings keep
    // going to the section chosen at load.
    m_userSection = m_values[DefaultUserOpt].text;
    if (!m_userSection.empty()) {
        for (Opt opt : kUserOpts)
            ReadOpt(opt);
    }
    ReadOpt(BootIPOpt);
}

void TSysOpt::Save()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // AutoLogin also goes to this fixed section, with or without a default user; Load takes it
    // from the user's section only.
    WriteOptTo(AutoLoginOpt, "GeneralOpt");
    for (Opt opt : kSaveOrder)
        WriteOpt(opt);
}

void TSysOpt::SaveBootIP()
{
    std::lock_guard<std::mutex> guard(m_lock);
    WriteOpt(BootIPOpt);
}

std::string TSysOpt::ReadUpdateKey(const std::string& folder, const std::string& name)
{
    // A TSysOpt would save its settings when destroyed, so a bare ini object is used instead; the
    // using-declaration makes ReadString callable here.
    struct Reader : TIniSystemParam {
        using TIniSystemParam::TIniSystemParam;
        using TIniSystemParam::ReadString;
    };
    const OptSpec& spec = kSpecs[UpdateKeyOpt];
    return Reader(folder + name).ReadString(spec.section, spec.key, kDefaultUpdateKey);
}

namespace {

// Reads and writes single keys of the file, outside the settings object.
struct DirectFile : TIniSystemParam {
    using TIniSystemParam::TIniSystemParam;
    using TIniSystemParam::ReadInteger;
    using TIniSystemParam::WriteInteger;
    using TIniSystemParam::WriteString;
};

// Shared by the reader and the writer below, which must agree on it. The two keys are not in
// kSpecs, so Load and Save pass them by.
constexpr char kFailedUpdateSection[] = "NormalSet";

} // namespace

int TSysOpt::ReadFailedUpdateVersion(const std::string& folder, const std::string& name)
{
    return DirectFile(folder + name).ReadInteger(kFailedUpdateSection, "FailedUpdateVersion", 0);
}

void TSysOpt::WriteFailedUpdate(const std::string& folder, const std::string& name, int version,
                                const std::string& reason)
{
    const DirectFile file(folder + name);
    file.WriteInteger(kFailedUpdateSection, "FailedUpdateVersion", version);
    // The reason is converted from UTF-8 to GBK before it is stored.
    file.WriteString(kFailedUpdateSection, "FailedUpdateReason", Utf8ToGbk(reason));
}

std::string TSysOpt::UserSection() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_userSection;
}

std::string TSysOpt::Text(Opt opt) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_values[opt].text;
}

int32_t TSysOpt::Number(Opt opt) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_values[opt].number;
}

void TSysOpt::SetText(Opt opt, const std::string& value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A numeric option is ignored here, and an unchanged value causes no write.
    if (!IsText(opt) || m_values[opt].text == value)
        return;
    m_values[opt].text = value;
    // Written while the lock is still held, so the file gets changes in the same order as memory.
    // WriteOpt must not lock, because std::mutex is not recursive.
    if (kSpecs[opt].atOnce)
        WriteOpt(opt);
}

void TSysOpt::SetNumber(Opt opt, int32_t value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (IsText(opt) || m_values[opt].number == value)
        return;
    m_values[opt].number = value;
    if (kSpecs[opt].atOnce)
        WriteOpt(opt);
}

void TSysOpt::SetDefaultDownDir(const std::string& v)
{
    // "/data" becomes "/data/"; an empty folder stays empty, as adding the slash would turn it
    // into the root.
    SetText(DefaultDownDirOpt, (v.empty() || v.back() == '/') ? v : v + "/");
}

TPasswordCodec DefaultPasswordCodec()
{
    TPasswordCodec codec;
    codec.protect = [](std::string_view clear, std::string& sealed) { return ProtectSecret(clear, sealed); };
    codec.unprotect = [](std::string_view sealed, std::string& clear) { return UnprotectSecret(sealed, clear); };
    return codec;
}

} // namespace updater
