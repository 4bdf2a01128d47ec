/*
 * Pins down the hash, file, text and network helpers with fixed values and edge cases. Md4 and
 * Md4Of hash bytes in memory and serve as the yardstick for the functions that hash files, so
 * those tests rest on the published MD4 values checked first. MakeFile supplies files of exact
 * sizes, even very large ones. The network functions are given their interfaces and addresses as
 * arguments, so the results do not depend on the machine.
 */
#include "FileHash.h"
#include "FileUtils.h"
#include "NetUtils.h"
#include "TextBits.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

using namespace updater;

namespace {

TMD4Digest Md4(const std::vector<uint8_t>& bytes)
{
    TMD4Digest d;
    MD4Buffer(bytes.data(), bytes.size(), d);
    return d;
}

// Joins the digests in order and hashes the result, which is how an ed2k digest is built from more
// than one segment.
TMD4Digest Md4Of(std::initializer_list<TMD4Digest> parts)
{
    std::vector<uint8_t> all;
    for (const TMD4Digest& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return Md4(all);
}

// A file of size zero bytes with one marked byte at mark (when inside), made sparse so it costs nothing.
std::string MakeFile(const QTemporaryDir& dir, const char* name, int64_t size, int64_t mark = -1)
{
    const std::string path = dir.filePath(name).toStdString();
    const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // Extends the new file to its size without writing; the gap reads back as zeros.
    EXPECT_EQ(::ftruncate(file.Get(), size), 0);
    const uint8_t marked = 0x5A;
    // The default of -1 leaves the file all zeros. A mark at or past size would make the file
    // longer.
    if (mark >= 0) {
        EXPECT_EQ(::pwrite(file.Get(), &marked, 1, mark), 1);
    }
    return path;
}

// The published MD4 values, whole and fed in ragged slices that cross the 64-byte blocks.
TEST(Md4, KnownValuesWholeAndInSlices)
{
    // The lengths are 0, 3, 26, 62 and 80 bytes. At 62 the padding no longer fits the first
    // 64-byte block, and 80 bytes fill more than one.
    const std::pair<std::string, const char*> cases[] = {
        {"", "31D6CFE0D16AE931B73C59D7E0C089C0"},
        {"abc", "A448017AAF21D8525FC10AE87AA6729D"},
        {"abcdefghijklmnopqrstuvwxyz", "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043F8582F241DB351CE627E153E7F0E4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "E33B4DDC9C38F2199C3E7B164FCC0536"},
    };
    for (const auto& [text, expected] : cases) {
        TMD4Digest whole;
        MD4Text(text, whole);
        EXPECT_EQ(DigestToHex(whole), expected) << text;
        // 63 stops one byte short of a block and 65 runs one byte over, so partly filled blocks
        // are carried between calls.
        for (const size_t slice : {1u, 7u, 63u, 65u}) {
            TMD4Context context;
            // The last slice is cut to what is left. For the empty text the loop does not run, and
            // Final is called without an Update.
            for (size_t at = 0; at < text.size(); at += slice)
                context.Update(reinterpret_cast<const uint8_t*>(text.data()) + at, std::min(slice, text.size() - at));
            EXPECT_EQ(DigestToHex(context.Final()), expected) << text << " in slices of " << slice;
        }
    }
}

TEST(Ed2kHash, SegmentsAtTheirEdges)
{
    QTemporaryDir dir;
    const std::vector<uint8_t> segment(static_cast<size_t>(kEd2kSegmentBytes), 0);
    const TMD4Digest zeros = Md4(segment);
    // The same byte MakeFile writes as its mark, so this stands for a second segment of one byte.
    std::vector<uint8_t> markedTail(1, 0x5A);

    TMD4Digest digest;
    std::vector<TMD4Digest> segments;
    ASSERT_TRUE(HashFileEd2k(MakeFile(dir, "empty", 0), digest, &segments, true, nullptr));
    EXPECT_EQ(digest, Md4({})) << "the digest of no bytes";
    // Even an empty file lists one segment.
    EXPECT_EQ(segments.size(), 1u);

    ASSERT_TRUE(HashFileEd2k(MakeFile(dir, "one", kEd2kSegmentBytes), digest, &segments, true, nullptr));
    EXPECT_EQ(digest, zeros) << "exactly one segment is its own digest";

    // Offset kEd2kSegmentBytes is the first byte after a full segment and here also the last of
    // the file, so the second segment is just the mark.
    ASSERT_TRUE(HashFileEd2k(MakeFile(dir, "two", kEd2kSegmentBytes + 1, kEd2kSegmentBytes), digest, &segments, true,
                             nullptr));
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1], Md4(markedTail));
    EXPECT_EQ(digest, Md4Of({zeros, Md4(markedTail)}));

    // The segment list is optional; null is passed for it here.
    ASSERT_TRUE(HashFileEd2k(MakeFile(dir, "even", 2 * kEd2kSegmentBytes), digest, nullptr, true, nullptr));
    EXPECT_EQ(digest, Md4Of({zeros, zeros})) << "no empty third segment";

    // Set before the call, so the hashing has to give up and return false.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(HashFileEd2k(MakeFile(dir, "stopped", 3 * 16384), digest, nullptr, true, &stop));
    EXPECT_FALSE(HashFileEd2k(dir.filePath("missing").toStdString(), digest, nullptr, true, nullptr));
}

TEST(Md4Stream, WholeAndRangesKeepThePosition)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("data").toStdString();
    std::vector<uint8_t> bytes(40000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 40000);
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // An odd starting position shows that the whole-file digest begins at byte 0 and that the
    // position is restored afterwards.
    ASSERT_EQ(::lseek(file.Get(), 123, SEEK_SET), 123);

    TMD4Digest digest;
    ASSERT_TRUE(MD4Stream(file.Get(), digest, nullptr, true));
    EXPECT_EQ(digest, Md4(bytes));
    // The length comes before the start: 20000 bytes from 16384 end at 36384.
    ASSERT_TRUE(MD4StreamRange(file.Get(), digest, nullptr, true, 20000, 16384));
    EXPECT_EQ(digest, Md4({bytes.begin() + 16384, bytes.begin() + 36384}));
    // Only 10000 of the 50000 bytes asked for exist after 30000; the call still succeeds.
    ASSERT_TRUE(MD4StreamRange(file.Get(), digest, nullptr, true, 50000, 30000));
    EXPECT_EQ(digest, Md4({bytes.begin() + 30000, bytes.end()})) << "ends early at the end of the file";
    EXPECT_EQ(::lseek(file.Get(), 0, SEEK_CUR), 123) << "the position is put back";

    // A length of zero is a failure, and the digest of the call before must not remain.
    EXPECT_FALSE(MD4StreamRange(file.Get(), digest, nullptr, true, 0, 0));
    EXPECT_TRUE(DigestIsEmpty(digest)) << "zeroed first";
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(MD4Stream(file.Get(), digest, &stop, true));
}

TEST(FileFunctions, DataAndLocalDateTimes)
{
    QTemporaryDir dir;
    struct stat info {};
    EXPECT_FALSE(FileHasData(MakeFile(dir, "empty", 0), info));
    EXPECT_TRUE(FileHasData(MakeFile(dir, "full", 10), info));
    EXPECT_EQ(info.st_size, 10);
    // A size of 2^32 has all its low 32 bits zero and so counts as no data.
    EXPECT_FALSE(FileHasData(MakeFile(dir, "four-gib", int64_t{1} << 32), info)) << "only the low 32 bits count";
    EXPECT_FALSE(FileHasData(dir.filePath("missing").toStdString(), info));
    EXPECT_FALSE(FileHasData(dir.path().toStdString(), info)) << "a folder";

    const char* saved = std::getenv("TZ");
    // Copied, because setenv below may invalidate the pointer getenv gave.
    const std::string before = saved ? saved : "";
    struct Case {
        const char* zone;
        std::time_t time;
        double dateTime;
    };
    // Whole days count as 1: 86400 + 43200 seconds add 1.5 to 25569. In TZ notation the sign is
    // reversed, so "CST-8" is 8 hours ahead of UTC, and "EST5" is 5 behind, at 19:00 the day
    // before.
    for (const Case& c : {Case{"UTC0", 0, 25569.0}, Case{"UTC0", 86400 + 43200, 25570.5},
                          Case{"CST-8", 0, 25569.0 + 8.0 / 24}, Case{"EST5", 0, 25568.0 + 19.0 / 24}}) {
        setenv("TZ", c.zone, 1);
        // Makes the C library take up the changed TZ.
        tzset();
        EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(c.time), c.dateTime) << c.zone << " " << c.time;
    }
    // Puts the zone back for later tests; a variable that was not set is removed, not left empty.
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(TextsAndBits, UrlEncodingAndBitArrays)
{
    EXPECT_EQ(UrlEncode("a-b c"), "a%2Db+c");
    EXPECT_EQ(UrlEncode("AZaz09"), "AZaz09");
    // Bytes above 127 are encoded one by one, with upper-case digits.
    EXPECT_EQ(UrlEncode("\xC4\xE3/."), "%C4%E3%2F%2E");
    EXPECT_EQ(UrlEncode(""), "");

    uint32_t word = 0;
    // 33 mod 32 is bit 1, whose value is 2.
    SetBit(word, 33);
    EXPECT_EQ(word, 2u) << "bit n mod 32";
    EXPECT_TRUE(TestBit(word, 1));
    EXPECT_FALSE(TestBit(word, 0));

    uint32_t words[2] = {};
    // 37 is 32 + 5, so it is bit 5 of the second word.
    SetBitInArray(words, 37, true);
    EXPECT_EQ(words[1], 1u << 5);
    EXPECT_TRUE(TestBitInArray(words, 37));
    SetBitInArray(words, 37, false);
    EXPECT_FALSE(TestBitInArray(words, 37));
    // Two words hold bits 0 to 63, so 64 is the first one outside; setting it does nothing and
    // testing it gives false.
    SetBitInArray(words, 64, true);
    EXPECT_EQ(words[0] | words[1], 0u) << "past the array nothing is touched";
    EXPECT_FALSE(TestBitInArray(words, 64));
}

TEST(LocalNetwork, MaskAndAddressesFromWhatTheSystemGives)
{
    const uint32_t loopback = inet_addr("127.0.0.1");
    const uint32_t lan = inet_addr("192.168.1.9");
    EXPECT_EQ(NetMaskOf({}), inet_addr("255.0.0.0"));
    // Loopback and an address of zero are both passed over, which leaves the same mask as an empty
    // list.
    EXPECT_EQ(NetMaskOf({{loopback, inet_addr("255.0.0.0")}, {0, inet_addr("255.255.255.255")}}),
              inet_addr("255.0.0.0"));
    EXPECT_EQ(NetMaskOf({{loopback, inet_addr("255.0.0.0")}, {lan, inet_addr("255.255.255.0")},
                         {inet_addr("10.0.0.2"), inet_addr("255.255.0.0")}}),
              inet_addr("255.255.255.0"))
        << "the first interface that is not loopback";

    // Marker values: an empty list must leave both addresses as they were, yet still set
    // isPrivate.
    uint32_t pub = 7;
    uint32_t local = 8;
    bool isPrivate = false;
    LocalAddressesOf({}, pub, local, isPrivate);
    EXPECT_EQ(pub, 7u);
    EXPECT_EQ(local, 8u);
    EXPECT_TRUE(isPrivate);
    // The first address is taken for both results, although a public one follows.
    LocalAddressesOf({lan, inet_addr("8.8.8.8")}, pub, local, isPrivate);
    EXPECT_EQ(pub, lan);
    EXPECT_EQ(local, lan);
    EXPECT_TRUE(isPrivate);
    LocalAddressesOf({inet_addr("8.8.8.8")}, pub, local, isPrivate);
    EXPECT_FALSE(isPrivate);
    LocalAddressesOf({loopback}, pub, local, isPrivate);
    EXPECT_TRUE(isPrivate) << "neither private nor public counts as private";
}

} // namespace
