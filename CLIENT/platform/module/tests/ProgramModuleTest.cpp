/*
 * Looks up exports in a library that is present and in one that is absent, with the log captured
 * to count the warnings.
 */
#include "ProgramModule.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The C library's maths part stands in for a companion library: every machine has it on the library path.
constexpr char kPresent[] = "libm.so.6";

TEST(ProgramModule, AnExportOfALibraryOnTheLibraryPathIsFoundAndTheSameEachTime)
{
    vortest::LogCapture log;
    void* first = ProgramModuleExport(kPresent, "cos");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ProgramModuleExport(kPresent, "cos"), first);
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(first)(0.0), 1.0);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(ProgramModule, WhatIsMissingGivesNullAndIsLoggedOnce)
{
    struct Case {
        const char* file;
        const char* name;
        const char* logged;
    };
    // The first case fails at loading, the second at the symbol lookup. Failures are remembered
    // for the whole process, so these names must not have been asked for earlier, or nothing would
    // be logged here.
    const Case cases[] = {
        {"libVorabsent-for-tests.so", "anything", "cannot load the library"},
        {kPresent, "VorNoSuchExport", "lacks"},
    };
    for (const Case& c : cases) {
        // One capture spans both calls, so a repeated warning would make the count 2.
        vortest::LogCapture log;
        EXPECT_EQ(ProgramModuleExport(c.file, c.name), nullptr) << c.file;
        EXPECT_EQ(ProgramModuleExport(c.file, c.name), nullptr) << c.file;
        const QStringList lines = log.lines(QString::fromLatin1(c.logged));
        ASSERT_EQ(lines.size(), 1) << c.file;
        EXPECT_TRUE(lines.front().contains(QString::fromLatin1(c.file))) << lines.front().toStdString();
    }
}

} // namespace
