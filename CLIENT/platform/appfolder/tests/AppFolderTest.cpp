#include "AppFolder.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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

    const QString missing = home.file("not/yet");
    qputenv("VORLAN_HOME", missing.toUtf8());
    EXPECT_EQ(GetAppFolder(), Std(missing) + "/");
    EXPECT_TRUE(QFileInfo(missing).isDir()) << "a missing home is created";
}

TEST(AppFolder, WithoutAHomeTheProgramFolderOrTheSeededUserFolder)
{
    QTemporaryDir root;
    const QString program = root.filePath("opt/vorlan");
    MakeFile(program + "/VorlanConfig.ini", "[interface]\r\n");
    MakeFile(program + "/skins/main/maintab_down.bmp");
    MakeFile(program + "/Vorlan", "ELF", QFile::ExeOwner);
    MakeFile(program + "/libVorgrp.so");
    MakeFile(program + "/libVorlanExtra.so.1");
    const std::string dataHome = Std(root.filePath("share"));

    AppFolderPlaces places{ {}, Std(program), true, dataHome };
    EXPECT_EQ(ChooseAppFolder(places), Std(program) + "/");

    places.programFolderWritable = false;
    const std::string user = dataHome + "/vorlan/";
    EXPECT_EQ(ChooseAppFolder(places), user);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(user + "VorlanConfig.ini")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(user + "skins/main/maintab_down.bmp")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(user + "Vorlan")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(user + "libVorgrp.so")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(user + "libVorlanExtra.so.1")));
    EXPECT_EQ(QDir(root.filePath("share")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{ "vorlan" })
        << "no seeding folder is left behind";

    // Seeded once: later starts keep the user's folder as it is.
    MakeFile(user.c_str() + QStringLiteral("mine.txt"));
    MakeFile(program + "/sound/new.wav");
    EXPECT_EQ(ChooseAppFolder(places), user);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(user + "mine.txt")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(user + "sound/new.wav")));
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
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    {
        vortest::TempHome home;
        EXPECT_EQ(GetUserConfigFolder(), Std(home.path()) + "/config/");
    }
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
