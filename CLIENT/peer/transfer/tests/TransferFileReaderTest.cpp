#include "TransferFileReader.h"
#include "TransferTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Small sizes, so that pieces straddle the buffer's refills and the blocks' ends; a buffer of one read,
// and one that keeps what was read before.
constexpr std::uint32_t kReaderBlock = 1000;
constexpr std::uint32_t kReaderData = 300;
constexpr std::int32_t kReaderRead = 700;
constexpr std::int32_t kReaderKeeping = 2000;

struct Piece {
    std::uint32_t offset;
    std::string bytes;
};

// Every piece the reader gives, refilling when it asks, until the file is all out or a piece at until was
// taken.
std::vector<Piece> ReadAll(TransferFileReader& reader, std::uint32_t until = UINT32_MAX)
{
    std::vector<Piece> pieces;
    for (int guard = 0; guard < 100000; ++guard) {
        const char* data = nullptr;
        std::uint32_t offset = 0;
        const int length = reader.Next(&data, &offset);
        if (length > 0) {
            pieces.push_back({offset, std::string(data, static_cast<std::size_t>(length))});
            if (offset == until)
                break;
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
    for (const std::int32_t buffer : {kReaderRead, kReaderKeeping}) {
        TransferFileReader reader(kReaderBlock, kReaderData, kReaderRead, buffer);
        ASSERT_TRUE(reader.Ready());
        reader.Begin(m_fd, c.start, c.end);
        const std::vector<Piece> pieces = ReadAll(reader);
        ASSERT_EQ(pieces.size(), c.lengths.size()) << buffer;
        std::uint32_t at = c.start;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].offset, at) << buffer << " #" << i;
            ASSERT_EQ(pieces[i].bytes.size(), c.lengths[i]) << buffer << " #" << i;
            EXPECT_EQ(pieces[i].bytes, m_bytes.substr(at, c.lengths[i])) << buffer << " #" << i;
            at += c.lengths[i];
        }
        EXPECT_TRUE(reader.AllOut()) << buffer;
    }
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
    TransferFileReader reader(kReaderBlock, kReaderData, kReaderRead, kReaderRead);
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

// A piece taken a little while ago is recalled from the buffer as it was sent, with the file gone
// meanwhile: one of the run read last, and one of the run before, which the buffer's new start has not
// overwritten. What the buffer no longer holds is read from the file, and fails with it.
TEST_F(TransferFileReaderTest, RecentPiecesAreRecalledFromTheBuffer)
{
    Make(6000);
    TransferFileReader reader(kReaderBlock, kReaderData, kReaderRead, kReaderKeeping);
    reader.Begin(m_fd, 0, 6000);
    // Reads of 700 bytes at 0 and 700 fill 1400 of the 2000; the third starts over at the front with the
    // 100 bytes from 1300 not taken, so the piece at 1300 is the first of the new run.
    const std::vector<Piece> pieces = ReadAll(reader, 1300);
    ASSERT_EQ(pieces.back().offset, 1300u);
    ASSERT_EQ(::truncate(m_path.c_str(), 0), 0);
    std::string again(kReaderData, '\0');
    const auto recalled = [&](std::uint32_t offset, std::uint32_t length) {
        if (!reader.Recall(offset, again.data(), static_cast<int>(length)))
            return std::string("<none>");
        return again.substr(0, length);
    };
    EXPECT_EQ(recalled(1300, 300), m_bytes.substr(1300, 300));
    EXPECT_EQ(recalled(900, 100), m_bytes.substr(900, 100));
    EXPECT_EQ(recalled(0, 300), "<none>");
    EXPECT_FALSE(reader.ReadAgain(1300, again.data(), 300));
}

} // namespace
