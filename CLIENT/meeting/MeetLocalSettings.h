#pragma once

#include <QString>

#include <string>
#include <string_view>

class QDateTime;

// The conference window's local preferences: how requests of other members are answered (0 ask, 1 accept
// all, 2 refuse all), whether the room's text is saved on leaving, and the folder of those records.
struct MeetLocalSettings {
    int autoAvRequests = 0;
    int autoWbRequests = 0;
    int autoScreenRequests = 0;
    int saveTextRecord = 0;
    // UTF-8, ending in '/'.
    std::string recordFolder;
};

inline constexpr char kMeetSettingsIni[] = "VmtSetting.ini";

// The ini file in the program's data folder.
std::string MeetSettingsPath(const char* iniName);
// Reads the four values (a request mode outside 0..2 is taken as 0, with a trace) and the record
// folder; a missing folder setting gets the default, which is then stored.
void LoadLocalSettings(const char* iniName, MeetLocalSettings& settings);
// Writes the four values (request modes clamped to 0..2) and the folder; false when the ini could not be written.
bool SaveLocalSettings(const char* iniName, const MeetLocalSettings& settings);
// A request mode outside 0..2 becomes 0.
int ClampRequestMode(int mode);

// The record folder setting `MeetRecordPath`: 1 when found, 0 when not; 1 when written, 0 when not.
int ReadRecordFolder(std::string& folder);
int WriteRecordFolder(const std::string& folder);
// The program's data folder + "MeetRecord/".
std::string DefaultRecordFolder();

// The room name (GBK) reduced to a safe part of a file name: no path separators, no "..", no control
// characters; "_" stands for each of them and for an empty name.
std::string SafeRoomNameComponent(std::string_view gbkName);
// folder + "-" + the time as "%Y-%m-%d-%H-%M-%S" + the safe room name + ".txt" (UTF-8); empty when the
// folder does not exist or the file would not lie inside it.
std::string TextRecordPath(const std::string& folder, std::string_view gbkRoomName, const QDateTime& now);
// Writes text (its first 102399 characters, as GBK bytes) to the record file of the room; false when
// nothing was written.
bool SaveTextRecordFile(const std::string& folder, std::string_view gbkRoomName, const QString& text,
                        const QDateTime& now);
