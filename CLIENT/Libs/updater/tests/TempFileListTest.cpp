#include "TempFileList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace updater;

TEST(TempFileList, DeletesWhatItCanAndKeepsTheRest)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const std::string list = folder + "TempFile.dat";
    std::ofstream(folder + "a.tmp") << "x";
    std::filesystem::create_directories(folder + "busy.tmp/inside");
    std::ofstream(list, std::ios::binary) << folder << "a.tmp\r\n\r\n" << folder << "gone.tmp\n"
                                          << "bad\x01line\n"
                                          << folder << "busy.tmp\r\n";
    TTempFileList files(list);
    EXPECT_EQ(files.Names().size(), 3u) << "empty and odd lines are dropped";
    EXPECT_EQ(files.Clear(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder + "a.tmp"));
    EXPECT_EQ(TTempFileList(list).Names(), std::vector<std::string>{folder + "busy.tmp"})
        << "what could not be deleted is tried again on the next pass";
    files.Add(folder + "b.tmp");
    EXPECT_EQ(TTempFileList(list).Names().size(), 2u);
}

// The list keeps GBK names: a Chinese one deletes the file of that name; one whose bytes are no GBK text
// deletes nothing, not even the file its bytes would be guessed as, and leaves the list.
TEST(TempFileList, NamesAreGbkAndANameThatIsNoGbkTextDeletesNothing)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const std::string list = folder + "TempFile.dat";
    std::ofstream(folder + "报价单.tmp") << "x";
    std::ofstream(folder + "a?.tmp") << "x";
    std::ofstream(list, std::ios::binary) << folder << "\xB1\xA8\xBC\xDB\xB5\xA5.tmp\r\n" << folder << "a\xFF.tmp\r\n";
    TTempFileList files(list);
    EXPECT_EQ(files.Clear(), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder + "报价单.tmp"));
    EXPECT_TRUE(std::filesystem::exists(folder + "a?.tmp"));
}
