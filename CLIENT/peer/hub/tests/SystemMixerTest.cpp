/*
 * Checks the mixer lines against a real PulseAudio server, and their fall back to the kit's levels
 * when none can be reached. PulseServer starts the server and asks it through pactl, which gives a
 * view of volume and mute independent of the mixer code. MixerUnderTest sets the system mixer
 * choice, opens the lines on a kit and undoes both at the end. The choice and the lines are shared
 * state, so two of these must not be alive at once. Both pulseaudio and pactl must be installed.
 */
#include "MixerLine.h"

#include "FixtureLog.h"
#include "TestVoiceDevices.h"
#include "VoiceKit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

// A PulseAudio server of the test's own, in a private folder: a null sink "vortest_out" (the default
// output) and a null source "vortest_in" (the default input), reachable only on its socket there.
class PulseServer {
public:
    PulseServer()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Keeps the server away from the user's own PulseAudio settings and runtime files.
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
            environment.insert(QString::fromLatin1(name), m_dir.path());
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("run")));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -n skips the default start script, so the modules named here are what gets loaded.
        // Without --daemonize=no the server would leave this process, and the destructor could not
        // end it; the idle time of -1 keeps it running without clients.
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                         QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=vortest_out"),
                         QStringLiteral("-L"), QStringLiteral("module-null-source source_name=vortest_in"),
                         QStringLiteral("-L"),
                         QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + Socket()});
        // Also ends when the process has stopped or could not start, so a missing server does not
        // cost the full 20 seconds. Failure is not reported here: a test has to check Running
        // first.
        vortest::WaitFor([&] { return QFile::exists(Socket()) || m_process.state() == QProcess::NotRunning; }, 20000);
    }
    ~PulseServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        // Waits again after a kill, so the process is gone before its folder is removed.
        m_process.waitForFinished(5000);
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool Running() const { return m_process.state() == QProcess::Running && QFile::exists(Socket()); }
    QString Address() const { return QStringLiteral("unix:") + Socket(); }
    // Reading empties the buffer, so a second call returns just what came since.
    QString Output() { return QString::fromLocal8Bit(m_process.readAll()); }

    // What pactl says about the server.
    QString Ask(const QStringList& arguments) const
    {
        QProcess pactl;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), Address());
        pactl.setProcessEnvironment(environment);
        pactl.start(QStringLiteral("pactl"), arguments);
        pactl.waitForFinished(10000);
        // Empty when pactl cannot be started, which makes the callers' contains checks fail.
        return QString::fromLocal8Bit(pactl.readAllStandardOutput());
    }

private:
    QString Socket() const { return m_dir.filePath(QStringLiteral("native")); }

    // Declared before the process and so destroyed after it: the folder outlives the server that
    // uses it.
    QTemporaryDir m_dir;
    QProcess m_process;
};

// The mixer lines of a test: over the given system mixer choice and a kit of test devices.
struct MixerUnderTest {
    explicit MixerUnderTest(const SystemMixerChoice& choice)
        : kit(std::make_shared<CTestVoiceDevices>(), CVoiceKit::Clock::Stepped)
    {
        // The choice has to be in place before MixerOpen for the lines to open on it.
        SetSystemMixerChoice(choice);
        MixerOpen(&kit);
    }
    ~MixerUnderTest()
    {
        MixerClose();
        // Back to the default choice, so the next test does not inherit this server's address.
        SetSystemMixerChoice({});
    }

    CVoiceKit kit;
};

} // namespace

TEST(SystemMixer, TheLinesAreTheDefaultDevicesOfThePulseAudioServer)
{
    PulseServer server;
    ASSERT_TRUE(server.Running()) << server.Output().toStdString();
    MixerUnderTest mixer({true, server.Address().toStdString(), ""});
    ASSERT_TRUE(MixerSpeakerLine().OnSystemMixer());
    EXPECT_EQ(MixerSpeakerLine().LineName(), "vortest_out");
    ASSERT_TRUE(MixerMicLine().OnSystemMixer());
    EXPECT_EQ(MixerMicLine().LineName(), "vortest_in");
    const int kitLevel = mixer.kit.GIPSVE_GetSpeakerVolume();

    struct Case {
        int line;
        DWORD set;
        const char* shown; // pactl's percentage
        DWORD read;
    };
    // PulseAudio counts 65536 as 100%, so 32768 is 50% and 16384 is 25%. 70000 is cut to 65535,
    // which pactl rounds to 100%. Values read back exactly here, without the kit's steps of 257.
    // The spaces around each percentage keep " 0% " from matching inside "100%".
    const Case cases[] = {
        {MIXER_LINE_SPEAKER, 32768, " 50% ", 32768}, {MIXER_LINE_SPEAKER, 0, " 0% ", 0},
        {MIXER_LINE_SPEAKER, 70000, " 100% ", 65535}, {MIXER_LINE_MIC, 16384, " 25% ", 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " " + std::to_string(c.set));
        ASSERT_EQ(MixerSetVolume(c.line, c.set), 1);
        const QString shown = c.line == MIXER_LINE_SPEAKER
            ? server.Ask({QStringLiteral("get-sink-volume"), QStringLiteral("vortest_out")})
            : server.Ask({QStringLiteral("get-source-volume"), QStringLiteral("vortest_in")});
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.shown))) << shown.toStdString();
        DWORD value = 1, minimum = 1, maximum = 0;
        EXPECT_EQ(MixerGetVolume(c.line, value, minimum, maximum), 1);
        EXPECT_EQ(value, c.read);
        EXPECT_EQ(maximum, MIXER_VOLUME_MAX);
    }
    EXPECT_EQ(mixer.kit.GIPSVE_GetSpeakerVolume(), kitLevel) << "the kit's own level stays as it was";

    // Changes made elsewhere are read back; the mute is the device's.
    server.Ask({QStringLiteral("set-sink-volume"), QStringLiteral("vortest_out"), QStringLiteral("20%")});
    DWORD value = 0, minimum = 0, maximum = 0;
    EXPECT_EQ(MixerGetVolume(MIXER_LINE_SPEAKER, value, minimum, maximum), 1);
    // 20% of 65536 is 13107.2, read as 13107.
    EXPECT_EQ(value, 13107u);
    // Starts as true, so the false below has to come from the call.
    bool muted = true;
    EXPECT_EQ(MixerGetMute(MIXER_LINE_SPEAKER, muted), 1);
    EXPECT_FALSE(muted);
    EXPECT_EQ(MixerSetMute(MIXER_LINE_SPEAKER, true), 1);
    EXPECT_TRUE(server.Ask({QStringLiteral("get-sink-mute"), QStringLiteral("vortest_out")}).contains(QStringLiteral("yes")));
    EXPECT_EQ(MixerGetMute(MIXER_LINE_SPEAKER, muted), 1);
    EXPECT_TRUE(muted);
    EXPECT_EQ(MixerSetMute(MIXER_LINE_MIC, true), 1);
    EXPECT_TRUE(server.Ask({QStringLiteral("get-source-mute"), QStringLiteral("vortest_in")}).contains(QStringLiteral("yes")));
}

TEST(SystemMixer, WithoutAReachableMixerTheLinesAreTheKitsOwnLevels)
{
    QTemporaryDir nowhere;
    // The folder is new and empty, so there is no socket at this address to connect to.
    MixerUnderTest mixer({true, "unix:" + nowhere.filePath(QStringLiteral("native")).toStdString(), ""});
    EXPECT_FALSE(MixerSpeakerLine().OnSystemMixer());
    EXPECT_FALSE(MixerMicLine().OnSystemMixer());
    EXPECT_EQ(MixerSetVolume(MIXER_LINE_SPEAKER, MIXER_VOLUME_MAX), 1);
    EXPECT_EQ(mixer.kit.GIPSVE_GetSpeakerVolume(), 255);
    bool muted = false;
    // The kit's levels offer no mute: reading and setting it are both refused, while volumes still
    // work.
    EXPECT_EQ(MixerGetMute(MIXER_LINE_SPEAKER, muted), 0);
    EXPECT_EQ(MixerSetMute(MIXER_LINE_MIC, true), 0);
}
