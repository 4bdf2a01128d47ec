#pragma once

#include <string>

// Qt Multimedia, PulseAudio and ALSA stay unmapped until a device is first used: the code over them is the
// media library, loaded then. Each of its users asks here for an export of its own and casts it to its own
// type; without the library a user goes on as on a machine without such devices.
inline constexpr char kMediaModuleFile[] = "libVormedia.so";

// The media library's export of that name, or nullptr (see ProgramModuleExport).
void* MediaModuleExport(const char* name);

// The file the media library is loaded from, kMediaModuleFile unless a test names one that is not there to
// see the users do without it.
void SetMediaModuleFile(const std::string& file);
