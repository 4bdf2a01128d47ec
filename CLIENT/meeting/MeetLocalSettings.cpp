/*
 * Loads and saves the conference window's preferences and writes a room's text record. Four
 * numbers live in one section of an ini file, while the record folder is a registry value of the
 * local machine. Loading and saving both pass the request modes through ClampRequestMode.
 * SaveTextRecordFile takes its path from TextRecordPath, which cleans the room name with
 * SafeRoomNameComponent, and an empty path stops the write.
 */
#include "MeetLocalSettings.h"

#include "AppFolder.h"
#include "GbkText.h"
#include "PrivateProfile.h"
#include "Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcMeetSettings, "vorlan.meeting.settings")

namespace {

constexpr char kRegistryKey[] = "Software\\Vorlan\\Vorlan";
constexpr char kRecordFolderValue[] = "MeetRecordPath";
constexpr int kRecordCharacters = 102399;
// Room for 64 characters and the closing NUL.
constexpr DWORD kValueLength = 65;

// Converted to GBK once, at the first call; reads and writes share the string and so meet in the
// same section.
const std::string& Section()
{
    static const std::string section = Utf8ToGbk("本地设置");
    return section;
}

// A missing or unreadable value reads as 0.
int ReadNumber(const char* key, const std::string& path)
{
    char text[kValueLength] = {};
    GetPrivateProfileString(Section().c_str(), key, "", text, kValueLength, path.c_str());
    // atoi stops at the first character that is no digit: "2x" reads as 2 and "abc" as 0.
    return std::atoi(text);
}

int ReadRequestMode(const char* key, const std::string& path)
{
    // A stored 5 is logged and comes back as 0, while 2 passes unchanged.
    const int mode = ReadNumber(key, path);
    if (mode != ClampRequestMode(mode))
        qCWarning(lcMeetSettings) << key << "=" << mode << "is no request mode; taken as 0";
    return ClampRequestMode(mode);
}

bool WriteNumber(const char* key, int value, const std::string& path)
{
    return WritePrivateProfileString(Section().c_str(), key, std::to_string(value).c_str(), path.c_str()) != 0;
}

bool IsUnsafe(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\';
}

} // namespace

std::string MeetSettingsPath(const char* iniName)
{
    return GetAppFolder() + iniName;
}

int ClampRequestMode(int mode)
{
    return mode >= 0 && mode <= 2 ? mode : 0;
}

void LoadLocalSettings(const char* iniName, MeetLocalSettings& settings)
{
    const std::string path = MeetSettingsPath(iniName);
    settings.autoAvRequests = ReadRequestMode("IF_AUTO_RECV_VA_REQ", path);
    settings.autoWbRequests = ReadRequestMode("IF_AUTO_RECV_WB_REQ", path);
    settings.autoScreenRequests = ReadRequestMode("IF_AUTO_RECV_SCRN_REQ", path);
    // Any number but 0 becomes 1. A 0 or a missing value leaves the field as the caller passed it,
    // which is 0 in a fresh MeetLocalSettings.
    if (ReadNumber("IF_SAVE_TEXT_RECORD", path) != 0)
        settings.saveTextRecord = 1;
    if (!ReadRecordFolder(settings.recordFolder)) {
        settings.recordFolder = DefaultRecordFolder();
        WriteRecordFolder(settings.recordFolder);
    }
}

bool SaveLocalSettings(const char* iniName, const MeetLocalSettings& settings)
{
    const std::string path = MeetSettingsPath(iniName);
    // The chain stops at the first failed write, and the values after it keep their old ini
    // entries. The folder is written in either case, and its failure does not show in the return
    // value.
    const bool written = WriteNumber("IF_AUTO_RECV_VA_REQ", ClampRequestMode(settings.autoAvRequests), path) &&
                         WriteNumber("IF_AUTO_RECV_WB_REQ", ClampRequestMode(settings.autoWbRequests), path) &&
                         WriteNumber("IF_AUTO_RECV_SCRN_REQ", ClampRequestMode(settings.autoScreenRequests), path) &&
                         WriteNumber("IF_SAVE_TEXT_RECORD", settings.saveTextRecord, path);
    WriteRecordFolder(settings.recordFolder);
    return written;
}

int ReadRecordFolder(std::string& folder)
{
    // An empty value counts as not found, and the caller's string stays untouched.
    const std::optional<std::string> value = RegGetString(RegHive::LocalMachine, kRegistryKey, kRecordFolderValue);
    if (!value || value->empty())
        return 0;
    folder = *value;
    return 1;
}

int WriteRecordFolder(const std::string& folder)
{
    return RegSetString(RegHive::LocalMachine, kRegistryKey, kRecordFolderValue, folder) ? 1 : 0;
}

std::string DefaultRecordFolder()
{
    return GetAppFolder() + "MeetRecord/";
}

std::string SafeRoomNameComponent(std::string_view gbkName)
{
    std::string safe;
    for (std::size_t i = 0; i < gbkName.size();) {
        // Steps by whole GBK characters, because the second byte of a two-byte character can be
        // 0x5C, the code of '\'. Replacing that byte alone would destroy the character.
        const std::size_t size = GbkCharSize(gbkName, i);
        if (size == 1 && IsUnsafe(static_cast<unsigned char>(gbkName[i])))
            safe += '_';
        else
            safe.append(gbkName.substr(i, size));
        i += size;
    }
    // Each pair of dots becomes one "_": "a..b" turns into "a_b" and "..." into "_.". The search
    // goes on from the replaced place, where the "_" cannot form a new pair.
    for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at))
        safe.replace(at, 2, "_");
    return safe.empty() ? std::string("_") : safe;
}

std::string TextRecordPath(const std::string& folder, std::string_view gbkRoomName, const QDateTime& now)
{
    // The canonical path is empty for a folder that does not exist. Otherwise it has links and
    // ".." resolved and no closing slash, which lets it be compared with absolutePath() below.
    const QString canonicalFolder = QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
    if (canonicalFolder.isEmpty()) {
        qCInfo(lcMeetSettings) << "the record folder" << folder.c_str() << "does not exist; no text record";
        return {};
    }
    const QString name = QLatin1Char('-') + now.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")) +
                         GbkToQString(SafeRoomNameComponent(gbkRoomName)) + QStringLiteral(".txt");
    const QString path = QDir(canonicalFolder).filePath(name);
    // The name holds no separator, but the folder's own canonical form is what the file must lie in.
    if (QFileInfo(path).absolutePath() != canonicalFolder) {
        qCWarning(lcMeetSettings) << "text record" << path << "would lie outside its folder; not written";
        return {};
    }
    return path.toStdString();
}

bool SaveTextRecordFile(const std::string& folder, std::string_view gbkRoomName, const QString& text,
                        const QDateTime& now)
{
    const std::string path = TextRecordPath(folder, gbkRoomName, now);
    if (path.empty())
        return false;
    QFile file(QString::fromStdString(path));
    // Truncate replaces an existing file, so a second record of the same room within one second
    // overwrites the first. The folder must exist already, as open does not create it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCInfo(lcMeetSettings) << "text record" << file.fileName() << "could not be opened";
        return false;
    }
    // The cut counts characters before the conversion, so the file can be larger: 102399 Chinese
    // characters take 204798 bytes.
    const std::string bytes = QStringToGbk(text.left(kRecordCharacters));
    // Only a complete write counts as success; a partial one returns false too.
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}
