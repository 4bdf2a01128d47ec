/*
 * Tests how TFileManager splits a file into blocks and segments, tracks them, hands segments to
 * peers and web sources, and keeps that state on disk. SetupSegments comes first wherever a fresh
 * manager is to mark or choose; LoadConfig takes its place when a saved download is resumed. The
 * bookkeeping tests work in memory with a path that is not created, while those for names,
 * configuration and hashes use a temporary folder. The packed record is tested too, because it is
 * what the configuration file begins with.
 */
#include "FileHash.h"
#include "FileManager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updater;

namespace {

TTaskRecord RecordOfSize(int64_t size, const std::string& saved = "/nonexistent/a.zip")
{
    TTaskRecord r;
    r.fileSize = size;
    r.savedFileName = saved;
    r.fileName = "a.zip";
    return r;
}

// Returns -1 for a missing file, which keeps it apart from an empty one.
int64_t FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

} // namespace

TEST(TaskRecord, LayoutAndRoundTrip)
{
    TTaskRecord r;
    r.fileSize = 0x0102030405LL;
    r.fileHash.fill(0xAA);
    r.fingerprint.fill(0xBB);
    r.hashUnknown = 1;
    r.kind = 2;
    r.hashSegments = 1;
    r.hostValue = 9;
    r.fileName = "a.zip";
    r.savedFileName = "/home/u/a.zip";
    r.tempFileName = "/home/u/a.zip.tmp";
    r.configFileName = "/home/u/a.zip.tmp.cfg";
    r.webAddress = "http://h/a.zip";
    r.referrer = "http://h/";
    r.addResult = 2;
    r.ownLimit = -1;
    r.lastStartStop = 45000.5;
    uint8_t b[TTaskRecord::kSize];
    r.Pack(b);
    // The size is stored low byte first, so 0x0102030405 puts 0x05 at offset 0 and 0x01 at offset
    // 4.
    EXPECT_EQ(b[0], 0x05);
    EXPECT_EQ(b[4], 0x01);
    EXPECT_EQ(b[8], 0xAA);
    EXPECT_EQ(b[24], 0xBB);
    EXPECT_EQ(b[40], 1);
    EXPECT_EQ(b[41], 2);
    EXPECT_EQ(b[42], 1);
    EXPECT_EQ(b[43], 9);
    EXPECT_EQ(b[44], 5);
    // A text is a length byte followed by its characters. The names start 256 bytes apart, at 44,
    // 300, 556 and 812, so widening one would shift the fields behind it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 45), 5), "a.zip");
    EXPECT_EQ(b[300], 13);
    EXPECT_EQ(b[556], 17);
    EXPECT_EQ(b[812], 21);
    EXPECT_EQ(b[1324], 14);
    EXPECT_EQ(b[1580], 9);
    EXPECT_EQ(b[2092], 2);
    EXPECT_EQ(b[2096], 0xFF);
    double when = 0;
    std::memcpy(&when, b + 2100, 8);
    EXPECT_EQ(when, 45000.5);

    // Comparing the two packed images also covers bytes that have no check of their own above.
    const TTaskRecord back = TTaskRecord::Unpack(b);
    uint8_t again[TTaskRecord::kSize];
    back.Pack(again);
    EXPECT_EQ(std::memcmp(b, again, sizeof b), 0);
    EXPECT_EQ(back.referrer, "http://h/");

    // One length byte can count to 255, so a text of 300 characters is cut there.
    r.webAddress = std::string(300, 'x');
    r.Pack(b);
    EXPECT_EQ(b[1324], 255);
}

TEST(FileManager, SegmentCounts)
{
    struct Case {
        int64_t size;
        int64_t blocks;
        int64_t segments;
        int64_t lastSegmentBlocks;
        int64_t configSize;
    };
    // The configuration size is the 2108-byte record, one bit per block rounded up to bytes, and
    // 16 bytes per segment. For 9728001 bytes that is 9501 blocks in 1188 bytes and two segments
    // in 32. The same size shows the boundary: one byte past 9728000 opens a second segment of a
    // single block.
    const Case cases[] = {
        { 1025, 2, 1, 2, 2108 + 1 + 16 },
        { 9728000, 9500, 1, 9500, 2108 + 1188 + 16 },
        { 9728001, 9501, 2, 1, 2108 + 1188 + 32 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TFileManager m(RecordOfSize(c.size));
        ASSERT_TRUE(m.SetupSegments());
        EXPECT_EQ(m.BlockCount(), c.blocks);
        EXPECT_EQ(m.SegmentCount(), c.segments);
        EXPECT_EQ(m.Segment(c.segments - 1).blocks, c.lastSegmentBlocks);
        EXPECT_EQ(m.ConfigFileSize(), c.configSize);
    }
    // A size of 0 has no segments, so setup reports failure and the result must be checked.
    TFileManager empty(RecordOfSize(0));
    EXPECT_FALSE(empty.SetupSegments());
}

TEST(FileManager, MarkBlockTable)
{
    TFileManager m(RecordOfSize(kSegmentBytes + 3 * kBlockSize));
    ASSERT_TRUE(m.SetupSegments());
    struct Step {
        uint8_t value;
        int64_t block;
        bool changed;
    };
    // True is expected only where a mark changes something. Requesting a written block doesn't
    // take it back, a repeated mark is no change, and -1 and 9503 lie outside the file, whose last
    // block is 9502.
    const Step steps[] = {
        { bmRequested, 9500, true },  { bmRequested, 9500, false }, { bmWritten, 9500, true },
        { bmRequested, 9500, false }, { bmWritten, 9502, true },    { bmWritten, 9501, true },
        { bmWritten, 9501, false },   { bmWritten, 9503, false },   { bmWritten, -1, false },
        { bmWritten, 0, true },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.block);
        EXPECT_EQ(m.MarkBlock(s.value, s.block), s.changed);
    }
    const SegmentInfo& second = m.Segment(1);
    EXPECT_EQ(second.state, ssComplete);
    EXPECT_EQ(second.blocksWritten, 3);
    // Counted from the segment's own start: blocks 9500 to 9502 are written, though out of order,
    // so the scan stands at 3, past the end.
    EXPECT_EQ(second.scanStart, 3);
    EXPECT_EQ(m.SegmentBitmap()[0], 0x02);
    // Bits count from the low end: block 9500 is bit 4 of byte 1187.
    EXPECT_EQ(m.BlockBitmap()[9500 / 8] & (1 << (9500 % 8)), 1 << (9500 % 8));
    EXPECT_EQ(m.Segment(0).scanStart, 1);
    // A block beyond the end reads as written, so a search for missing blocks won't stop at it.
    EXPECT_EQ(m.BlockState(9503), bmWritten);
    EXPECT_EQ(m.BlockState(1), bmUntouched);
    int64_t firstIncomplete = -1;
    EXPECT_FALSE(m.UpdateCompletion(firstIncomplete));
    EXPECT_EQ(firstIncomplete, 0);
}

TEST(FileManager, ChooseSegmentForPeers)
{
    TFileManager m(RecordOfSize(10 * kSegmentBytes));
    ASSERT_TRUE(m.SetupSegments());
    EXPECT_EQ(m.ChooseSegment(0, false), 0);
    m.Segment(1).state = ssInProgress;
    m.Segment(2).state = ssInProgress;
    m.Segment(2).webTaken = 1;
    // Segments 3 to 9 are free and the one before them is web-taken, so the peer gets the far end,
    // 9. In the second manager the same run is free with no web-taken segment before it, and the
    // pick is 3.
    EXPECT_EQ(m.ChooseSegment(0, false), 9);
    EXPECT_EQ(m.Segment(9).state, ssInProgress);
    EXPECT_EQ(m.ChooserStart(), 3);

    TFileManager n(RecordOfSize(10 * kSegmentBytes));
    ASSERT_TRUE(n.SetupSegments());
    for (int s = 0; s < 3; ++s)
        n.Segment(s).state = ssInProgress;
    EXPECT_EQ(n.ChooseSegment(0, false), 3);
    EXPECT_EQ(n.ChooseSegment(1, false), 4);
    // Busy allowed: the last web-taken segment that no peer shares yet; it becomes shared.
    n.Segment(6).webTaken = 1;
    n.Segment(8).webTaken = 1;
    EXPECT_EQ(n.ChooseSegment(0, true), 8);
    EXPECT_EQ(n.Segment(8).shared, 1);
    EXPECT_EQ(n.ChooseSegment(0, true), 6);
    // Segments 8 and 6 are both shared by now. The untouched 5, 7 and 9 are not offered in this
    // mode, hence -1.
    EXPECT_EQ(n.ChooseSegment(0, true), -1);
}

TEST(FileManager, LargestGapPrefersTheFirstOfEqualRuns)
{
    TFileManager m(RecordOfSize(10 * kSegmentBytes));
    ASSERT_TRUE(m.SetupSegments());
    for (int s : { 0, 3, 6, 9 })
        m.Segment(s).state = ssInProgress;
    int64_t start = 0;
    int64_t end = 0;
    // Both ends are inclusive. The gaps 1 to 2, 4 to 5 and 7 to 8 are equally long, and the first
    // one wins.
    m.LargestGap(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 2);
    for (int s : { 2, 5, 8 })
        m.Segment(s).state = ssInProgress;
    // The gaps are now the single segments 1, 4 and 7. A gap of one is reported with end -1, so
    // the end can't be used as an index unchecked.
    m.LargestGap(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, -1);
}

TEST(FileManager, ChooseSegmentForWebSources)
{
    TFileManager m(RecordOfSize(10 * kSegmentBytes));
    ASSERT_TRUE(m.SetupSegments());
    // The third argument is the segment the source had before, and the one after it is tried
    // first: -1 leads to 0, and 0 leads to 1.
    EXPECT_EQ(m.ChooseWebSegment(false, 0, -1), 0);
    EXPECT_EQ(m.ChooseWebSegment(false, 0, 0), 1);
    EXPECT_EQ(m.Segment(1).webTaken, 1);
    // The next one is taken: the middle of the largest gap behind a web-taken segment.
    m.Segment(2).state = ssInProgress;
    EXPECT_EQ(m.ChooseWebSegment(false, 0, 1), 3);
    // Puts segment 3 back, so that the gap is 3 to 9 again and its middle is 6.
    m.Segment(3).state = ssUntouched;
    m.Segment(2).webTaken = 1;
    EXPECT_EQ(m.ChooseWebSegment(false, 0, 1), 3 + (9 - 3) / 2);
    // With 6 gone, 3 to 5 and 7 to 9 are left. Passing 1 as the second argument gives 3, where the
    // middle of the first gap would be 4.
    EXPECT_EQ(m.ChooseWebSegment(false, 1, 1), 3);
    // Least requested: the first incomplete segment with the fewest requests.
    EXPECT_EQ(m.ChooseWebSegment(true, 0, 0), 0);
    // The call before raised segment 0 to one request, so segment 1 with none is next.
    EXPECT_EQ(m.ChooseWebSegment(true, 0, 0), 1);
    EXPECT_EQ(m.Segment(0).webRequests, 1);
}

TEST(FileManager, TempFileNamesAvoidTakenFiles)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/down/";
    const std::string saved = folder + "a.zip";
    TFileManager first(RecordOfSize(1025, saved));
    // The down folder doesn't exist yet, so this call has to create it as well.
    ASSERT_TRUE(first.CreateTempFile());
    EXPECT_EQ(first.Record().tempFileName, folder + "a.zip.tmp");
    EXPECT_EQ(first.Record().configFileName, saved + ".tmp.cfg");
    // The temporary file has its full length from the start, before a block is written.
    EXPECT_EQ(FileSize(folder + "a.zip.tmp"), 1025);
    {
        std::ofstream finished(saved);
        finished << "old";
    }
    // a.zip exists and a.zip.tmp is held by the first download.
    TFileManager second(RecordOfSize(1025, saved));
    ASSERT_TRUE(second.CreateTempFile());
    // The number goes before the extension, and the temporary, saved and plain names change
    // together, so they still belong to one download.
    EXPECT_EQ(second.Record().tempFileName, folder + "a1.zip.tmp");
    EXPECT_EQ(second.Record().savedFileName, folder + "a1.zip");
    EXPECT_EQ(second.Record().fileName, "a1.zip");
}

TEST(FileManager, ConfigurationRoundTripAndWrongLength)
{
    QTemporaryDir dir;
    const std::string saved = dir.path().toStdString() + "/b.bin";
    TTaskRecord record = RecordOfSize(kSegmentBytes + 2 * kBlockSize, saved);
    record.webAddress = "http://h/b.bin";
    {
        TFileManager m(record);
        ASSERT_TRUE(m.SetupSegments());
        ASSERT_TRUE(m.CreateTempFile());
        // Blocks 9500 and 9501 are the whole second segment. With blocks 0 and 1 marked below, the
        // file has one complete and one partly written segment.
        for (int64_t b = 9500; b < 9502; ++b)
            ASSERT_TRUE(m.MarkBlock(bmWritten, b));
        ASSERT_TRUE(m.MarkBlock(bmWritten, 0));
        ASSERT_TRUE(m.MarkBlock(bmWritten, 1));
        ASSERT_TRUE(m.SaveConfig());
        EXPECT_EQ(FileSize(saved + ".tmp.cfg"), m.ConfigFileSize());
        // A second save moves the former configuration to .bak, still at full length.
        ASSERT_TRUE(m.SaveConfig());
        EXPECT_EQ(FileSize(saved + ".tmp.cfg.bak"), m.ConfigFileSize());
        // Copied after CreateTempFile, because the loader needs the temporary and configuration
        // names that were filled in there.
        record = m.Record();
    }
    TFileManager loaded(record);
    int64_t marked = 0;
    int64_t tempSize = 0;
    ASSERT_TRUE(loaded.LoadConfig(marked, tempSize));
    EXPECT_EQ(marked, 4);
    EXPECT_EQ(tempSize, kSegmentBytes + 2 * kBlockSize);
    EXPECT_EQ(loaded.Record().webAddress, "http://h/b.bin");
    EXPECT_EQ(loaded.Segment(1).state, ssComplete);
    // The state says untouched although two blocks are written: a partly done segment is free to
    // be chosen again, and its scan start of 2 skips what is there.
    EXPECT_EQ(loaded.Segment(0).state, ssUntouched);
    EXPECT_EQ(loaded.Segment(0).scanStart, 2);
    EXPECT_EQ(loaded.FirstMissingBlock(), 2);
    EXPECT_EQ(loaded.BlockState(1), bmWritten);
    EXPECT_EQ(loaded.BlockState(2), bmUntouched);
    loaded.CloseTempFile();

    {
        // One byte too many is enough for the file to be refused.
        std::ofstream longer(saved + ".tmp.cfg", std::ios::app | std::ios::binary);
        longer << 'x';
    }
    TFileManager broken(record);
    EXPECT_FALSE(broken.LoadConfig(marked, tempSize));

    // A record that claims a vast file is refused by the file's length, before tables for it are made.
    for (int64_t claimed : {INT64_MAX, int64_t{1} << 50, int64_t{-5}}) {
        SCOPED_TRACE(claimed);
        TTaskRecord vast = record;
        vast.fileSize = claimed;
        uint8_t raw[TTaskRecord::kSize];
        vast.Pack(raw);
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before LoadConfig reads it.
        std::ofstream(saved + ".tmp.cfg", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(raw), sizeof raw);
        TFileManager refused(record);
        EXPECT_FALSE(refused.LoadConfig(marked, tempSize));
        EXPECT_EQ(refused.Record().fileSize, record.fileSize) << "the record stays as it was";
    }
}

TEST(FileManager, SegmentHashesAndFinalCheck)
{
    QTemporaryDir dir;
    const std::string saved = dir.path().toStdString() + "/c.bin";
    std::vector<uint8_t> data(1025);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13);
    TMD4Digest expected;
    MD4Buffer(data.data(), data.size(), expected);

    struct Case {
        const char* what;
        bool knownHash;
        bool wrongHash;
        int result;
    };
    const Case cases[] = {
        { "hash taken over, nothing to compare with", false, false, fcNotVerified },
        { "hash matches", true, false, fcVerified },
        { "hash differs", true, true, fcMismatch },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTaskRecord record = RecordOfSize(1025, saved);
        // Asks for each segment to be hashed as it is completed, so its digest is there before the
        // final check.
        record.hashSegments = 1;
        if (c.knownHash) {
            record.fileHash = expected;
            record.fileHash[0] ^= c.wrongHash ? 1 : 0;
        }
        TFileManager m(record);
        ASSERT_TRUE(m.SetupSegments());
        ASSERT_TRUE(m.CreateTempFile());
        // Written before the blocks are marked, because the second mark completes the segment and
        // its bytes are then hashed.
        ASSERT_EQ(m.WriteAt(data.data(), 1025, 0), 1025);
        ASSERT_TRUE(m.MarkBlock(bmWritten, 0));
        ASSERT_TRUE(m.MarkBlock(bmWritten, 1));
        m.WaitForHashThreads();
        // The file fits in one segment, so the segment's digest and the file's hash are both the
        // plain MD4 of the data.
        EXPECT_EQ(m.SegmentHash(0), expected);
        EXPECT_EQ(m.FinalCheck(), c.result);
        EXPECT_FALSE(m.TempFileOpen());
        TMD4Digest quick;
        ASSERT_TRUE(HashFileQuick(saved + ".tmp", quick));
        EXPECT_EQ(m.Record().fingerprint, quick);
        // Without a hash to compare with, the computed one is stored in the record, but the result
        // stays fcNotVerified.
        if (!c.knownHash) {
            EXPECT_EQ(m.Record().fileHash, expected);
        }
        ::unlink((saved + ".tmp").c_str());
    }

    TFileManager unchecked(RecordOfSize(1025, saved));
    ASSERT_TRUE(unchecked.SetupSegments());
    ASSERT_TRUE(unchecked.CreateTempFile());
    EXPECT_EQ(unchecked.FinalCheck(), fcNotVerified);
}

TEST(FileManager, TwoSegmentFileHashIsTheDigestOfSegmentDigests)
{
    QTemporaryDir dir;
    const std::string saved = dir.path().toStdString() + "/d.bin";
    TTaskRecord record = RecordOfSize(kSegmentBytes + 1, saved);
    record.kind = 1;
    TFileManager m(record);
    ASSERT_TRUE(m.SetupSegments());
    ASSERT_TRUE(m.CreateTempFile());
    const uint8_t last = 0x42;
    // A single byte is written, at the start of the second segment. The first segment is left as
    // the file was created and reads as zeros.
    ASSERT_EQ(m.WriteAt(&last, 1, kSegmentBytes), 1);
    // Neither segment has been hashed yet. Two calls answer pending, one for each segment, and the
    // third gives the result, so a caller has to repeat the call while it gets fcHashPending.
    EXPECT_EQ(m.FinalCheck(), fcHashPending);
    EXPECT_EQ(m.FinalCheck(), fcHashPending);
    EXPECT_EQ(m.FinalCheck(), fcNotVerified) << "an update package without a hash is not verified";

    std::vector<uint8_t> zeros(static_cast<size_t>(kSegmentBytes), 0);
    TMD4Digest parts[2];
    MD4Buffer(zeros.data(), zeros.size(), parts[0]);
    MD4Buffer(&last, 1, parts[1]);
    TMD4Digest whole;
    // The two 16-byte digests lie next to each other in the array, and the file hash is the MD4 of
    // those 32 bytes.
    MD4Buffer(parts[0].data(), 32, whole);
    EXPECT_EQ(m.Record().fileHash, whole);
}
