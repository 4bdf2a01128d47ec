/*
 * Points the media module at a library name that does not exist, then goes through voice, event
 * sounds, cameras and the mixer, expecting each to behave as if there were no devices. The name is
 * set before anything asks for a device, and one log capture spans all the blocks so that the last
 * check can count the reports.
 */
#include "CameraBackend.h"
#include "ClientSettings.h"
#include "EventSound.h"
#include "MediaModule.h"
#include "SystemMixer.h"
#include "SystemVoiceDevices.h"
#include "VoiceKit.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

constexpr char kAbsentFile[] = "libVormedia-absent-for-tests.so";

void WriteFile(const QString& path, const QByteArray& content)
{
    // ASSERT_TRUE returns from this helper only: the failure is recorded, but the calling test
    // runs on.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Each user of the media library when the library cannot be found goes on as on a machine without devices.
TEST(MediaAbsent, TheUsersGoOnWithoutDevicesAndTheMissingLibraryIsLoggedOnce)
{
    SetMediaModuleFile(kAbsentFile);
    vortest::LogCapture log;

    {
        SCOPED_TRACE("voice: no devices, so a call gets the no-device notice");
        CVoiceKit& kit = GetVoiceKit();
        EXPECT_TRUE(kit.Devices().InputNames().empty());
        EXPECT_TRUE(kit.Devices().OutputNames().empty());
        EXPECT_EQ(kit.Devices().OpenInput(-1), nullptr);
        EXPECT_EQ(kit.Devices().OpenOutput(-1), nullptr);
        EXPECT_EQ(kit.GIPSVE_Init(), -1);
        EXPECT_EQ(kit.GIPSVE_GetLastError(), kVoiceErrNoAudioDevice);
        EXPECT_TRUE(kit.DeviceTrouble().none);
    }
    {
        SCOPED_TRACE("event sounds: nothing plays");
        vortest::TempHome home;
        QDir().mkpath(home.file(QStringLiteral("sound")));
        WriteFile(home.file(QStringLiteral("sound/ring.wav")), "RIFF----WAVE");
        g_Settings = GlobalSettings();
        g_Settings.bSoundOn = 1;
        PlayEventSound(0);
        PlayEventSound(6);
        StopEventSound();
        PlayEventSound(7);
        // The settings are global to the process, so the defaults are put back before the next
        // block.
        g_Settings = GlobalSettings();
    }
    {
        SCOPED_TRACE("cameras: none; no picture stands in for one");
        EXPECT_TRUE(CurrentVideoCameraBackend()->DeviceNames().empty());
    }
    {
        SCOPED_TRACE("mixer: none, though one is to be used");
        SystemMixerChoice choice;
        choice.use = true;
        EXPECT_EQ(OpenSystemMixer(choice), nullptr);
    }

    // Several users have met the missing library by now, yet one line is expected. The size is
    // asserted because front() needs a non-empty list.
    const QStringList lines = log.lines(QStringLiteral("cannot load the library"));
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.front().contains(QLatin1String(kAbsentFile)));
}

} // namespace
