/*
 * Gives a host the entry points that make the voice devices, the event sound output, the camera
 * backend and the two system mixers. Each function builds a concrete object in a unique_ptr and
 * releases it, so a bare interface pointer crosses the C boundary. A symbol found by name carries
 * no type, so the assertion after each function ties its signature to the pointer type declared
 * for it.
 */
#include "AlsaMixer.h"
#include "CameraBackend.h"
#include "EventSound.h"
#include "PulseMixer.h"
#include "QtCameraBackend.h"
#include "QtSoundOutput.h"
#include "QtVoiceDevices.h"
#include "SystemMixer.h"
#include "SystemVoiceDevices.h"

#include <memory>
#include <type_traits>

// Only the exports leave the library. Each hands what it makes to the caller, which loaded the library and
// owns it from then on.
#define VORMEDIA_EXPORT extern "C" __attribute__((visibility("default")))

VORMEDIA_EXPORT IVoiceDevices* VorCreateVoiceDevices()
{
    return std::make_unique<CQtVoiceDevices>().release();
}
static_assert(std::is_same_v<decltype(&VorCreateVoiceDevices), PFN_CreateVoiceDevices>);

VORMEDIA_EXPORT IEventSoundOutput* VorCreateEventSoundOutput(void (*report)(const std::string& path))
{
    return std::make_unique<CQtSoundOutput>(report).release();
}
static_assert(std::is_same_v<decltype(&VorCreateEventSoundOutput), PFN_CreateEventSoundOutput>);

VORMEDIA_EXPORT IVideoCameraBackend* VorCreateVideoCameraBackend()
{
    return std::make_unique<CQtCameraBackend>().release();
}
static_assert(std::is_same_v<decltype(&VorCreateVideoCameraBackend), PFN_CreateVideoCameraBackend>);

VORMEDIA_EXPORT ISystemMixer* VorConnectPulseMixer(const std::string& server)
{
    // When no mixer comes back, release() on the empty pointer yields null, which is the answer
    // the host has to check for.
    return CPulseMixer::Connect(server).release();
}
static_assert(std::is_same_v<decltype(&VorConnectPulseMixer), PFN_OpenSystemMixer>);

VORMEDIA_EXPORT ISystemMixer* VorOpenAlsaMixer(const std::string& card)
{
    return CAlsaMixer::Open(card).release();
}
static_assert(std::is_same_v<decltype(&VorOpenAlsaMixer), PFN_OpenSystemMixer>);
