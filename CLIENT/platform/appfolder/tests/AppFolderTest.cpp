/*
 * Checks how the program finds, fills and names its data folder, using throw-away folder trees.
 * The plain tests steer GetAppFolder, GetAppPath and GetUserConfigFolder through environment
 * variables, or pass the places to ChooseAppFolder directly. The InstalledProgram fixture lays out
 * a program folder and runs PrepareAppFolder from it into a user folder, then compares what
 * arrived. Environment variables belong to the whole process, so a value left behind would reach
 * later tests.
 */
#include "AppFolder.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Makes the parent folders too and empties a file that already exists, since WriteOnly truncates.
// A failed ASSERT_TRUE returns from this helper alone: the calling test runs on with the failure
// recorded.
void MakeFile(const QString& path, const QByteArray& content = "x", QFile::Permissions extra = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    if (extra)
        f.setPermissions(f.permissions() | extra);
}

std::string Std(const QString& s) { return s.toStdString(); }

TEST(AppFolder, VorlanHomeWinsAndEndsInASlash)
{
    vortest::TempHome home;
    EXPECT_EQ(GetAppFolder(), Std(home.path()) + "/");
    MakeFile(home.file("skins/main/x.bmp"));
    EXPECT_EQ(GetAppPath("SKins/Main/X.bmp"), Std(home.path()) + "/skins/main/x.bmp");

    // Neither "not" nor "not/yet" exists, so the whole chain has to be made. GetAppFolder must be
    // called before the isDir check, as that call creates the folder; it also has to see the
    // changed variable rather than an earlier answer.
    const QString missing = home.file("not/yet");
    qputenv("VORLAN_HOME", missing.toUtf8());
    EXPECT_EQ(GetAppFolder(), Std(missing) + "/");
    EXPECT_TRUE(QFileInfo(missing).isDir()) << "a missing home is created";
}

TEST(AppFolder, WithoutAHomeTheProgramFolderOrTheUserFolder)
{
    QTemporaryDir root;
    const std::string program = Std(root.filePath("opt/vorlan"));
    const std::string dataHome = Std(root.filePath("share"));
    // None of these folders exists on disk, so the choice can rest only on the fields: the program
    // folder while it counts as writable, then dataHome with "vorlan/" added.
    AppFolderPlaces places{ {}, program, true, dataHome };
    EXPECT_EQ(ChooseAppFolder(places), program + "/");
    places.programFolderWritable = false;
    EXPECT_EQ(ChooseAppFolder(places), dataHome + "/vorlan/");
    EXPECT_FALSE(QFileInfo::exists(root.filePath("share"))) << "choosing writes nothing";
}

// An installed program folder: programs, libraries and the data it ships.
class InstalledProgram : public ::testing::Test {
protected:
    // Lays out nine top-level entries. Five belong in a user's folder (VorlanConfig.ini, skins,
    // sound, face, ChatBackBmp); the program, the library, Users and LoginIpRecord.txt must stay
    // behind. A new top-level entry here also changes the count the portable test expects.
    void SetUp() override
    {
        MakeFile(program + "/VorlanConfig.ini", "[interface]\r\n");
        MakeFile(program + "/skins/main/maintab_down.bmp", "tab");
        MakeFile(program + "/skins/caption/close_normal.bmp", "close");
        MakeFile(program + "/sound/online.wav", "online");
        MakeFile(program + "/face/0.gif", "smile");
        MakeFile(program + "/ChatBackBmp/4.bmp", "background");
        MakeFile(program + "/Vorlan", "ELF", QFile::ExeOwner);
        MakeFile(program + "/libVorgrp.so");
        MakeFile(program + "/Users/10001/umsg.dat", "someone's records");
        MakeFile(program + "/LoginIpRecord.txt");
    }

    bool Prepare(std::string& problem) { return PrepareAppFolder(Std(user), Std(program), problem); }
    // Lists one level, hidden entries included, so that a leftover dot file shows up too. The sort
    // is case-sensitive, which puts "VorlanConfig.ini" before "face" in the expected lists.
    QStringList Entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    // The marker text keeps a file that is not there apart from one that is empty.
    QByteArray Read(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Must stay the first member: program and user are initialised from it, in order of
    // declaration.
    QTemporaryDir root;
    const QString program = root.filePath("opt/vorlan");
    const QString user = root.filePath("share/vorlan");
};

TEST_F(InstalledProgram, ANewFolderGetsTheShippedDataOnly)
{
    std::string problem;
    ASSERT_TRUE(Prepare(problem)) << problem;
    EXPECT_EQ(Entries(user), (QStringList{ "ChatBackBmp", "VorlanConfig.ini", "face", "skins", "sound" }));
    EXPECT_EQ(Read(user + "/VorlanConfig.ini"), "[interface]\r\n");
    EXPECT_EQ(Read(user + "/ChatBackBmp/4.bmp"), "background");
    EXPECT_EQ(Read(user + "/skins/main/maintab_down.bmp"), "tab");
    EXPECT_EQ(Read(user + "/skins/caption/close_normal.bmp"), "close");
    EXPECT_EQ(Read(user + "/sound/online.wav"), "online");
    EXPECT_EQ(Read(user + "/face/0.gif"), "smile");
    EXPECT_TRUE(QFileInfo(user + "/sound/online.wav").isReadable());
}

TEST_F(InstalledProgram, LaterStartsAddWhatIsMissingAndKeepTheUsersFiles)
{
    std::string problem;
    ASSERT_TRUE(Prepare(problem));
    // Four changes between two starts: a shipped file edited, a file of the user's own added, a
    // shipped file deleted, and a new file shipped. The second Prepare may touch only the last
    // two.
    MakeFile(user + "/VorlanConfig.ini", "[netconfig]\r\ndefault_port=7000\r\n");
    MakeFile(user + "/mine.txt");
    QFile::remove(user + "/skins/caption/close_normal.bmp");
    MakeFile(program + "/sound/call.wav", "call");

    ASSERT_TRUE(Prepare(problem));
    EXPECT_EQ(Read(user + "/VorlanConfig.ini"), "[netconfig]\r\ndefault_port=7000\r\n");
    EXPECT_TRUE(QFile::exists(user + "/mine.txt"));
    EXPECT_EQ(Read(user + "/skins/caption/close_normal.bmp"), "close");
    EXPECT_EQ(Read(user + "/sound/call.wav"), "call");
    EXPECT_EQ(Entries(user + "/sound"), (QStringList{ "call.wav", "online.wav" })) << "no temporary file is left";
}

TEST_F(InstalledProgram, APortableProgramFolderIsItsOwnDataFolder)
{
    // Source and target are the same folder, spelled once with and once without the final slash.
    // The nine entries of SetUp must remain as they are, with none added.
    std::string problem;
    ASSERT_TRUE(PrepareAppFolder(Std(program) + "/", Std(program), problem));
    EXPECT_EQ(Entries(program).size(), 9);
}

TEST_F(InstalledProgram, AFolderThatCannotBeMadeIsRefusedAndNothingIsWritten)
{
    // A file named "share" stands where the parent of "share/vorlan" is needed, so the folder
    // cannot be made.
    MakeFile(root.filePath("share"), "a file where the folder belongs");
    std::string problem;
    EXPECT_FALSE(Prepare(problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(Entries(root.path()), (QStringList{ "opt", "share" }));
    EXPECT_EQ(Read(root.filePath("share")), "a file where the folder belongs");
}

// A Chinese desktop's folders have Chinese names; a name GBK cannot carry is refused before anything is made.
TEST_F(InstalledProgram, AChineseFolderIsUsedAndOneGbkCannotNameIsRefused)
{
    const QString chinese = root.filePath(QStringLiteral("沃澜/数据"));
    std::string problem;
    ASSERT_TRUE(PrepareAppFolder(Std(chinese), Std(program), problem)) << problem;
    EXPECT_EQ(Read(chinese + "/sound/online.wav"), "online");

    // U+1F600 has no GBK code, unlike the characters of the folder above. The reason has to
    // mention the emoji, so that the user learns what to rename.
    const QString emoji = root.filePath(QStringLiteral("沃澜\U0001F600"));
    EXPECT_FALSE(PrepareAppFolder(Std(emoji), Std(program), problem));
    EXPECT_NE(problem.find("表情符号"), std::string::npos) << problem;
    EXPECT_FALSE(QFileInfo::exists(emoji));
}

TEST(AppFolder, AnUnreadableDataFileIsLoggedOnceByName)
{
    // Three reports give two lines: the repeated ring.wav is dropped, while call.wav is a
    // different path and gets its own.
    vortest::LogCapture log;
    ReportUnreadableDataFile("/nowhere/sound/ring.wav");
    ReportUnreadableDataFile("/nowhere/sound/ring.wav");
    ReportUnreadableDataFile("/nowhere/sound/call.wav");
    EXPECT_EQ(log.lines(), (QStringList{ "data file missing or unreadable: /nowhere/sound/ring.wav",
                                         "data file missing or unreadable: /nowhere/sound/call.wav" }));
}

TEST(AppFolder, TheProgramFolderIsWhereTheTestProgramRuns)
{
    const std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "plat_appfolder_tests")));
}

} // namespace

TEST(AppFolder, ConfigurationFolderFollowsTheHomeThenXdg)
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The isNull checks at the end therefore restore only what was set; otherwise the
    // variable simply stays unset.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    {
        vortest::TempHome home;
        EXPECT_EQ(GetUserConfigFolder(), Std(home.path()) + "/config/");
    }
    // Read after TempHome has gone out of scope, so that its temporary path is not what gets saved
    // and restored.
    const QByteArray savedHome = qgetenv("VORLAN_HOME");
    qunsetenv("VORLAN_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-config");
    EXPECT_EQ(GetUserConfigFolder(), "/tmp/xdg-config/");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetUserConfigFolder(), Std(QDir::homePath()) + "/.config/");
    if (!savedConfig.isNull())
        qputenv("XDG_CONFIG_HOME", savedConfig);
    if (!savedHome.isNull())
        qputenv("VORLAN_HOME", savedHome);
}
