#include "AppFolder.h"
#include "AutoStart.h"
#include "ClientSettings.h"
#include "CopyData.h"
#include "DebugTrace.h"
#include "DesktopServices.h"
#include "EventSound.h"
#include "FixtureLog.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "ProgramFiles.h"
#include "ProxyControls.h"
#include "Registry.h"
#include "ScriptedPrompter.h"
#include "SendKeyMenu.h"
#include "SettingsTestSupport.h"
#include "SoundTestSupport.h"
#include "UserOptions.h"
#include "UserSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QSoundEffect>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtEndian>

#include <algorithm>
#include <set>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The parent folders are made first, because QFile does not create them when it opens a file. A
// failed ASSERT returns from this helper and not from the calling test, so the test goes on with
// the file missing.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty bytes. Callers that look for some content therefore
// fail in the same way whether the file is missing or empty.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(MessageBoxesTest, CaptionsComeFromTheTitleOrTheStringTable)
{
    g_ClientSettings = ClientSettings();
    LoadGlobalConfiguration();
    CScriptedPrompter prompter;
    // One answer is queued for three boxes. The first box takes it, and the second, an OK/Cancel
    // question with nothing queued, comes back as IDCANCEL.
    prompter.AnswerMessageBox(IDYES);
    QWidget main;
    SetAppMainWindow(&main);

    EXPECT_EQ(MainMessageBox(QStringLiteral("确定退出吗？"), MB_YESNO), IDYES);
    EXPECT_EQ(ResMessageBox(32870, 32829, nullptr, MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    MainMessageBoxText(QStringLiteral("done"));
    // The window is a local of this test, so the global pointer to it is cleared before it goes
    // out of scope.
    SetAppMainWindow(nullptr);

    const auto& asked = prompter.Questions();
    ASSERT_EQ(asked.size(), 3u);
    // The title is kept in GBK, while the prompter records the caption as a QString, hence the
    // conversion before the comparison.
    EXPECT_EQ(asked[0].caption, GbkToQString(g_ClientSettings.szAppTitle));
    EXPECT_FALSE(asked[0].caption.isEmpty());
    EXPECT_EQ(asked[0].type, MB_YESNO);
    EXPECT_EQ(asked[1].text, QStringLiteral("    您确实要删除所有收到的通知吗？   "));
    EXPECT_EQ(asked[1].caption, QStringLiteral("警告"));
    EXPECT_EQ(asked[2].type, MB_OK);
}

TEST(ProgramFilesTest, ExistenceSizesFoldersAndNoTraceFile)
{
    vortest::TempHome home;
    WriteFile(home.file("sound/ring.wav"), QByteArray(1234, 'x'));
    const std::string folder = home.path().toStdString();
    EXPECT_TRUE(FileExists((folder + "/sound/ring.wav").c_str()));
    // A pattern counts as existing when some file matches it, and a plain folder name counts as
    // well.
    EXPECT_TRUE(FileExists((folder + "/sound/*.wav").c_str()));
    EXPECT_TRUE(FileExists((folder + "/sound").c_str()));
    EXPECT_FALSE(FileExists((folder + "/sound/*.mp3").c_str()));

    // The start value of -1 is neither expected result, so both calls are seen to write the size:
    // 1234 for the file, then 0 for the missing one.
    std::int64_t size = -1;
    EXPECT_TRUE(GetFileSize((folder + "/sound/ring.wav").c_str(), &size));
    EXPECT_EQ(size, 1234);
    EXPECT_FALSE(GetFileSize((folder + "/gone").c_str(), &size));
    EXPECT_EQ(size, 0);

    // The working folder goes back before the home is removed: later cases start programs from it.
    const QString workingFolder = QDir::currentPath();
    // A relative name resolves against the working folder. Moving into the temporary home makes it
    // the place where a file written by the next call would appear.
    QDir::setCurrent(home.path());
    EXPECT_TRUE(AppendProgramFile("LoginIpRecord.txt", "line", 0));
    QDir::setCurrent(workingFolder);
    EXPECT_FALSE(QFile::exists(home.file("LoginIpRecord.txt")));

    CScriptedPrompter prompter;
    // A single answer is queued, so the first folder question gets the home and the second finds
    // nothing left, which counts as a cancel. Both questions are still recorded.
    prompter.AnswerFile(home.path());
    char chosen[512];
    ASSERT_TRUE(BrowseForFolder(nullptr, chosen, sizeof chosen));
    // The chosen folder comes back with a slash at its end, so a caller can append a file name
    // directly.
    EXPECT_EQ(std::string(chosen), folder + "/");
    EXPECT_FALSE(BrowseForFolder(nullptr, chosen, sizeof chosen)) << "cancelled";
    ASSERT_EQ(prompter.Questions().size(), 2u);
    EXPECT_EQ(prompter.Questions()[0].kind, "Folder");
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("请选择目录名 :"));
}

// The debug viewer, on this thread; traces come from another one. The log behind the trace handler is
// this test's, so that what the rules let through can be seen.
class DebugTraceTest : public ::testing::Test {
protected:
    // The order matters: KeepLogged has to be installed before InstallTraceHandler, which then
    // sits in front of it and passes on what the logging rules let through.
    void SetUp() override
    {
        s_logged.clear();
        qInstallMessageHandler(KeepLogged);
        InstallTraceHandler();
    }
    void TearDown() override
    {
        // An empty rule string drops the rules a case has set. Otherwise a case that enables the
        // trace category would change what later cases find in the log.
        QLoggingCategory::setFilterRules(QString());
        // The program's own order: the trace handler in front of Qt's.
        qInstallMessageHandler(nullptr);
        InstallTraceHandler();
    }

    struct Line {
        DWORD code;
        QByteArray text;
    };

    // Messages of other categories are dropped here, so an unrelated Qt warning cannot upset the
    // checks that the log is empty.
    static void KeepLogged(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (QByteArray(context.category).startsWith("vorlan.trace"))
            s_logged.push_back(text);
    }

    // This is static because qInstallMessageHandler takes a plain function pointer, which has no
    // fixture object to reach. It outlives the cases, so SetUp empties it.
    static inline QStringList s_logged;
    // Declared before m_viewer, whose callback writes to it. Members are destroyed in reverse
    // order, so the vector outlives the receiver.
    std::vector<Line> m_lines;
    CCopyDataReceiver m_viewer{[this](DWORD code, const QByteArray& text) {
        m_lines.push_back({code, text});
        return LRESULT{1};
    }};
};

TEST_F(DebugTraceTest, LinesReachAListeningViewerCutAt2047BytesAndStayOutOfTheLog)
{
    // The viewer has to listen before the first line is traced, since a line without a viewer does
    // not reach m_lines.
    ASSERT_TRUE(m_viewer.Listen(QString::fromUtf8(kDebugWindowTitle)));
    g_dwLoginUid = 12345;
    const std::string longText(3000, 'y');
    const std::string gbk = Utf8ToGbk("连接服务器");
    // The lines are traced on another thread while this one runs its event loop, which the viewer
    // needs in order to receive them.
    vortest::RunBesideEventLoop([&] {
        // The last argument contains a %s of its own. It must arrive unchanged, which shows that
        // the finished text is not used as a format a second time.
        DebugWindowTrace(7, "uid %d: %s", 42, "%s literally");
        DebugWindowTrace(8, "%s", longText.c_str());
        TraceLogin(lcTrace(), 9, "online");
        DebugWindowTrace(3, "%s", gbk.c_str());
        DebugWindowTrace(4, "%s,%s", "连接服务器", longText.c_str());
    });
    // The uid is a process global, so it is cleared here for the cases that follow.
    g_dwLoginUid = 0;
    // Delivery is not finished when the tracing ends, so the test waits until the five lines have
    // arrived before it indexes m_lines.
    ASSERT_TRUE(vortest::WaitFor([&] { return m_lines.size() == 5; }));
    EXPECT_EQ(m_lines[0].code, 7u);
    EXPECT_EQ(m_lines[0].text, QByteArray("uid 42: %s literally"));
    EXPECT_EQ(m_lines[1].text.size(), kMaxTraceBytes);
    EXPECT_EQ(m_lines[2].code, 9u);
    EXPECT_EQ(m_lines[2].text, QByteArray("login_uid=[12345],online"));
    // The text was already GBK when it was traced. It has to arrive byte for byte, without a
    // second conversion.
    EXPECT_EQ(m_lines[3].text, QByteArray::fromStdString(gbk)) << "the viewer gets the GBK bytes";
    // The program's own Chinese lines are UTF-8 in the source: they reach the viewer in GBK as well.
    EXPECT_TRUE(m_lines[4].text.startsWith(QByteArray::fromStdString(gbk + ",")))
        << m_lines[4].text.left(20).toHex().constData();
    // The length is a bound and not an exact value. The five characters take 15 bytes in UTF-8 and
    // 10 in GBK, so a line cut at 2047 before the conversion shrinks to 2042, while one cut after
    // it keeps 2047.
    EXPECT_LE(m_lines[4].text.size(), kMaxTraceBytes);
    EXPECT_TRUE(s_logged.isEmpty()) << "the rules leave the trace out of the log";
}

TEST_F(DebugTraceTest, WithoutAViewerOnlyTheRulesLetLinesThrough)
{
    // With the viewer closed and the default rules in force, a line has nowhere to go, and
    // TraceWanted answers false.
    m_viewer.Close();
    DebugWindowTrace(1, "nobody listens");
    TraceLogin(lcTrace(), 1, "nobody");
    EXPECT_FALSE(TraceWanted(lcTrace()));
    EXPECT_TRUE(s_logged.isEmpty());

    // Enabling the debug level of this one category is enough to make traces wanted again, now for
    // the log and not for a viewer.
    QLoggingCategory::setFilterRules(QStringLiteral("vorlan.trace.debug=true"));
    EXPECT_TRUE(TraceWanted(lcTrace()));
    // The argument is in GBK, but the log holds readable text with the trace code in brackets
    // before it, so the bytes are converted on the way.
    DebugWindowTrace(2, "to the log %s", Utf8ToGbk("表").c_str());
    EXPECT_EQ(s_logged, QStringList{QStringLiteral("[2] to the log 表")});
    EXPECT_TRUE(m_lines.empty());
}

// A viewer that takes the connection and never answers, as a hung or hostile one would, costs the tracing
// thread nothing: were each line to wait for its answer, these would take half an hour.
TEST_F(DebugTraceTest, AViewerThatNeverAnswersStallsNoTracingThread)
{
    const QString title = QString::fromUtf8(kDebugWindowTitle);
    // This is the path at which the real viewer listens, so the tracing side finds the silent
    // socket exactly where it looks for the viewer.
    const std::string path = CopyDataSocketPath(title);
    // The structure starts zeroed and the copy stops one byte short of the array, so the path
    // stays null-terminated whatever its length.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The socket listens but accept is not called. The kernel still completes the connection from
    // the backlog, so a client connects and can send, yet gets no answer.
    ASSERT_EQ(::listen(silent, 16), 0);
    // The logging rules are off here, so the trace is wanted just because something listens at the
    // viewer's path.
    ASSERT_TRUE(TraceWanted(lcTrace()));
    for (int i = 0; i < 2000; ++i)
        DebugWindowTrace(5, "line %d", i);
    ::close(silent);
    ::unlink(path.c_str());

    // Closing a Unix socket leaves its file behind, and binding to an existing path fails. That is
    // why the unlink comes before the real viewer takes over the same path.
    ASSERT_TRUE(m_viewer.Listen(title));
    // The lines for the silent one may still fill the queue, which drops what comes meanwhile: the line is
    // traced again until the sender has room for it.
    EXPECT_TRUE(vortest::WaitFor(
        [&] {
            // The condition has a side effect: each time it is polled it sends another line. Code
            // 6 tells these lines from those with code 5 that may still be queued for the silent
            // socket.
            DebugWindowTrace(6, "after the silent one");
            return std::any_of(m_lines.begin(), m_lines.end(), [](const Line& line) { return line.code == 6; });
        },
        30000));
}

TEST(EventSoundTest, OptionIndexAndLoopRules)
{
    vortest::TempHome home;
    // The content need not be a playable wave, because the recording output below takes the place
    // of the real player and notes just the path and the loop flag.
    WriteFile(home.file("sound/msgcoming.wav"), "RIFF");
    g_Settings = GlobalSettings();
    RecordingSoundOutput output;

    // With the sound switched off, even a valid index must not reach the output.
    g_Settings.bSoundOn = 0;
    PlayEventSound(7);
    EXPECT_TRUE(output.played.empty());

    g_Settings.bSoundOn = 1;
    // Valid indexes run from 0 to 7, so 8 and -1 test the first value past either end.
    PlayEventSound(8);
    PlayEventSound(-1);
    EXPECT_TRUE(output.played.empty());

    PlayEventSound(2);
    ASSERT_EQ(output.played.size(), 1u);
    EXPECT_EQ(output.played[0].path, home.file("sound/msgcoming.wav"));
    EXPECT_FALSE(output.played[0].loop);

    PlayEventSound(6); // another sound still plays
    EXPECT_EQ(output.played.size(), 1u);
    PlayEventSound(1); // a single sound replaces it
    EXPECT_EQ(output.played.size(), 2u);

    // Stopping clears the sound left by index 1, so the next one starts with nothing playing.
    StopEventSound();
    PlayEventSound(7);
    ASSERT_EQ(output.played.size(), 3u);
    EXPECT_TRUE(output.played[2].loop);
    // No call.wav exists in this home. The output receives the path all the same, so a missing
    // file is a matter for the output and not for the choice of sound.
    EXPECT_EQ(output.played[2].path, home.file("sound/call.wav"));
    g_Settings = GlobalSettings();
}

// There is nothing to compare here: the case passes if a junk file, a missing file and a stop get
// through the real output without a crash or a hang.
TEST(EventSoundTest, TheRealOutputNeedsNoAudioDevice)
{
    vortest::TempHome home;
    WriteFile(home.file("sound/startup.wav"), "not really a wave file");
    g_Settings = GlobalSettings();
    g_Settings.bSoundOn = 1;
    PlayEventSound(0);
    PlayEventSound(6);
    StopEventSound();
    // Work that the player has queued runs now, while the temporary home and its files still
    // exist.
    QCoreApplication::processEvents();
    g_Settings = GlobalSettings();
}

// What a PCM WAV file holds, read from its chunks; valid is false when any header disagrees with the bytes.
struct WaveFacts {
    // This turns true when a data chunk is accepted. The format fields may already be filled while
    // it is false, so callers have to check it first.
    bool valid = false;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    double seconds = 0;
    QByteArray samples;
};

// Walks the chunks from offset 12. The format chunk has to come before the data chunk, because the
// data is accepted only once a consistent format is known.
WaveFacts ReadWave(const QByteArray& bytes)
{
    WaveFacts facts;
    // Neither reader checks bounds, so a length test has to come before each use.
    const auto le16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto le32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    // The length is tested first because the last condition reads bytes 4 to 7. The RIFF size
    // leaves out its own 8-byte header: a file of 1044 bytes has to state 1036.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE" || le32(4) != bytes.size() - 8)
        return facts;
    bool format = false;
    int blockAlign = 0;
    // The condition leaves room for a chunk's 8-byte header, so its id and size can be read
    // without another check.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = le32(at + 4);
        const qsizetype body = at + 8;
        // A chunk that claims more bytes than remain ends the walk before its body is read.
        if (body + size > bytes.size())
            return facts;
        // The fields below reach up to byte 15 of the body, so a shorter format chunk is passed
        // over.
        if (id == "fmt " && size >= 16) {
            facts.channels = le16(body + 2);
            facts.rate = static_cast<int>(le32(body + 4));
            blockAlign = le16(body + 12);
            facts.bits = le16(body + 14);
            // Format tag 1 is plain PCM. The derived fields must agree with the basic ones: stereo
            // at 16 bits gives a block of 2 * 16 / 8 = 4 bytes, and at 22050 Hz a byte rate of
            // 88200.
            format = le16(body) == 1 && blockAlign == facts.channels * facts.bits / 8
                && le32(body + 8) == static_cast<quint32>(facts.rate * blockAlign);
        } else if (id == "data" && format && blockAlign > 0 && size > 0 && size % blockAlign == 0) {
            facts.samples = bytes.mid(body, size);
            // Bytes divided by bytes per second: 44100 bytes at 22050 Hz with 4-byte blocks last
            // 0.5 seconds.
            facts.seconds = static_cast<double>(size) / (facts.rate * blockAlign);
            facts.valid = true;
        }
        // RIFF chunks start at even offsets, so an odd size is followed by a pad byte that the
        // size does not count: a 5-byte body moves the offset on by 6.
        at = body + size + (size & 1);
    }
    return facts;
}

TEST(EventSoundTest, EveryNamedSoundIsAShortDistinctPcmWaveInANewDataFolder)
{
    vortest::TempHome home;
    std::string problem;
    // The sounds have to be in the new folder before any path is read. On failure the reason is
    // left in problem and printed with the assertion.
    ASSERT_TRUE(PrepareAppFolder(home.path().toStdString(), VOR_BIN_DIR, problem)) << problem;
    // The position in this array is the sound's index, so the order has to match EventSoundPath. A
    // new sound needs its name here at the same index.
    const char* const names[kEventSoundCount] = {"startup", "sendmsg", "msgcoming", "folder",
                                                 "somelink", "online", "ring", "call"};
    // Keyed by the raw samples, so two files with the same sound collapse into one entry and the
    // final count falls short.
    std::set<QByteArray> distinct;
    for (int i = 0; i < kEventSoundCount; ++i) {
        const QString path = EventSoundPath(i);
        EXPECT_EQ(path, home.file(QStringLiteral("sound/%1.wav").arg(QLatin1String(names[i]))));
        const WaveFacts wave = ReadWave(ReadFile(path));
        // Stops at the first unreadable file, since the checks below mean nothing without valid
        // facts.
        ASSERT_TRUE(wave.valid) << names[i];
        EXPECT_TRUE(wave.channels == 1 || wave.channels == 2) << names[i];
        EXPECT_TRUE(wave.bits == 8 || wave.bits == 16) << names[i];
        EXPECT_GE(wave.rate, 8000) << names[i];
        EXPECT_GT(wave.seconds, 0.05) << names[i];
        EXPECT_LT(wave.seconds, 2.0) << names[i];
        // Samples made of zero bytes alone give a count equal to the size, so one other byte is
        // enough to pass.
        EXPECT_NE(wave.samples.count('\0'), wave.samples.size()) << names[i] << " is silent";
        distinct.insert(wave.samples);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kEventSoundCount));
}

TEST(EventSoundTest, AMissingOrBrokenSoundPlaysNothingAndIsLoggedOnceByName)
{
    vortest::TempHome home;
    // The two failures differ: ring.wav (index 6) exists but cannot be decoded, while online.wav
    // (index 5) does not exist at all.
    WriteFile(home.file("sound/ring.wav"), "not really a wave file");
    g_Settings = GlobalSettings();
    g_Settings.bSoundOn = 1;
    vortest::LogCapture log;
    PlayEventSound(5);
    PlayEventSound(5);
    PlayEventSound(6);
    QCoreApplication::processEvents();
    const QString line = QStringLiteral("data file missing or unreadable: ");
    // Three calls give two lines, because the second try of index 5 adds none. The ring line also
    // shows that a sound that failed does not count as still playing, which would have kept index
    // 6 from starting.
    EXPECT_EQ(log.lines("data file"),
              (QStringList{line + home.file("sound/online.wav"), line + home.file("sound/ring.wav")}));
    g_Settings = GlobalSettings();
}

// The sounds the build makes play through the program's own player.
TEST(EventSoundTest, TheShippedSoundsDecode)
{
    for (const char* name : {"startup", "sendmsg", "msgcoming", "folder", "somelink", "online", "ring", "call"}) {
        QSoundEffect effect;
        effect.setSource(QUrl::fromLocalFile(QStringLiteral(VOR_BIN_DIR "/sound/%1.wav").arg(QLatin1String(name))));
        // QSoundEffect loads in the background, so the status is read after it has left Loading. A
        // decoding error ends the wait too and is then caught by the comparison with Ready.
        EXPECT_TRUE(vortest::WaitFor([&] { return effect.status() != QSoundEffect::Loading; }, 5000)) << name;
        EXPECT_EQ(effect.status(), QSoundEffect::Ready) << name;
    }
}

TEST(AutoStartTest, EntryStartsTheRunningProgramAndFollowsAMove)
{
    vortest::TempHome home;
    const QString entry = home.file("config/autostart/Vorlan.desktop");
    EXPECT_FALSE(IsAutoStartSet("Vorlan"));

    ASSERT_TRUE(SetAutoStart("Vorlan", 1));
    const QByteArray written = ReadFile(entry);
    // The entry has to name the running executable, which in this case is the test program itself.
    const QByteArray program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toUtf8();
    EXPECT_TRUE(written.contains("[Desktop Entry]"));
    EXPECT_TRUE(written.contains("Type=Application"));
    EXPECT_TRUE(written.contains("Exec=\"" + program + "\"")) << written.constData();

    WriteFile(entry, "[Desktop Entry]\nType=Application\nExec=\"/old/place/Vorlan\"\n");
    // The query has a side effect: it finds an entry with an outdated path, answers true and
    // rewrites the file with the current path.
    EXPECT_TRUE(IsAutoStartSet("Vorlan"));
    EXPECT_TRUE(ReadFile(entry).contains("Exec=\"" + program + "\"")) << "rewritten with the current path";

    WriteFile(entry, "[Desktop Entry]\nExec=abc\n");
    // A file under the right name is not enough. This Exec line is not taken for the program's
    // own, so the answer is false.
    EXPECT_FALSE(IsAutoStartSet("Vorlan"));

    EXPECT_TRUE(SetAutoStart("Vorlan", 0));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(SetAutoStart("Vorlan", 0)) << "removing a missing entry is no failure";
    // The name becomes part of a file name, so one that leads out of the autostart folder is
    // refused, and so is an empty one.
    EXPECT_FALSE(SetAutoStart("../Vorlan", 1));
    EXPECT_FALSE(SetAutoStart("", 1));
}

class AutoStartOptionTest : public SettingsTest {};

TEST_F(AutoStartOptionTest, LoadedOptionsAskTheAutostartEntry)
{
    LoadGlobalConfiguration();
    ASSERT_TRUE(InitUserStore(1001));
    // A stale value that contradicts the missing entry. Loading has to replace it with 0, which
    // shows that the entry decides and not the old setting.
    g_Settings.bAutoStart = 1;
    ASSERT_TRUE(LoadUserOptions(1001));
    EXPECT_EQ(g_Settings.bAutoStart, 0);
    // The entry's name comes from the client settings, so the global configuration has to be
    // loaded before this.
    ASSERT_TRUE(SetAutoStart(g_ClientSettings.szRunValueName, 1));
    ASSERT_TRUE(LoadUserOptions(1001));
    EXPECT_EQ(g_Settings.bAutoStart, 1);
}

// Qt calls a URL handler by the name of its slot, so the class needs Q_OBJECT and a slot called
// "open", and the moc file included at the end of the source.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST(DesktopServicesTest, OnlyWebAddressesThatLookLikeHostsAreOpened)
{
    UrlRecorder recorder;
    // The schemes that should be refused get a handler too, so a wrongly opened address is
    // recorded here and does not start a real program.
    for (const char* scheme : {"http", "https", "ftp", "file", "smb"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    // Of the six addresses two get through. This one has no scheme and is given http, while
    // "localhost" fails because it has no dot inside.
    OpenUrlInBrowser("www.example.com/page?a=1");
    OpenUrlInBrowser("https://example.com/x");
    OpenUrlInBrowser("localhost");
    OpenUrlInBrowser("file:///etc/passwd.txt");
    OpenHostLink("smb://host.example/share");
    OpenUrlWithHttpHandler("ftp://files.example.com/a.zip");
    for (const char* scheme : {"http", "https", "ftp", "file", "smb"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    // Only the browser's own schemes: an ftp address is refused too.
    ASSERT_EQ(recorder.opened.size(), 2);
    EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("http://www.example.com/page?a=1")));
    EXPECT_EQ(recorder.opened[1], QUrl(QStringLiteral("https://example.com/x")));
}

// A desktop without a browser (nothing on the path opens pages) tells the user instead of doing nothing.
TEST(DesktopServicesTest, APageNoBrowserOpensIsTold)
{
    vortest::TempHome home;
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    // The path now names just the empty home, so no program that opens pages can be found. BROWSER
    // is cleared as well because it could name one directly.
    qputenv("PATH", home.path().toLocal8Bit());
    qunsetenv("BROWSER");
    CScriptedPrompter prompter;
    OpenUrlInBrowser("http://127.0.0.1/help/index.htm");
    // The environment is restored before the assertions, since a failed ASSERT leaves the test at
    // once and later cases would inherit the changed path.
    qputenv("PATH", path);
    if (!browser.isEmpty())
        qputenv("BROWSER", browser);

    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].kind, "MessageBox");
    EXPECT_TRUE(prompter.Questions()[0].text.contains(QStringLiteral("http://127.0.0.1/help/index.htm")));
    EXPECT_TRUE(prompter.Questions()[0].text.contains(QStringLiteral("浏览器")));
}

TEST(DesktopServicesTest, HomePageAndIpPhoneProgram)
{
    vortest::TempHome home;
    g_ClientSettings = ClientSettings();
    LoadGlobalConfiguration();
    // The marker shows that a refused call leaves the caller's buffer as it was.
    char text[300] = "keep";
    g_ClientSettings.bWebOption = 0;
    EXPECT_FALSE(GetHomePageUrl(0, 0, text, sizeof text));
    EXPECT_STREQ(text, "keep");
    g_ClientSettings.bWebOption = 1;
    EXPECT_TRUE(GetHomePageUrl(0, 0, text, sizeof text));
    EXPECT_STREQ(text, g_ClientSettings.szHomeUrl);

    EXPECT_FALSE(FindIpPhoneProgram(text, sizeof text));
    // This is the place where a COM server registers its command line. The text comes back whole,
    // arguments included, and splitting it is left to whoever starts the program.
    ASSERT_TRUE(RegSetString(RegHive::LocalMachine,
                             "SOFTWARE\\Classes\\CLSID\\{84FBF766-56D0-11D6-B4B6-00B0D03F4E57}\\LocalServer32", "",
                             "/opt/ipphone/phone --start"));
    ASSERT_TRUE(FindIpPhoneProgram(text, sizeof text));
    EXPECT_STREQ(text, "/opt/ipphone/phone --start");
    g_ClientSettings = ClientSettings();
}

TEST(DesktopServicesTest, LocalAddressTextAndNumberAgree)
{
    std::uint32_t address = 0;
    // Room for the longest dotted address, 15 characters, and the terminator.
    char text[16];
    if (!GetLocalIpAddress(&address, text, sizeof text))
        GTEST_SKIP() << "the host name does not resolve here";
    char expected[16];
    std::snprintf(expected, sizeof expected, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    EXPECT_STREQ(text, expected);
    EXPECT_NE(address, 0u);
}

class SendKeyTest : public SettingsTest {};

TEST_F(SendKeyTest, TheMenuShowsTheChoiceAndTheModeIsStoredForTheSignedInUser)
{
    g_dwLoginUid = 10001;
    InitUserStore(g_dwLoginUid);
    g_Settings.nSendKey = 1;

    // The user opens the menu, sees Ctrl+Enter checked, and picks Enter with the keys.
    QWidget owner;
    int checkedEntries = 0;
    // TrackSendKeyMenu blocks until a choice is made, so the keys have to be scheduled beforehand.
    // The timer fires inside the menu's own event loop.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            checkedEntries += action->isChecked() && action->data().toUInt() == ID_SEND_BY_CTRL_ENTER ? 1 : 0;
        // One step down in the freshly opened menu reaches the Enter entry, and Return picks it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const int chosen = TrackSendKeyMenu(&owner);
    EXPECT_EQ(checkedEntries, 1);
    EXPECT_EQ(chosen, static_cast<int>(ID_SEND_BY_ENTER));

    // Setting the mode changes both the running settings and the user's stored value, which is why
    // the two are read back separately.
    EXPECT_TRUE(SetSendKeyMode(0));
    EXPECT_EQ(g_Settings.nSendKey, 0);
    char stored[8] = {};
    ASSERT_TRUE(GetTextParam(g_dwLoginUid, "enter_or_ctrl_enter", stored, sizeof stored));
    EXPECT_STREQ(stored, "0");
    // The modes are 0 and 1. A value past either end is refused and leaves the current mode in
    // place.
    for (int refused : {2, -1}) {
        EXPECT_FALSE(SetSendKeyMode(refused));
        EXPECT_EQ(g_Settings.nSendKey, 0);
    }
}

TEST(ProxyControlsTest, TheFourProxyFieldsFollowTheSwitch)
{
    QWidget dialog;
    std::vector<QLineEdit*> fields;
    for (int id : {1030, 1202, 1203, 1204}) {
        fields.push_back(new QLineEdit(&dialog));
        // The fields are looked up by an object name made from the control id, so a bare widget
        // with named children can stand in for the dialog.
        fields.back()->setObjectName(ControlObjectName(id));
        fields.back()->setEnabled(false);
    }
    auto* other = new QLineEdit(&dialog);
    // A control outside the four. It starts disabled like the others, so enabling too much would
    // show.
    other->setObjectName(ControlObjectName(1035));
    other->setEnabled(false);
    // Any non-zero kind should switch the fields on, so 2 is used here and not 1.
    EnableProxyControls(&dialog, 2);
    for (QLineEdit* field : fields)
        EXPECT_TRUE(field->isEnabled()) << field->objectName().toStdString();
    EXPECT_FALSE(other->isEnabled());
    EnableProxyControls(&dialog, 0);
    for (QLineEdit* field : fields)
        EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
}

} // namespace

#include "SharedServicesTest.moc"
