/*
 * Moves the custom emoticon list between the user's profile file and the list in memory. Each
 * operation loads the file anew; the writers change single values in it and save it whole, which
 * carries the other sections along. Loading checks each stored name against the emoticon folder
 * before a record is made. Appending an entry changes the file only, not the list in memory.
 */
#include "CustomFaceStore.h"

#include "GbkText.h"
#include "ParaFiles.h"
#include "ParaState.h"
#include "PathCase.h"
#include "ProfileFile.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <charconv>

namespace {

constexpr char kFaceSection[] = "userface";
constexpr char kPageSection[] = "page";

std::string Key(const char* name, int number)
{
    return name + std::to_string(number);
}

std::string ReadValue(const CProfileFile& file, const char* section, const std::string& key, std::size_t limit)
{
    const std::optional<std::string> value = file.Get(section, key);
    if (!value)
        return {};
    return value->substr(0, GbkSafeLength(value->data(), value->size(), limit));
}

// A leading decimal number, cut to 0 .. limit; 0 when there is none.
int ReadBoundedNumber(const CProfileFile& file, const char* section, const char* key, int limit)
{
    const std::optional<std::string> value = file.Get(section, key);
    if (!value || value->empty())
        return 0;
    const std::string& text = *value;
    if (text[0] == '-')
        return 0;
    unsigned long long number = 0;
    // from_chars takes no leading space or plus sign, so " 5" reads as 0, while "12abc" reads as
    // 12. With a limit of 420, both "999" and a number too long for the type give 420.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (end == text.data())
        return 0;
    if (error == std::errc::result_out_of_range || number > static_cast<unsigned long long>(limit))
        return limit;
    return static_cast<int>(number);
}

bool LoadFile(std::uint32_t uid, CProfileFile* file)
{
    // Readers go on after a failed load, but writers must stop: saving then could replace a list
    // that merely could not be read.
    if (file->Load(UserConfigFile(uid)))
        return true;
    qWarning("cannot read the custom emoticon list of user %u", uid);
    return false;
}

bool SaveFile(std::uint32_t uid, const CProfileFile& file)
{
    if (file.Save(UserConfigFile(uid)))
        return true;
    qWarning("cannot write the custom emoticon list of user %u", uid);
    return false;
}

// The record of entry n, or null when its name is missing or would lead out of the user's folder.
std::unique_ptr<EmoticonRecord> ReadEntry(const CProfileFile& file, int n, const std::string& faceFolder)
{
    const std::string stored = ReadValue(file, kFaceSection, Key("facename", n), kFaceNameReadLimit);
    const std::string name = SafePeerFileName(stored);
    if (name.empty()) {
        qWarning("custom emoticon %d has no file name; left out", n);
        return nullptr;
    }
    if (!StaysInsideFolder(faceFolder, name)) {
        qWarning() << "custom emoticon" << n << "names a file outside the emoticon folder; left out:"
                   << GbkToQString(stored);
        return nullptr;
    }
    auto record = std::make_unique<EmoticonRecord>();
    // The record keeps its number in the file, not its place in the list: if entry 2 of 3 is left
    // out, the list holds numbers 1 and 3.
    record->number = n;
    record->kind = EmoticonRecord::kCustom;
    record->SetPath(faceFolder + name);
    record->SetTip(ReadValue(file, kFaceSection, Key("facetip", n), kFaceTipReadLimit));
    record->SetShortcut(ReadValue(file, kFaceSection, Key("shortcut", n), kShortcutReadLimit));
    return record;
}

} // namespace

int ReadCustomFaceCount(const CProfileFile& file)
{
    const int count = ReadBoundedNumber(file, kFaceSection, "facecount", kMaxCustomFaces);
    const std::optional<std::string> stored = file.Get(kFaceSection, "facecount");
    // The comparison is by text, so "007" is reported too, although it reads as 7.
    if (stored && !stored->empty() && *stored != std::to_string(count))
        qWarning("the custom emoticon count \"%s\" reads as %d", stored->c_str(), count);
    return count;
}

int ReadCustomFaceCount(std::uint32_t uid)
{
    CProfileFile file;
    LoadFile(uid, &file);
    return ReadCustomFaceCount(file);
}

int LoadCustomFaces(std::uint32_t uid)
{
    CProfileFile file;
    LoadFile(uid, &file);
    const int count = ReadCustomFaceCount(file);
    const int page = ReadBoundedNumber(file, kPageSection, "curpage", 999);
    EmoticonList& list = CustomFaceList();
    // A list with left-out entries stays shorter than the count, so the next call builds it again.
    // That frees the old records: no pointer to one may be kept across this call unless the
    // manager window is open.
    if (static_cast<int>(list.size()) >= count || OpenFaceManagerWindow())
        return page;
    FreeCustomFaceList();
    const std::string faceFolder = UserFaceFolder(uid);
    for (int n = 1; n <= count; ++n) {
        if (std::unique_ptr<EmoticonRecord> record = ReadEntry(file, n, faceFolder))
            list.push_back(std::move(record));
    }
    return page;
}

bool AppendCustomFaceEntry(std::uint32_t uid, std::string_view storedName, std::string_view tip)
{
    CProfileFile file;
    if (!LoadFile(uid, &file))
        return false;
    const int number = ReadCustomFaceCount(file) + 1;
    // With 420 entries stored, the next number would be 421, and the file stays as it was.
    if (number > kMaxCustomFaces)
        return false;
    EmoticonRecord entry;
    entry.SetPath(storedName);
    entry.SetTip(tip);
    WriteCustomFaceEntry(file, number, entry);
    WriteCustomFaceCount(file, number);
    return SaveFile(uid, file);
}

bool SaveCustomFaceList(std::uint32_t uid)
{
    // The pointers are borrowed from the list, which must not change before the save returns.
    std::vector<const EmoticonRecord*> records;
    for (const auto& record : CustomFaceList())
        records.push_back(record.get());
    return SaveCustomFaceEntries(uid, records);
}

bool SaveCustomFaceEntries(std::uint32_t uid, const std::vector<const EmoticonRecord*>& records)
{
    CProfileFile file;
    if (!LoadFile(uid, &file))
        return false;
    const int count = std::min(static_cast<int>(records.size()), kMaxCustomFaces);
    for (int n = 1; n <= count; ++n) {
        // For a null record the values already in the file under that number stay. Likewise,
        // entries above the new count are not erased: after going from 5 to 3, numbers 4 and 5
        // remain in the file but are no longer read.
        if (const EmoticonRecord* record = records[static_cast<std::size_t>(n - 1)])
            WriteCustomFaceEntry(file, n, *record);
    }
    WriteCustomFaceCount(file, count);
    return SaveFile(uid, file);
}

void WriteCustomFaceEntry(CProfileFile& file, int number, const EmoticonRecord& record)
{
    // The chain stops at the first value refused, so the values after it keep what the file held.
    const bool written = file.Set(kFaceSection, Key("facename", number), GetPathFileName(record.path)) &&
                         file.Set(kFaceSection, Key("facetip", number), record.tip) &&
                         file.Set(kFaceSection, Key("shortcut", number), record.shortcut);
    if (!written)
        qWarning("custom emoticon %d could not be put in the list", number);
}

void WriteCustomFaceCount(CProfileFile& file, int count)
{
    file.Set(kFaceSection, "facecount", std::to_string(std::clamp(count, 0, kMaxCustomFaces)));
}

void SaveCurrentFacePage(std::uint32_t uid, int page)
{
    // A user without a folder of his own has nowhere to keep it.
    if (!QFileInfo(FileSystemPath(UserFolder(uid))).isDir())
        return;
    CProfileFile file;
    if (!LoadFile(uid, &file))
        return;
    const std::string value = std::to_string(page);
    // A missing value compares unequal to any text, so the first page shown is written, even page
    // 0.
    if (file.Get(kPageSection, "curpage") == value)
        return;
    file.Set(kPageSection, "curpage", value);
    SaveFile(uid, file);
}

void FreeCustomFaceList()
{
    CustomFaceList().clear();
}
