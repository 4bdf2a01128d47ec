#pragma once

#include "ChatFontStyle.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One stored message as the export reads it.
struct HistoryTextRecord {
    char date[11] = {};
    char time[9] = {};
    char content[10240] = {};
};

// A partner of the history: the uid that names its record folder and its display name (GBK).
struct HistoryPartner {
    std::uint32_t uid = 0;
    std::string name;
};

// What the export needs of the main window, copied on the user-interface thread before the worker starts.
struct HistoryPeople {
    std::string ownName;
    std::vector<HistoryPartner> contacts;
    std::vector<HistoryPartner> strangers;
    std::vector<HistoryPartner> black;
};

// What the export wrote: the record numbers per folder and the notice numbers, which are deleted afterwards.
struct HistoryWritten {
    std::map<std::uint32_t, std::vector<std::uint32_t>> records;
    std::vector<std::uint32_t> notices;
};

// The name the notice blocks carry: a notice has no partner.
inline constexpr char kHistoryNoticeName[] = "\xCF\xB5\xCD\xB3"; // "系统"

// Reads "timenow" and "content" of a stored text; the content's markup becomes plain text. False for a
// null record or a text without "content". A send time that is not 14 digits goes into the date as it is (cut to fit) and leaves the time empty.
bool ParseHistoryRecord(const char* stored, HistoryTextRecord* out, ChatFontStyle** style);

// The block of one message: "<date>   <time>   <name> \r\n<content>\r\n\r\n". False, nothing written, when
// record or name is null.
bool FormatHistoryLine(const HistoryTextRecord* record, const char* name, std::string* out);

// The newest record number of every partner's folder and the newest notice number: what an export takes.
// Records and notices stored later are left for the next export.
struct HistorySnapshot {
    std::map<std::uint32_t, std::uint32_t> lastRecord;
    std::uint32_t lastNotice = 0;
};

// False when the record store cannot be opened.
bool TakeHistorySnapshot(std::uint32_t uid, const HistoryPeople& people, HistorySnapshot* snapshot);

// Writes the history of uid up to the snapshot into the text file at path (UTF-8): the head, the contacts,
// the strangers, the blacklist and the notices. False when the store cannot be opened or closed or the
// file cannot be written; written tells what went in.
bool ExportMessageHistory(const std::string& path, std::uint32_t uid, const HistoryPeople& people,
                          const HistorySnapshot& snapshot, ChatFontStyle** style, HistoryWritten* written);

// Deletes exactly what an export wrote and lets the record file shrink; false when the store refused.
bool DeleteExportedHistory(std::uint32_t uid, const HistoryWritten& written);
