#include "TransferFileReader.h"
#include "TransferTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Small sizes, so that pieces straddle the buffer's refills and the blocks' ends.
constexpr std::uint32_t kReaderBlock = 1000;
constexpr std::uint32_t kReaderData = 300;
constexpr std::int32_t kReaderBuffer = 700;

struct Piece {
    std::uint32_t offset;
    std::string bytes;
};

// Every piece the reader gives, refilling when it asks, until the file is all out.
std::vector<Piece> ReadAll(TransferFileReader& reader)
{
    std::vector<Piece> pieces;
    for (int guard = 0; guard < 100000; ++guard) {
        const char* data = nullptr;
        std::uint32_t offset = 0;
        const int length = reader.Next(&data, &offset);
        if (length > 0) {
            pieces.push_back({offset, std::string(data, static_cast<std::size_t>(length))});
            continue;
        }
        if (!reader.Refill())
            break;
    }
    return pieces;
}

class TransferFileReaderTest : public ::testing::Test {
protected:
    void Make(qint64 size)
    {
        const QString path = m_dir.filePath("文件.bin");
        ASSERT_TRUE(transfertest::WriteRandomFile(path, size, 5));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        m_bytes = file.readAll().toStdString();
        m_path = path.toStdString();
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    QTemporaryDir m_dir;
    std::string m_path;
    std::string m_bytes;
    int m_fd = -1;
};

struct CutCase {
    const char* name;
    std::uint32_t start;
    std::uint32_t end;
    // The lengths of the pieces, in order.
    std::vector<std::uint32_t> lengths;
};

class TransferFileReaderCuts : public TransferFileReaderTest, public ::testing::WithParamInterface<CutCase> {};

// The pieces follow one another through the file, each block's last one shorter and none past the end,
// counted from the start offset as the receiver's window counts them; each holds the file's bytes.
TEST_P(TransferFileReaderCuts, CutsAsTheReceiverExpects)
{
    const CutCase c = GetParam();
    Make(2600);
    TransferFileReader reader(kReaderBlock, kReaderData, kReaderBuffer);
    ASSERT_TRUE(reader.Ready());
    reader.Begin(m_fd, c.start, c.end);
    const std::vector<Piece> pieces = ReadAll(reader);
    ASSERT_EQ(pieces.size(), c.lengths.size());
    std::uint32_t at = c.start;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].offset, at) << i;
        ASSERT_EQ(pieces[i].bytes.size(), c.lengths[i]) << i;
        EXPECT_EQ(pieces[i].bytes, m_bytes.substr(at, c.lengths[i])) << i;
        at += c.lengths[i];
    }
    EXPECT_TRUE(reader.AllOut());
}

INSTANTIATE_TEST_SUITE_P(
    Files, TransferFileReaderCuts,
    ::testing::Values(CutCase{"WholeFile", 0, 2600, {300, 300, 300, 100, 300, 300, 300, 100, 300, 300}},
                      CutCase{"FromAnOffset", 500, 2600, {300, 300, 300, 100, 300, 300, 300, 100, 100}},
                      CutCase{"OneBlockExactly", 0, 1000, {300, 300, 300, 100}},
                      CutCase{"NothingLeft", 2600, 2600, {}}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// A file that ended before the announced end gives what it held and is all out; a piece sent before is
// read again as it was, and no longer once the file lost it.
TEST_F(TransferFileReaderTest, ShortFileEndsAndResendsReadTheFileAgain)
{
    Make(1100);
    TransferFileReader reader(kReaderBlock, kReaderData, kReaderBuffer);
    reader.Begin(m_fd, 0, 2000);
    const std::vector<Piece> pieces = ReadAll(reader);
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces.back().offset, 1000u);
    EXPECT_EQ(pieces.back().bytes, m_bytes.substr(1000));
    EXPECT_TRUE(reader.AllOut());

    std::string again(kReaderData, '\0');
    ASSERT_TRUE(reader.ReadAgain(300, again.data(), static_cast<int>(kReaderData)));
    EXPECT_EQ(again, m_bytes.substr(300, kReaderData));
    ASSERT_EQ(::truncate(m_path.c_str(), 400), 0);
    EXPECT_FALSE(reader.ReadAgain(300, again.data(), static_cast<int>(kReaderData)));
}

} // namespace
