/*
 * Handles the briefcase's files on disk: it picks the save folder, turns announced names into
 * local ones, finds free paths and keeps a small INI record for each document. The record's path
 * is derived from the document's file name, so writing, reading and deleting meet at the same file
 * without an index. Folder arguments are joined by plain concatenation and must therefore end with
 * '/', as BriefcaseSaveFolder ensures. File system errors come back as false rather than as
 * exceptions where the error_code overloads are used.
 */
#include "BriefcaseRecords.h"

#include "GbkText.h"
#include "LocalFileName.h"
#include "PrivateProfile.h"

#include <QDir>
#include <QLoggingCategory>

#include <cstdio>
#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcBriefcaseFiles, "vorlan.briefcase.files")

namespace fs = std::filesystem;

namespace {

constexpr char kSection[] = "offline_property";
constexpr char kPropertyFolder[] = "FileProperty/";
// Both limits count bytes of GBK text, so 20 bytes hold ten Chinese characters.
constexpr std::size_t kMaxSenderName = 20;
constexpr std::size_t kMaxAnnouncedName = 259;

bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

// The key's text; false when the key is missing. A text longer than maxLength comes back as tooLong.
bool ReadKey(const std::string& file, const char* key, std::size_t maxLength, const char* tooLong, std::string& out)
{
    char text[1024] = {};
    // The default "\x01" tells a missing key from one that is present but empty.
    const DWORD length = GetPrivateProfileString(kSection, key, "\x01", text, sizeof text, file.c_str());
    if (length == 1 && text[0] == '\x01')
        return false;
    out = length <= maxLength ? std::string(text, length) : std::string(tooLong);
    return true;
}

// Accepts plain decimal digits, without sign or spaces. The limit of ten digits keeps stoull from
// overflowing; the range check then takes 4294967295 and refuses 4294967296. uid is written on
// success alone.
bool ParseUid(const std::string& text, std::uint32_t& uid)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFull)
        return false;
    uid = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

std::string BriefcaseSaveFolder(const char* setting)
{
    std::string folder = setting && *setting ? GbkToUtf8(setting) : QDir::currentPath().toStdString();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool BriefcaseDocumentName(const std::string& announced, std::string& name)
{
    // Characters are looked at, not bytes: the second byte of a GBK character may read as a backslash.
    std::string local;
    if (!LocalPathOf(announced, local) || local.empty() || local == "." || local == "..")
        return false;
    for (const char c : local) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '/' || c == '\\' || c == ':')
            return false;
    }
    name = local;
    return true;
}

// With "a.txt" and "001a.txt" taken, the result is "002a.txt" and *number is 2. After 999 the path
// comes back empty, so callers must test it. The name is merely found free, not reserved.
std::string MakeUniqueSavePath(const std::string& folder, const std::string& name, int* number)
{
    if (number)
        *number = 0;
    std::string path = folder + name;
    for (int n = 1; Exists(path); ++n) {
        if (n > 999)
            return {};
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%03d", n);
        path = folder + prefix + name;
        if (number)
            *number = n;
    }
    return path;
}

// Accepts direct children alone: for "/save/" the path "/save/a.txt" passes, while
// "/save/sub/a.txt" and "/save/../a.txt" do not. weakly_canonical also takes a target that does
// not exist yet.
bool IsInsideFolder(const std::string& folder, const std::string& path)
{
    std::error_code error;
    fs::path base = fs::weakly_canonical(fs::path(folder), error);
    if (error)
        return false;
    // A trailing '/' can leave an empty last component, which would make the comparison with
    // parent_path fail.
    if (base.filename().empty())
        base = base.parent_path();
    const fs::path target = fs::weakly_canonical(fs::path(path), error);
    return !error && target.parent_path() == base;
}

// Making the inner folder creates the save folder on the way. The final directory test decides the
// result, since create_directories also returns false when nothing had to be made.
bool EnsureSaveFolders(const std::string& folder)
{
    std::error_code error;
    fs::create_directories(fs::path(folder + kPropertyFolder), error);
    if (error)
        qCWarning(lcBriefcaseFiles) << "cannot make" << QString::fromStdString(folder) << error.message().c_str();
    return fs::is_directory(fs::path(folder + kPropertyFolder), error);
}

// Uses just the last component of documentPath: "/save/a.txt" in folder "/save/" gives
// "/save/FileProperty/a.txt.oflfile".
std::string PropertyRecordPath(const std::string& folder, const std::string& documentPath)
{
    return folder + kPropertyFolder + fs::path(documentPath).filename().string() + ".oflfile";
}

bool WritePropertyRecord(const std::string& folder, const std::string& documentPath,
                         const BriefcasePropertyRecord& record)
{
    const std::string file = PropertyRecordPath(folder, documentPath);
    // Removes an older record first, so none of its keys survive. If a later write fails, the rest
    // are skipped, and ReadPropertyRecord refuses the record for its missing key.
    DeletePropertyRecord(folder, documentPath);
    const std::string recv = std::to_string(record.recvUid);
    const std::string sender = std::to_string(record.senderUid);
    return WritePrivateProfileString(kSection, "recv_uid", recv.c_str(), file.c_str()) &&
           WritePrivateProfileString(kSection, "sender_uid", sender.c_str(), file.c_str()) &&
           WritePrivateProfileString(kSection, "sender_name", record.senderName.c_str(), file.c_str()) &&
           WritePrivateProfileString(kSection, "filename_true", record.announcedName.c_str(), file.c_str());
}

// On false, record may be partly filled and must not be used. An overlong uid text becomes empty
// and is refused by ParseUid, whereas an overlong name is replaced by "unknown" and the record
// stays valid.
bool ReadPropertyRecord(const std::string& folder, const std::string& documentPath, std::uint32_t loginUid,
                        BriefcasePropertyRecord& record)
{
    const std::string file = PropertyRecordPath(folder, documentPath);
    if (!Exists(file))
        return false;
    std::string recv;
    std::string sender;
    // Every key must be there; a record of another receiver or of no real sender lists nothing.
    if (!ReadKey(file, "recv_uid", 10, "", recv) || !ParseUid(recv, record.recvUid) || record.recvUid != loginUid)
        return false;
    if (!ReadKey(file, "sender_uid", 10, "", sender) || !ParseUid(sender, record.senderUid) ||
        record.senderUid < 1000)
        return false;
    return ReadKey(file, "sender_name", kMaxSenderName, "unknown", record.senderName) &&
           ReadKey(file, "filename_true", kMaxAnnouncedName, "unknown", record.announcedName);
}

// Also false when there was no record to delete.
bool DeletePropertyRecord(const std::string& folder, const std::string& documentPath)
{
    std::error_code error;
    return fs::remove(fs::path(PropertyRecordPath(folder, documentPath)), error);
}
