/*
 * Tests the media module against the real library: when it gets mapped into the process, whether
 * its exports can be found, and how the objects they make behave. Exports are fetched by name,
 * cast to their declared pointer types and called directly, and the voice and camera answers are
 * compared with those the program's own access functions give. The expectations hold on a machine
 * with no devices at all.
 */
#include "CameraBackend.h"
#include "EventSound.h"
#include "MediaModule.h"
#include "SystemMixer.h"
#include "SystemVoiceDevices.h"
#include "VideoGrabberCallback.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Looks for the name as a substring of the process's memory map, which Linux provides as a text
// file, so "libpulse" also matches a path with a version suffix.
bool Mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return all.find(library) != std::string::npos;
}

// A suite of its own, so that it runs first in a process of its own.
TEST(MediaModuleLoading, NothingOfItIsMappedBeforeTheFirstQuestionToADevice)
{
    // Holding the devices object must not load anything yet; the first question does that.
    const std::shared_ptr<IVoiceDevices> devices = SystemVoiceDevices();
    const char* const libraries[] = {"libVormedia.so", "libQt6Multimedia", "libpulse", "libasound"};
    for (const char* library : libraries)
        EXPECT_FALSE(Mapped(library)) << library;
    // The names are ignored; the call is made for its side effect of bringing in the library and
    // what it links to.
    devices->OutputNames();
    for (const char* library : libraries)
        EXPECT_TRUE(Mapped(library)) << library;
}

TEST(MediaModule, EveryExportItsUsersAskForIsThere)
{
    vortest::LogCapture log;
    for (const char* name : {kCreateVoiceDevicesExport, kCreateEventSoundOutputExport, kCreateVideoCameraBackendExport,
                             kConnectPulseMixerExport, kOpenAlsaMixerExport})
        EXPECT_NE(MediaModuleExport(name), nullptr) << name;
    EXPECT_TRUE(log.lines(QStringLiteral("library")).isEmpty()) << log.lines().join('\n').toStdString();
}

// The machine may have no sound card and no camera: the lists may be empty, but the library's own objects
// are the ones the users hand on.
TEST(MediaModule, TheUsersHandOnTheLibrarysDevices)
{
    const auto createVoice = reinterpret_cast<PFN_CreateVoiceDevices>(MediaModuleExport(kCreateVoiceDevicesExport));
    ASSERT_NE(createVoice, nullptr);
    // The export hands over ownership, so the pointer goes straight into a unique_ptr.
    const std::unique_ptr<IVoiceDevices> voice(createVoice());
    const std::shared_ptr<IVoiceDevices> system = SystemVoiceDevices();
    EXPECT_EQ(system->InputNames(), voice->InputNames());
    EXPECT_EQ(system->OutputNames(), voice->OutputNames());

    const auto createCameras =
        reinterpret_cast<PFN_CreateVideoCameraBackend>(MediaModuleExport(kCreateVideoCameraBackendExport));
    ASSERT_NE(createCameras, nullptr);
    const std::unique_ptr<IVideoCameraBackend> cameras(createCameras());
    const std::vector<std::string> names = cameras->DeviceNames();
    CVideoGrabberCallback grabber;
    // Valid indices end at size() - 1, so this asks for one past the last: index 2 with two
    // cameras, index 0 with none.
    EXPECT_EQ(cameras->Open(static_cast<int>(names.size()), 320, 240, 5, grabber), nullptr);
    // A machine without a camera has none: no picture stands in for one.
    EXPECT_EQ(CurrentVideoCameraBackend()->DeviceNames(), names);
}

// The report callback is a plain function pointer and cannot capture anything, so the paths are
// collected in a global.
std::vector<std::string> g_reported;

void Record(const std::string& path)
{
    g_reported.push_back(path);
}

TEST(MediaModule, TheSoundOutputReportsWhatItCannotPlayToItsUser)
{
    const auto create = reinterpret_cast<PFN_CreateEventSoundOutput>(MediaModuleExport(kCreateEventSoundOutputExport));
    ASSERT_NE(create, nullptr);
    const std::unique_ptr<IEventSoundOutput> output(create(Record));
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.wav"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really a wave file");
    // Closing flushes the buffered bytes, so Play finds the content on disk. This file exists but
    // holds no sound, while the other path is never created.
    file.close();
    const QString missing = dir.filePath(QStringLiteral("missing.wav"));

    g_reported.clear();
    output->Play(broken, false);
    output->Play(missing, true);
    EXPECT_FALSE(output->IsPlaying());
    output->Stop();
    // The test runs no event loop of its own between Play and this check, and expects one report
    // per file in the order played.
    EXPECT_EQ(g_reported, (std::vector<std::string>{broken.toStdString(), missing.toStdString()}));
}

TEST(MediaModule, MixersThatDoNotAnswerAreNone)
{
    struct Case {
        const char* exportName;
        const char* place;
    };
    // Both mixer exports share one pointer type, so one loop serves them; the place is a server
    // address for the first and a card name for the second.
    const Case cases[] = {
        {kConnectPulseMixerExport, "unix:/nonexistent/vortest-pulse"},
        {kOpenAlsaMixerExport, "vortest-no-such-card"},
    };
    for (const Case& c : cases) {
        const auto open = reinterpret_cast<PFN_OpenSystemMixer>(MediaModuleExport(c.exportName));
        ASSERT_NE(open, nullptr) << c.exportName;
        EXPECT_EQ(open(c.place), nullptr) << c.exportName;
    }
}

} // namespace
