#pragma once

#include "VoiceDevices.h"

#include <memory>

// The system's microphones and speakers: the media library's (Qt Multimedia), loaded at the first question
// asked of them; none at all when the library cannot be loaded.
std::shared_ptr<IVoiceDevices> SystemVoiceDevices();

// The media library's export that makes them; the caller owns what it returns.
using PFN_CreateVoiceDevices = IVoiceDevices* (*)();
inline constexpr char kCreateVoiceDevicesExport[] = "VorCreateVoiceDevices";
