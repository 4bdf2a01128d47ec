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
