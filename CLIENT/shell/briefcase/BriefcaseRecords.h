#pragma once

#include <cstdint>
#include <string>

// The briefcase's files: documents in the save folder and, beside each, a small property record in
// the folder's "FileProperty/" that names the receiving user, the sender and the announced file name.
// Paths are UTF-8; record texts are GBK.

struct BriefcasePropertyRecord {
    std::uint32_t recvUid = 0;
    std::uint32_t senderUid = 0;
    std::string senderName;
    std::string announcedName;
};

// The save folder of a setting (GBK, empty for the working folder), ending with '/'.
std::string BriefcaseSaveFolder(const char* setting);

// The server's file name (GBK) as a bare local file name (UTF-8): false for an empty name, ".", "..", a
// name with a folder part or a control character.
bool BriefcaseDocumentName(const std::string& announced, std::string& name);

// folder + name when that is free, else folder + "%03d" + name with the first free number from 001;
// *number gets 0 or the number used. Empty when no free name is found.
std::string MakeUniqueSavePath(const std::string& folder, const std::string& name, int* number);

// Whether path lies inside folder once both are made canonical.
bool IsInsideFolder(const std::string& folder, const std::string& path);

// Creates the save folder and its "FileProperty" folder; true when the property folder exists.
bool EnsureSaveFolders(const std::string& folder);

std::string PropertyRecordPath(const std::string& folder, const std::string& documentPath);
bool WritePropertyRecord(const std::string& folder, const std::string& documentPath,
                         const BriefcasePropertyRecord& record);
// The record of the document, or false when there is none or it is not valid for loginUid (another
// receiver, a sender below 1000, a key missing).
bool ReadPropertyRecord(const std::string& folder, const std::string& documentPath, std::uint32_t loginUid,
                        BriefcasePropertyRecord& record);
bool DeletePropertyRecord(const std::string& folder, const std::string& documentPath);
