#include <gtest/gtest.h>

#include <QProcess>

namespace {

// The sanitized program unloads the display's GL driver when the display closes, before LeakSanitizer looks:
// the blocks the driver's globals held then counted as leaks of an unknown module, which no suppression by
// library can name. Linked as the program is, a library's blocks stay held until the end.
TEST(UnloadedLibraryLeakTest, BlocksALibraryHeldAreNoLeakOnceItIsUnloaded)
{
#ifndef UNLOADING_PROGRAM
    GTEST_SKIP() << "only the sanitized build checks for leaks";
#else
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    // No suppression at all: the library's block must not be found in the first place.
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("print_suppressions=0"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(UNLOADING_PROGRAM), {QStringLiteral(HOLDING_LIBRARY)});
    ASSERT_TRUE(program.waitForFinished(60000));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors;
    EXPECT_EQ(errors.find("LeakSanitizer"), std::string::npos) << errors;
#endif
}

} // namespace
