/*
 * Exercises the ini-backed registry through its public calls, checking both the bytes on disk and
 * what reads give back. Each test first makes its own TempHome, so the hive files it writes start
 * out absent and don't carry over from another test. Writes are wrapped in ASSERT_TRUE because the
 * reads after them mean nothing if the setup failed. The cases run from file layout and name
 * matching through odd texts and types to deletion and refused input.
 */
#include "Registry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

TEST(RegistryTest, ValuesLiveInOneIniFilePerHiveUnderTheHome)
{
    vortest::TempHome home;
    EXPECT_EQ(RegistryFolder(), home.path().toStdString() + "/config/vorlan/");
    ASSERT_TRUE(RegSetString(RegHive::LocalMachine, "SOFTWARE\\vorlan\\im_call", "VideoDevice", "cam 1"));
    ASSERT_TRUE(RegSetDword(RegHive::CurrentUser, "Software\\Vorlan\\Vorlan", "Width", 42));

    QFile machine(home.file("config/vorlan/HKEY_LOCAL_MACHINE.ini"));
    ASSERT_TRUE(machine.open(QIODevice::ReadOnly));
    EXPECT_EQ(machine.readAll().toStdString(), "[SOFTWARE\\vorlan\\im_call]\r\nVideoDevice=\"cam 1\"\r\n");
    QFile user(home.file("config/vorlan/HKEY_CURRENT_USER.ini"));
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    // 42 is 2a in hexadecimal, padded to eight digits. Numbers stand unquoted behind "dword:",
    // strings in quotes, which is how a reader tells the types apart.
    EXPECT_EQ(user.readAll().toStdString(), "[Software\\Vorlan\\Vorlan]\r\nWidth=dword:0000002a\r\n");

    // Hives are apart.
    EXPECT_FALSE(RegGetString(RegHive::CurrentUser, "SOFTWARE\\vorlan\\im_call", "VideoDevice"));
    // The same path and name as the write above, so only the hive can make this lookup fail.
    EXPECT_FALSE(RegGetDword(RegHive::ClassesRoot, "Software\\Vorlan\\Vorlan", "Width"));
}

TEST(RegistryTest, KeyPathsAndNamesCompareWithoutCaseAndSlashesAreBackslashes)
{
    vortest::TempHome home;
    ASSERT_TRUE(RegSetString(RegHive::LocalMachine, "Software\\Vorlan\\Vorlan", "MeetRecordPath", "/tmp/rec"));
    // Case, forward slashes and a trailing slash all differ from the write, yet the path must come
    // down to the same key.
    EXPECT_EQ(RegGetString(RegHive::LocalMachine, "SOFTWARE/VORLAN/vorlan/", "meetrecordpath"), "/tmp/rec");
    // Overwriting through another spelling keeps one value.
    ASSERT_TRUE(RegSetString(RegHive::LocalMachine, "software\\\\vorlan\\vorlan", "MEETRECORDPATH", "/x"));
    // The doubled backslash counts as one separator, and the value keeps the spelling it was first
    // written with.
    EXPECT_EQ(RegValueNames(RegHive::LocalMachine, "Software\\Vorlan\\Vorlan"),
              std::vector<std::string>{"MeetRecordPath"});
    EXPECT_EQ(RegGetString(RegHive::LocalMachine, "Software\\Vorlan\\Vorlan", "MeetRecordPath"), "/x");
}

TEST(RegistryTest, TextsComeBackByteForByte)
{
    vortest::TempHome home;
    // Each text would upset a naive ini reader: empty, outer blanks, inner quotes, bytes above
    // 0x7f, separators, or a line shaped like a section header.
    const std::string texts[] = {"", "  blanks at both ends  ", "\"quoted\"", "a \"b\" c", "\xce\xd6\xc0\xbd GBK",
                                 "x=y;z", "[not a section]"};
    for (const std::string& text : texts) {
        ASSERT_TRUE(RegSetString(RegHive::CurrentUser, "K", "v", text)) << text;
        EXPECT_EQ(RegGetString(RegHive::CurrentUser, "K", "v"), text);
    }
}

TEST(RegistryTest, DefaultValueAndNamesBeginningWithAtAreKeptApart)
{
    vortest::TempHome home;
    const std::string key = "CLSID\\{52ACE402-3B66-424D-9745-F7F2EB82C8BC}\\InprocServer32";
    ASSERT_TRUE(RegSetString(RegHive::ClassesRoot, key, "", "/opt/vorlan/Vorimg.so"));
    ASSERT_TRUE(RegSetString(RegHive::ClassesRoot, key, "@", "at"));
    ASSERT_TRUE(RegSetString(RegHive::ClassesRoot, key, "ThreadingModel", "Apartment"));
    EXPECT_EQ(RegGetString(RegHive::ClassesRoot, key, ""), "/opt/vorlan/Vorimg.so");
    EXPECT_EQ(RegGetString(RegHive::ClassesRoot, key, "@"), "at");
    // The order is that of the writes above; the default value appears under its empty name.
    EXPECT_EQ(RegValueNames(RegHive::ClassesRoot, key), (std::vector<std::string>{"", "@", "ThreadingModel"}));
    EXPECT_TRUE(RegDeleteValue(RegHive::ClassesRoot, key, ""));
    EXPECT_FALSE(RegGetString(RegHive::ClassesRoot, key, ""));
    EXPECT_EQ(RegGetString(RegHive::ClassesRoot, key, "@"), "at");
    EXPECT_FALSE(RegDeleteValue(RegHive::ClassesRoot, key, ""));
}

TEST(RegistryTest, TypesDoNotMix)
{
    vortest::TempHome home;
    // The largest 32-bit value, which would be lost if the text were parsed as a signed int.
    ASSERT_TRUE(RegSetDword(RegHive::LocalMachine, "K", "n", 0xFFFFFFFFu));
    // A string made of digits must still count as a string.
    ASSERT_TRUE(RegSetString(RegHive::LocalMachine, "K", "s", "12"));
    EXPECT_EQ(RegGetDword(RegHive::LocalMachine, "K", "n"), 0xFFFFFFFFu);
    EXPECT_FALSE(RegGetString(RegHive::LocalMachine, "K", "n"));
    EXPECT_FALSE(RegGetDword(RegHive::LocalMachine, "K", "s"));
}

TEST(RegistryTest, DeleteTreeTakesSubkeysButNotNeighboursWithTheSamePrefix)
{
    vortest::TempHome home;
    ASSERT_TRUE(RegSetString(RegHive::ClassesRoot, "CLSID\\{A}", "", "a"));
    ASSERT_TRUE(RegSetString(RegHive::ClassesRoot, "CLSID\\{A}\\InprocServer32", "", "/a.so"));
    // Shares the leading text "CLSID\{A}" but is a sibling, since no separator follows that text.
    ASSERT_TRUE(RegSetString(RegHive::ClassesRoot, "CLSID\\{A}B", "", "neighbour"));
    // Nothing was written to this key itself; it exists through its subkeys.
    EXPECT_TRUE(RegKeyExists(RegHive::ClassesRoot, "clsid"));
    EXPECT_TRUE(RegKeyExists(RegHive::ClassesRoot, "CLSID\\{a}"));

    EXPECT_TRUE(RegDeleteTree(RegHive::ClassesRoot, "clsid\\{a}"));
    EXPECT_FALSE(RegKeyExists(RegHive::ClassesRoot, "CLSID\\{A}"));
    EXPECT_FALSE(RegGetString(RegHive::ClassesRoot, "CLSID\\{A}\\InprocServer32", ""));
    EXPECT_EQ(RegGetString(RegHive::ClassesRoot, "CLSID\\{A}B", ""), "neighbour");
    // The first call left nothing under this key, so the second has nothing to remove.
    EXPECT_FALSE(RegDeleteTree(RegHive::ClassesRoot, "CLSID\\{A}"));
}

TEST(RegistryTest, LineBreaksAndUnstorablePathsAreRefusedAndWriteNothing)
{
    vortest::TempHome home;
    EXPECT_FALSE(RegSetString(RegHive::LocalMachine, "K", "v", "one\r\n[Injected]\r\nx=1"));
    EXPECT_FALSE(RegSetString(RegHive::LocalMachine, "K\nL", "v", "1"));
    EXPECT_FALSE(RegSetString(RegHive::LocalMachine, "K", "v\n", "1"));
    // A "]" would close the section header early, and the "=" in the last case would split the
    // name from its value.
    EXPECT_FALSE(RegSetString(RegHive::LocalMachine, "K]x", "v", "1"));
    EXPECT_FALSE(RegSetString(RegHive::LocalMachine, "\\", "v", "1"));
    EXPECT_FALSE(RegSetString(RegHive::LocalMachine, "K", "a=b", "1"));
    // The refusals come before any write, so not even an empty hive file appears.
    EXPECT_FALSE(QFile::exists(home.file("config/vorlan/HKEY_LOCAL_MACHINE.ini")));
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "Injected"));
}

} // namespace
