/*
 * Checks the file log and the process-wide console log by writing through the C calls and reading
 * the files back. Time stamps differ per run, so they are masked before comparing. The console
 * tests run inside a temporary directory because the console opens its files by relative name.
 */
#include "m2_log.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces every "YYYY-MM-DD hh:mm:ss " stamp with "<T>".
std::string maskStamps(const std::string& text)
{
    // A 9 stands for any digit, and every other character must match itself. The shape is 20
    // characters long, a number the cut length below relies on.
    const std::string shape = "9999-99-99 99:99:99 ";
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool match = i + shape.size() <= text.size();
        for (size_t k = 0; match && k < shape.size(); ++k)
            match = shape[k] == '9' ? std::isdigit(static_cast<unsigned char>(text[i + k])) != 0 : text[i + k] == shape[k];
        if (match) {
            out += "<T>";
            i += shape.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

TEST(Log, LevelsStampAndCut)
{
    vortest::TempHome home;
    std::string path = home.path().toStdString() + "/app.log";
    m2_log* log = m2_log_malloc(path.c_str());
    ASSERT_NE(log, nullptr);
    m2_log_warn(log, "disk %d%%\n", 93);
    // No line end is added, so the next stamped line follows directly on this one in the file.
    m2_log_notice(log, "no end");
    m2_log_error(log, "x\n");
    m2_log_printf(log, "raw %s", "text");
    std::string big(200000, 'b');
    m2_log_notice(log, "%s", big.c_str());
    m2_log_free(log);

    std::string text = maskStamps(readAll(path));
    std::string head = "<T>warn: disk 93%\n<T>notice: no end<T>error: x\nraw text<T>notice: ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    // The 102400 limit covers the whole line: 20 characters of stamp and 8 of "notice: " leave
    // 102372 of the 200000 letters.
    EXPECT_EQ(text.substr(head.size()), std::string(102400 - 20 - 8, 'b')) << "a long line is cut to the buffer";
    EXPECT_EQ(m2_log_malloc((path + "/no/such/dir").c_str()), nullptr);
}

class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_ = cwd;
        ASSERT_EQ(chdir(home_.path().toLocal8Bit().constData()), 0);
    }
    void TearDown() override
    {
        // The console is shut down before the directory is left; home_ is destroyed only after
        // TearDown.
        m2_console_Shutdown();
        EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
    vortest::TempHome home_;
    std::string previous_;
};

TEST_F(ConsoleTest, FirstPrintOpensDefaultFileAndFreeDropsPrints)
{
    {
        // The inner scope closes the stream, so the old content is on disk before the console
        // opens the same name.
        std::ofstream stale("m2_console.txt");
        stale << "old content";
    }
    m2_console_Setup(nullptr);
    m2_console_Shutdown();
    m2_console_Setup(nullptr);
    m2_console_Free();
    m2_console_printf("dropped\n");
    EXPECT_EQ(readAll("m2_console.txt"), "");
    m2_console_Setup("other.txt");
    m2_console_printf("line %d\n", 1);
    m2_console_printf("line %d\n", 2);
    // The file is read while the console is still open, so each print must already have reached
    // it.
    EXPECT_EQ(readAll("other.txt"), "line 1\nline 2\n");
    m2_console_Setup("other.txt");
    m2_console_printf("again\n");
    // A second Setup with the same name starts the file over, so the two earlier lines are gone.
    EXPECT_EQ(readAll("other.txt"), "again\n");
}

} // namespace
