/*
 * Checks that a data folder has one lock holder at a time, even among lock objects of one process,
 * that Unlock frees it for the next, and that a missing folder answers Unavailable, not
 * HeldElsewhere.
 */
#include "DataFolderLock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(DataFolderLockTest, OneHolderAtATime)
{
    QTemporaryDir folder;
    const std::string path = QFile::encodeName(folder.path()).toStdString() + "/";
    CDataFolderLock first;
    EXPECT_EQ(first.TryLock(path), CDataFolderLock::Result::Taken);
    {
        CDataFolderLock second;
        EXPECT_EQ(second.TryLock(path), CDataFolderLock::Result::HeldElsewhere);
        EXPECT_FALSE(second.Held());
    }
    first.Unlock();
    CDataFolderLock third;
    EXPECT_EQ(third.TryLock(path), CDataFolderLock::Result::Taken);
    EXPECT_EQ(CDataFolderLock().TryLock(path + "missing/"), CDataFolderLock::Result::Unavailable);
}

} // namespace
