#include "AutoStart.h"
#include "ClientSettings.h"
#include "CopyData.h"
#include "DebugTrace.h"
#include "DesktopServices.h"
#include "EventSound.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "ProgramFiles.h"
#include "Registry.h"
#include "ScriptedPrompter.h"
#include "SettingsTestSupport.h"
#include "SoundTestSupport.h"
#include "UserSettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QWidget>

#include <vector>

namespace {

// Creates the parent folders first, so a test can name a nested path in an empty home. The file is
// closed on return, so the bytes are there for the code under test. A failed ASSERT leaves only
// this helper; the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as empty, so a contains() check on it fails as an ordinary
// expectation.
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
    // Only one answer is queued: the first box gets IDYES, and the second, an OK/Cancel box with
    // nothing left in the queue, comes back as IDCANCEL.
    prompter.AnswerMessageBox(IDYES);
    QWidget main;
    SetAppMainWindow(&main);

    EXPECT_EQ(MainMessageBox(QStringLiteral("确定退出吗？"), MB_YESNO), IDYES);
    EXPECT_EQ(ResMessageBox(32870, 32829, nullptr, MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    MainMessageBoxText(QStringLiteral("done"));
    // Cleared before the first ASSERT, which could return early and leave the global pointing at a
    // destroyed local widget.
    SetAppMainWindow(nullptr);

    const auto& asked = prompter.Questions();
    ASSERT_EQ(asked.size(), 3u);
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
    EXPECT_TRUE(FileExists((folder + "/sound/*.wav").c_str()));
    EXPECT_TRUE(FileExists((folder + "/sound").c_str()));
    EXPECT_FALSE(FileExists((folder + "/sound/*.mp3").c_str()));

    // Starts at -1 so that a written result shows; the failing call further down must in turn
    // replace 1234 with 0.
    std::int64_t size = -1;
    EXPECT_TRUE(GetFileSize((folder + "/sound/ring.wav").c_str(), &size));
    EXPECT_EQ(size, 1234);
    EXPECT_FALSE(GetFileSize((folder + "/gone").c_str(), &size));
    EXPECT_EQ(size, 0);

    // A relative name would now land in the temporary home, exactly where the next check looks.
    // The call reports success and yet leaves no file.
    QDir::setCurrent(home.path());
    EXPECT_TRUE(AppendProgramFile("LoginIpRecord.txt", "line", 0));
    EXPECT_FALSE(QFile::exists(home.file("LoginIpRecord.txt")));

    CScriptedPrompter prompter;
    // One folder is queued for two calls. The first returns it with a slash added; the second
    // finds no answer and counts as cancelled, though it is still recorded as a question.
    prompter.AnswerFile(home.path());
    char chosen[512];
    ASSERT_TRUE(BrowseForFolder(nullptr, chosen, sizeof chosen));
    EXPECT_EQ(std::string(chosen), folder + "/");
    EXPECT_FALSE(BrowseForFolder(nullptr, chosen, sizeof chosen)) << "cancelled";
    ASSERT_EQ(prompter.Questions().size(), 2u);
    EXPECT_EQ(prompter.Questions()[0].kind, "Folder");
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("请选择目录名 :"));
}

// The debug viewer, on this thread; traces come from another one.
class DebugTraceTest : public ::testing::Test {
protected:
    struct Line {
        DWORD code;
        QByteArray text;
    };

    // Declared before the receiver, whose callback fills it: members are destroyed in reverse
    // order, so the list outlives the callback.
    std::vector<Line> m_lines;
    CCopyDataReceiver m_viewer{[this](DWORD code, const QByteArray& text) {
        m_lines.push_back({code, text});
        return LRESULT{1};
    }};
};

TEST_F(DebugTraceTest, LinesReachAListeningViewerCutAt2047Bytes)
{
    ASSERT_TRUE(m_viewer.Listen(QString::fromUtf8(kDebugWindowTitle)));
    g_dwLoginUid = 12345;
    const std::string longText(3000, 'y');
    vortest::RunBesideEventLoop([&] {
        // The argument itself holds "%s": it must arrive literally, which shows that the finished
        // text isn't used as a format again.
        DebugWindowTrace(7, "uid %d: %s", 42, "%s literally");
        DebugWindowTrace(8, "%s", longText.c_str());
        DebugWindowTraceLogin(9, "online");
    });
    // Reset ahead of the ASSERT, so an early return can't carry the uid into other tests.
    g_dwLoginUid = 0;
    ASSERT_EQ(m_lines.size(), 3u);
    EXPECT_EQ(m_lines[0].code, 7u);
    EXPECT_EQ(m_lines[0].text, QByteArray("uid 42: %s literally"));
    EXPECT_EQ(m_lines[1].text.size(), kMaxTraceBytes);
    EXPECT_EQ(m_lines[2].code, 9u);
    EXPECT_EQ(m_lines[2].text, QByteArray("login_uid=[12345],online"));
}

TEST_F(DebugTraceTest, WithoutAViewerLinesAreDropped)
{
    // The fixture is new for each test, so this viewer never listened.
    m_viewer.Close();
    DebugWindowTrace(1, "nobody listens");
    DebugWindowTraceLogin(1, "nobody");
    EXPECT_TRUE(m_lines.empty());
}

TEST(EventSoundTest, OptionIndexAndLoopRules)
{
    vortest::TempHome home;
    WriteFile(home.file("sound/msgcoming.wav"), "RIFF");
    g_Settings = GlobalSettings();
    RecordingSoundOutput output;

    g_Settings.bSoundOn = 0;
    PlayEventSound(7);
    EXPECT_TRUE(output.played.empty());

    g_Settings.bSoundOn = 1;
    // 8 and -1 lie just outside the accepted indexes; 0 and 7 are both used as sounds in these
    // tests.
    PlayEventSound(8);
    PlayEventSound(-1);
    EXPECT_TRUE(output.played.empty());

    PlayEventSound(2);
    ASSERT_EQ(output.played.size(), 1u);
    EXPECT_EQ(output.played[0].path, home.file("sound/msgcoming.wav"));
    EXPECT_FALSE(output.played[0].loop);

    // The recorder counts as playing from Play until Stop, so sound 2 is still on here and sound 6
    // is dropped.
    PlayEventSound(6); // another sound still plays
    EXPECT_EQ(output.played.size(), 1u);
    PlayEventSound(1); // a single sound replaces it
    EXPECT_EQ(output.played.size(), 2u);

    StopEventSound();
    PlayEventSound(7);
    // The three entries are sounds 2, 1 and 7, so index 2 is the looping one. Its file was never
    // created here; only the path handed to the output counts.
    ASSERT_EQ(output.played.size(), 3u);
    EXPECT_TRUE(output.played[2].loop);
    EXPECT_EQ(output.played[2].path, home.file("sound/call.wav"));
    g_Settings = GlobalSettings();
}

// No recorder is installed, so the default output gets a file that is no wave. There is nothing to
// compare: the test passes when the calls and one turn of the event loop return.
TEST(EventSoundTest, TheRealOutputNeedsNoAudioDevice)
{
    vortest::TempHome home;
    WriteFile(home.file("sound/startup.wav"), "not really a wave file");
    g_Settings = GlobalSettings();
    g_Settings.bSoundOn = 1;
    PlayEventSound(0);
    PlayEventSound(6);
    StopEventSound();
    QCoreApplication::processEvents();
    g_Settings = GlobalSettings();
}

TEST(AutoStartTest, EntryStartsTheRunningProgramAndFollowsAMove)
{
    vortest::TempHome home;
    const QString entry = home.file("config/autostart/Vorlan.desktop");
    EXPECT_FALSE(IsAutoStartSet("Vorlan"));

    ASSERT_TRUE(SetAutoStart("Vorlan", 1));
    const QByteArray written = ReadFile(entry);
    const QByteArray program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toUtf8();
    EXPECT_TRUE(written.contains("[Desktop Entry]"));
    EXPECT_TRUE(written.contains("Type=Application"));
    EXPECT_TRUE(written.contains("Exec=\"" + program + "\"")) << written.constData();

    WriteFile(entry, "[Desktop Entry]\nType=Application\nExec=\"/old/place/Vorlan\"\n");
    // This query also writes: it finds the old path and repairs the entry, so it has to come
    // before the file is read again.
    EXPECT_TRUE(IsAutoStartSet("Vorlan"));
    EXPECT_TRUE(ReadFile(entry).contains("Exec=\"" + program + "\"")) << "rewritten with the current path";

    WriteFile(entry, "[Desktop Entry]\nExec=abc\n");
    EXPECT_FALSE(IsAutoStartSet("Vorlan"));

    EXPECT_TRUE(SetAutoStart("Vorlan", 0));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(SetAutoStart("Vorlan", 0)) << "removing a missing entry is no failure";
    EXPECT_FALSE(SetAutoStart("../Vorlan", 1));
    EXPECT_FALSE(SetAutoStart("", 1));
}

class AutoStartOptionTest : public SettingsTest {};

TEST_F(AutoStartOptionTest, LoadedOptionsAskTheAutostartEntry)
{
    LoadGlobalConfiguration();
    ASSERT_TRUE(InitUserStore(1001));
    // A deliberately wrong value: the 0 after loading can then only come from the load, as no
    // entry exists yet.
    g_Settings.bAutoStart = 1;
    ASSERT_TRUE(LoadUserOptions(1001));
    EXPECT_EQ(g_Settings.bAutoStart, 0);
    ASSERT_TRUE(SetAutoStart(g_ClientSettings.szRunValueName, 1));
    ASSERT_TRUE(LoadUserOptions(1001));
    EXPECT_EQ(g_Settings.bAutoStart, 1);
}

// Qt calls the handler by its slot name, "open", which is why this needs Q_OBJECT and the moc
// include at the end.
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
    // The file and smb schemes are caught too, so an address that should be refused would be
    // recorded instead of reaching the desktop.
    for (const char* scheme : {"http", "https", "ftp", "file", "smb"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    OpenUrlInBrowser("www.example.com/page?a=1");
    OpenUrlInBrowser("https://example.com/x");
    OpenUrlInBrowser("localhost");
    OpenUrlInBrowser("file:///etc/passwd.txt");
    OpenHostLink("smb://host.example/share");
    OpenUrlWithHttpHandler("ftp://files.example.com/a.zip");
    for (const char* scheme : {"http", "https", "ftp", "file", "smb"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    ASSERT_EQ(recorder.opened.size(), 3);
    EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("http://www.example.com/page?a=1")));
    EXPECT_EQ(recorder.opened[1], QUrl(QStringLiteral("https://example.com/x")));
    EXPECT_EQ(recorder.opened[2], QUrl(QStringLiteral("ftp://files.example.com/a.zip")));
}

TEST(DesktopServicesTest, HomePageAndIpPhoneProgram)
{
    vortest::TempHome home;
    g_ClientSettings = ClientSettings();
    LoadGlobalConfiguration();
    // The marker text shows that a refused call leaves the caller's buffer alone.
    char text[300] = "keep";
    g_ClientSettings.bWebOption = 0;
    EXPECT_FALSE(GetHomePageUrl(0, 0, text, sizeof text));
    EXPECT_STREQ(text, "keep");
    g_ClientSettings.bWebOption = 1;
    EXPECT_TRUE(GetHomePageUrl(0, 0, text, sizeof text));
    EXPECT_STREQ(text, g_ClientSettings.szHomeUrl);

    EXPECT_FALSE(FindIpPhoneProgram(text, sizeof text));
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
    // The first octet sits in the highest byte: 0xC0A80105 prints as 192.168.1.5.
    std::snprintf(expected, sizeof expected, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    EXPECT_STREQ(text, expected);
    EXPECT_NE(address, 0u);
}

} // namespace

#include "SharedServicesTest.moc"
