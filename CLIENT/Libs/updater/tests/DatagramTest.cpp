/*
 * Checks how messages are cut into datagrams, scrambled and verified, and how raw datagrams are
 * built. A message datagram has a 16-byte header: the kind in byte 0, the check value in bytes 2
 * to 5, the fragment count and index in bytes 14 and 15. Everything from byte 6 on is scrambled,
 * and opening a datagram restores it in place, so the cases open copies and then read the payload
 * from them. A raw datagram has only the kind and the check value, 5 bytes, before its unscrambled
 * data.
 */
#include "Datagram.h"
#include "DatagramCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace updater;

namespace {

// Takes two digits at a time; an odd last digit is ignored, and an empty string gives an empty
// vector.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The values run 3, 10, 17 and so on and repeat after 256 bytes. As 1284 is no multiple of 256,
// the second fragment starts with 31 instead of 3, so fragments joined in the wrong order would
// show.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}

} // namespace

// Vectors made by the scripted server's own encoder (tests/fixtures/updater_wire.py).
TEST(DatagramCheck, MatchesTheSharedValues)
{
    const std::string text = "123456789";
    // The expected value is the bitwise complement of 0xCBF43926, the usual CRC-32 result for
    // these nine digits.
    EXPECT_EQ(ComputeCheckValue(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0x340BC6D9u);

    const std::vector<uint8_t> body{ 0x01, 0x00, 0x00, 0x00, 0x41 };
    const auto request = BuildMessageDatagrams(1, 1234, 5, body.data(), body.size());
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0], FromHex("01015b2983b2324cc510f19046e6fbddd53a2f2e22"));

    std::vector<uint8_t> twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i)
        twenty[i] = static_cast<uint8_t>(i);
    const auto oneWay = BuildMessageDatagrams(0, 0x01020304, 0, twenty.data(), twenty.size());
    ASSERT_EQ(oneWay.size(), 1u);
    EXPECT_EQ(oneWay[0], FromHex("010094c7b7e552d6c3129526b128d577613f0ef79335a761a3ecd8da6797154c235e63aa"));

    const std::vector<uint8_t> abc{ 'a', 'b', 'c' };
    EXPECT_EQ(BuildRawDatagram(abc.data(), abc.size()), FromHex("023dbedbca616263"));
}

TEST(Datagram, FragmentsAtTheSizeLimits)
{
    struct Case {
        size_t size;
        size_t datagrams;
        size_t lastSize;
    };
    // A datagram carries up to 1300 - 16 = 1284 bytes of the message, so 1285 bytes need a second
    // one of 16 + 1. Eight full fragments would be 10272 bytes, but that size is already refused
    // with an empty result; the largest accepted is 10271, whose last datagram has 1283 + 16 =
    // 1299 bytes.
    const Case cases[] = {
        { 1, 1, 17 },       { 1284, 1, 1300 },  { 1285, 2, 17 },
        { 2568, 2, 1300 },  { 10271, 8, 1299 }, { 10272, 0, 0 },
        { 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto data = Pattern(c.size);
        const auto datagrams = BuildMessageDatagrams(0, 77, 9, data.data(), c.size);
        ASSERT_EQ(datagrams.size(), c.datagrams);
        if (c.datagrams == 0)
            continue;
        EXPECT_EQ(datagrams.back().size(), c.lastSize);
        std::vector<uint8_t> joined;
        for (size_t i = 0; i < datagrams.size(); ++i) {
            auto d = datagrams[i];
            if (i + 1 < datagrams.size()) {
                EXPECT_EQ(d.size(), kMaxDatagramSize);
            }
            DatagramHeader h;
            ASSERT_EQ(OpenMessageDatagram(d.data(), d.size(), h), DatagramError::None);
            EXPECT_EQ(h.userId, 77u);
            EXPECT_EQ(h.messageNumber, 9u);
            EXPECT_EQ(h.fragmentCount, c.datagrams);
            EXPECT_EQ(h.fragmentIndex, i);
            joined.insert(joined.end(), d.begin() + kDatagramHeaderSize, d.end());
        }
        EXPECT_EQ(joined, data);
    }
}

TEST(Datagram, AnyChangedByteFailsTheCheck)
{
    const auto data = Pattern(40);
    const auto sent = BuildMessageDatagrams(1, 5, 6, data.data(), data.size()).front();
    // Starts at 2 because bytes 0 and 1 lie outside the check. Offsets 2 to 5 damage the stored
    // check value itself, later ones the scrambled bytes.
    for (size_t offset = 2; offset < sent.size(); ++offset) {
        SCOPED_TRACE(offset);
        auto d = sent;
        d[offset] ^= 0x01;
        DatagramHeader h;
        EXPECT_EQ(OpenMessageDatagram(d.data(), d.size(), h), DatagramError::CheckFailed);
    }
}

TEST(Datagram, ScrambleRoundTrips)
{
    // 1294 is the longest scrambled part, a full datagram of 1300 bytes less the 6 before it.
    for (size_t size : { size_t{ 1 }, size_t{ 10 }, size_t{ 1023 }, size_t{ 1024 }, size_t{ 1294 } }) {
        auto bytes = Pattern(size);
        const auto plain = bytes;
        const uint32_t check = ScrambleDatagram(bytes.data(), bytes.size());
        // The check value is that of the plain bytes, so it has to be taken before they are
        // scrambled.
        EXPECT_EQ(check, ComputeCheckValue(plain.data(), plain.size()));
        if (size > 4) {
            EXPECT_NE(bytes, plain);
        }
        EXPECT_TRUE(UnscrambleAndVerify(check, bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, plain);
    }
}

TEST(Datagram, MalformedDatagramsAreRefused)
{
    const auto data = Pattern(10);
    auto good = BuildMessageDatagrams(0, 1, 0, data.data(), data.size()).front();
    DatagramHeader h;

    auto shortOne = good;
    // One byte less than the header.
    shortOne.resize(15);
    EXPECT_EQ(OpenMessageDatagram(shortOne.data(), shortOne.size(), h), DatagramError::TooShort);

    auto raw = good;
    raw[0] = 2;
    EXPECT_EQ(OpenMessageDatagram(raw.data(), raw.size(), h), DatagramError::NotMessage);

    // Filled with 1 so that byte 0 names a message and only the length is wrong.
    std::vector<uint8_t> tooLong(1301, 1);
    EXPECT_EQ(OpenMessageDatagram(tooLong.data(), tooLong.size(), h), DatagramError::TooLong);

    // A sender that scrambles a header naming fragment 3 of 2 is still refused.
    std::vector<uint8_t> bad(20, 0);
    bad[0] = 1;
    bad[14] = 2;
    bad[15] = 3;
    // The check value must be right here, or the datagram would fail the check before its fragment
    // fields count.
    const uint32_t check = ScrambleDatagram(&bad[6], bad.size() - 6);
    std::memcpy(&bad[2], &check, 4);
    EXPECT_EQ(OpenMessageDatagram(bad.data(), bad.size(), h), DatagramError::BadFragment);
}

TEST(Datagram, RawDatagramCheck)
{
    const auto data = Pattern(100);
    auto raw = BuildRawDatagram(data.data(), data.size());
    EXPECT_TRUE(VerifyRawDatagram(raw.data(), raw.size()));
    raw[50] ^= 0x80;
    EXPECT_FALSE(VerifyRawDatagram(raw.data(), raw.size()));
    EXPECT_TRUE(BuildRawDatagram(data.data(), 0).empty());
    // 1296 + 5 = 1301 bytes, one over the datagram limit.
    const auto big = Pattern(1296);
    EXPECT_TRUE(BuildRawDatagram(big.data(), big.size()).empty());
}
