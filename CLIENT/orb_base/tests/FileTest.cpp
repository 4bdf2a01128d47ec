/*
 * Checks the file, directory, path, mapping and library-loading helpers against the real file
 * system. The fixture gives each of its tests a fresh directory under /tmp and deletes it
 * afterwards, so the tests can leave files behind. Files are prepared and read back with the
 * standard streams through put() and get(), which keeps the code under test from confirming its
 * own mistakes. Return conventions differ between helpers, so the expected numbers matter as much
 * as the file contents.
 */
#include "m2_alloc.h"
#include "m2_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char tmpl[] = "/tmp/m2_file_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string path(const char* name) const { return dir + "/" + name; }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes it,
    // so the text is in the file before the tested code opens it.
    void put(const std::string& p, const std::string& text) const { std::ofstream(p, std::ios::binary) << text; }
    std::string get(const std::string& p) const
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
};

TEST_F(FileTest, StreamOpenVariantsHonourExistenceAndEmptying)
{
    // Each row opens a path that does not exist and then a file holding abc. Writing X at the
    // start gives Xbc, after emptying X, and at the end abcX.
    struct Case {
        const char* name;
        m2_file1* (*open)(const char*);
        bool opensMissing;
        const char* afterWriteOfX; // content after writing "X" to an existing "abc"
    };
    const Case cases[] = {
        {"r", m2_file1_open_r, false, "abc"},
        {"rw", m2_file1_open_rw, false, "Xbc"},
        {"w", m2_file1_open_w, false, "Xbc"},
        {"rwx", m2_file1_open_rwx, true, "Xbc"},
        {"wx", m2_file1_open_wx, true, "Xbc"},
        {"t", m2_file1_open_t, false, "X"},
        {"tx", m2_file1_open_tx, true, "X"},
        {"a", m2_file1_open_a, false, "abcX"},
        {"ax", m2_file1_open_ax, true, "abcX"},
    };
    for (const auto& c : cases) {
        std::string missing = path((std::string("missing_") + c.name).c_str());
        m2_file1* f = c.open(missing.c_str());
        EXPECT_EQ(f != nullptr, c.opensMissing) << c.name;
        EXPECT_EQ(access(missing.c_str(), F_OK) == 0, c.opensMissing) << c.name << " created a file";
        // In the rows that must not open a missing file f is null here, so closing has to accept
        // null.
        m2_file1_close(f);

        std::string existing = path((std::string("existing_") + c.name).c_str());
        put(existing, "abc");
        f = c.open(existing.c_str());
        ASSERT_NE(f, nullptr) << c.name;
        // The result is not checked because the r row writes to a stream opened for reading, where
        // the file has to stay abc.
        m2_file1_write(f, "X", 1);
        // Closing comes before the read-back, since a buffered byte may not have reached the file
        // until then.
        m2_file1_close(f);
        EXPECT_EQ(get(existing), c.afterWriteOfX) << c.name;
    }
}

TEST_F(FileTest, DescriptorOpenVariantsHonourExistenceAndEmptying)
{
    struct Case {
        const char* name;
        m2_file2* (*open)(const char*);
        bool opensMissing;
        const char* afterWriteOfX;
    };
    const Case cases[] = {
        {"w", m2_file2_open_w, false, "Xbc"},     {"wx", m2_file2_open_wx, true, "Xbc"},
        {"rw", m2_file2_open_rw, false, "Xbc"},   {"rwx", m2_file2_open_rwx, true, "Xbc"},
        {"t", m2_file2_open_t, false, "X"},       {"tx", m2_file2_open_tx, true, "X"},
        {"a", m2_file2_open_a, false, "abcX"},    {"ax", m2_file2_open_ax, true, "abcX"},
    };
    for (const auto& c : cases) {
        std::string missing = path((std::string("missing_") + c.name).c_str());
        m2_file2* f = c.open(missing.c_str());
        EXPECT_EQ(f != nullptr, c.opensMissing) << c.name;
        m2_file2_close(f);
        std::string existing = path((std::string("existing_") + c.name).c_str());
        put(existing, "abc");
        f = c.open(existing.c_str());
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(m2_file2_write(f, "X", 1), 1);
        m2_file2_close(f);
        EXPECT_EQ(get(existing), c.afterWriteOfX) << c.name;
    }
    EXPECT_EQ(m2_file2_open_r(path("none").c_str()), nullptr);
    // This file was created by the wx row in the loop above, so the check has to follow it.
    EXPECT_EQ(access(path("missing_wx").c_str(), R_OK | W_OK), 0) << "created files are readable and writable";
}

TEST_F(FileTest, PositionsReadsAndEndOfFile)
{
    std::string p = path("data");
    put(p, "0123456789");
    m2_file1* s = m2_file1_open_r(p.c_str());
    ASSERT_NE(s, nullptr);
    // The two kinds report a seek differently: the stream version returns 0 for success, the
    // descriptor version below returns the new offset, 8.
    EXPECT_EQ(m2_file1_SetPos(s, 4), 0);
    char buf[16] = {};
    // Sixteen bytes are asked for, but from offset 4 of a ten-byte file six remain. The zeroed
    // buffer supplies the terminator for the string comparison.
    EXPECT_EQ(m2_file1_read(s, buf, 16), 6);
    EXPECT_STREQ(buf, "456789");
    EXPECT_EQ(m2_file1_GetPos(s), 10);
    EXPECT_EQ(m2_file1_eof(s), 1);
    EXPECT_GT(m2_file1_GetFd(s), 0);
    m2_file1_close(s);

    m2_file2* d = m2_file2_open_r(p.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(m2_file2_SetPos(d, 8), 8);
    // Standing at offset 8 of 10 is not the end; after the two remaining bytes are read it is.
    EXPECT_EQ(m2_file2_eof(d), 0);
    EXPECT_EQ(m2_file2_read(d, buf, 16), 2);
    EXPECT_EQ(m2_file2_eof(d), 1);
    EXPECT_EQ(m2_file2_GetPos(d), 10);
    m2_file2_close(d);

    EXPECT_EQ(m2_file1_eof(nullptr), 1);
    EXPECT_EQ(m2_file2_eof(nullptr), 1);
    EXPECT_EQ(m2_file1_GetFd(nullptr), -1);
    EXPECT_EQ(m2_file2_GetFd(nullptr), -1);
    EXPECT_EQ(m2_file1_read(nullptr, buf, 4), 0);
}

TEST_F(FileTest, PathOperations)
{
    std::string p = path("f");
    put(p, "12345");
    EXPECT_EQ(m2_file1_GetLength(p.c_str()), 5);
    EXPECT_EQ(m2_ISFileExists(p.c_str()), 1);
    EXPECT_EQ(m2_file1_IsExist(dir.c_str()), 1) << "a directory counts";
    EXPECT_EQ(m2_file1_SetModifyTime(p.c_str(), 1000000000), 1);
    // The two times are different on purpose, so a setter that wrote both would fail one of the
    // checks below.
    EXPECT_EQ(m2_file1_SetAccessTime(p.c_str(), 1100000000), 1);
    EXPECT_EQ(m2_file1_GetModifyTime(p.c_str()), 1000000000) << "setting the access time keeps the other";
    EXPECT_EQ(m2_file1_GetAccessTime(p.c_str()), 1100000000);
    EXPECT_GT(m2_file1_GetCreateTime(p.c_str()), 0);
    // Setting the creation time is expected to report 0, unlike the two setters above.
    EXPECT_EQ(m2_file1_SetCreateTime(p.c_str(), 5), 0);
    EXPECT_EQ(m2_file1_GetModifyTime(path("none").c_str()), 0);
    EXPECT_EQ(m2_file1_rename(p.c_str(), path("g").c_str()), 1);
    EXPECT_EQ(m2_ISFileExists(p.c_str()), 0);
    EXPECT_EQ(m2_file1_remove(path("g").c_str()), 1);
    EXPECT_EQ(m2_file1_remove(path("g").c_str()), 0);

    std::string sub = path("sub");
    EXPECT_EQ(m2_dir1_make(sub.c_str()), 1);
    EXPECT_EQ(m2_dir1_make(path("a/b").c_str()), 0) << "one level only";
    put(sub + "/x", "x");
    EXPECT_EQ(m2_dir1_remove(sub.c_str()), 0) << "only an empty directory goes";
    EXPECT_EQ(m2_dir1_rename(sub.c_str(), path("sub2").c_str()), 1);
    // The directory still holds x after its rename, and it has to be emptied before the last
    // removal can succeed.
    std::remove(path("sub2/x").c_str());
    EXPECT_EQ(m2_dir1_remove(path("sub2").c_str()), 1);
}

TEST_F(FileTest, WholeFileHelpers)
{
    std::string p = path("whole");
    EXPECT_EQ(m2_AppendFile(p.c_str(), "ab", 2), 1);
    EXPECT_EQ(m2_AppendFile(p.c_str(), "cd", 2), 1);
    // Null data counts as success and adds nothing, whatever length is passed, so the file still
    // holds abcd afterwards.
    EXPECT_EQ(m2_AppendFile(p.c_str(), nullptr, 3), 1);
    EXPECT_EQ(get(p), "abcd");
    EXPECT_EQ(m2_AppendFile(path("no/such").c_str(), "x", 1), 0);
    char buf[8] = {};
    EXPECT_EQ(m2_GetFileContent(p.c_str(), buf, 3), 3);
    EXPECT_EQ(m2_GetFileContent(path("none").c_str(), buf, 3), -1);
    char text[8];
    // The size includes the terminator: 3 leaves room for ab, and 1 leaves room for the terminator
    // alone, which still counts as success.
    EXPECT_EQ(m2_GetTextFileContent(p.c_str(), text, 3), 1);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(m2_GetTextFileContent(p.c_str(), text, 1), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(m2_GetTextFileContent(path("none").c_str(), text, 8), 0);
    // Success is 0 here, the reverse of m2_file1_remove, which returns 1 when the file is gone.
    EXPECT_EQ(m2_DeleteFile(p.c_str()), 0);
    EXPECT_NE(m2_DeleteFile(p.c_str()), 0);
}

TEST(FileNameTest, LastPartOfPath)
{
    // Both slash and backslash separate parts, even mixed in one path. A path that ends in a
    // separator has no last part and gives null rather than an empty string.
    struct Case {
        const char* path;
        const char* name; // null: no name
    };
    const Case cases[] = {
        {"c:\\dir\\file.txt", "file.txt"}, {"/a/b/c", "c"}, {"a/b\\c", "c"}, {"plain", "plain"},
        {"/a/b/", nullptr},                {"a\\", nullptr}, {"", nullptr},  {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // The name is allocated for the caller, who releases it with _m2_free. The rows without a
        // name pass null there.
        char* name = m2_GetFilenameFromPath(c.path);
        if (c.name)
            EXPECT_STREQ(name, c.name) << (c.path ? c.path : "(null)");
        else
            EXPECT_EQ(name, nullptr) << (c.path ? c.path : "(null)");
        _m2_free(name);
    }
}

TEST_F(FileTest, MappedFiles)
{
    std::string empty = path("empty");
    put(empty, "");
    // The system cannot map zero bytes, so an empty file needs its own handling: a valid object of
    // length 0 whose content is an empty string.
    m2_file_mapped* m = m2_file_mapped_make(empty.c_str(), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->length, 0);
    EXPECT_STREQ(m2_file_mapped_GetContent(m), "");
    m2_file_mapped_free(m);

    std::string p = path("mapped");
    put(p, "hello");
    m = m2_file_mapped_make(p.c_str(), 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->length, 5);
    // The length is given explicitly because the file's bytes carry no terminator of their own.
    EXPECT_EQ(std::string(m2_file_mapped_GetContent(m), 5), "hello");
    // The second argument of 1 made this view writable. The file is read back after the view is
    // freed, when the change has to be in it.
    m->content[0] = 'j';
    m2_file_mapped_free(m);
    EXPECT_EQ(get(p), "jello") << "a writable view writes through";
    EXPECT_EQ(m2_file_mapped_make(path("none").c_str(), 0), nullptr);
}

TEST(ModuleTest, LoadsLibraryAndFindsSymbol)
{
    m2_module* m = m2_module_open("libm.so.6");
    ASSERT_NE(m, nullptr);
    // The symbol comes back as an untyped pointer, so this cast has to match the real signature of
    // cos.
    auto cosine = reinterpret_cast<double (*)(double)>(m2_module_symbol(m, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(m2_module_symbol(m, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(m2_module_symbol(m, nullptr), nullptr);
    m2_module_close(m);
    EXPECT_EQ(m2_module_open("/no/such/library.so"), nullptr);
}

} // namespace
