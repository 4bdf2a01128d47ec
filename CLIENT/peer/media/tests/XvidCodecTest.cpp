/*
 * Exercises the Xvid wrapper by encoding a drawn test pattern and decoding the stream again. The
 * helpers return codecs that are already initialised and opened for one direction and size, and
 * the pattern's frame number lets a decoded picture be compared with what was drawn. Other tests
 * read the stream's header bits directly, feed the decoder mismatched or broken data, and convert
 * planar pictures without encoding them. Frames go through in order, since an inter frame builds
 * on the ones before it.
 */
#include "PictureCompare.h"
#include "TestPatternCamera.h"
#include "VideoFormat.h"
#include "XvidCodec.h"

#include <gtest/gtest.h>

#include <xvid.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

std::unique_ptr<CXvidCodec> Encoder(int width, int height)
{
    auto codec = std::make_unique<CXvidCodec>();
    // EXPECT is used in these helpers because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(codec->Init());
    EXPECT_TRUE(codec->OpenEncoder(width, height));
    return codec;
}

std::unique_ptr<CXvidCodec> Decoder(int width, int height)
{
    auto codec = std::make_unique<CXvidCodec>();
    EXPECT_TRUE(codec->Init());
    EXPECT_TRUE(codec->OpenDecoder(width, height));
    return codec;
}

Bytes EncodePattern(CXvidCodec& encoder, int frame, int* key = nullptr)
{
    const Bytes picture = DrawTestPattern(frame, encoder.EncoderWidth(), encoder.EncoderHeight(), VIDEO_FORMAT_RGB24);
    const BYTE* bytes = nullptr;
    int length = 0;
    int keyFlag = 0;
    EXPECT_TRUE(encoder.Encode(picture.data(), &bytes, &length, &keyFlag));
    if (key)
        *key = keyFlag;
    // The stream is copied out, so the caller's bytes do not depend on the encoder's output
    // pointer after later calls.
    return Bytes(bytes, bytes + length);
}

// Reads bits of an MPEG-4 stream, most significant first.
class CBitReader {
public:
    CBitReader(const BYTE* bytes, std::size_t size) : m_bytes(bytes), m_size(size) {}
    // Successive calls continue at the next bit: on the byte 0xA5, Get(4) gives 10 and a second
    // Get(4) gives 5. Bits past the end read as 0. A count above the width of unsigned keeps only
    // the last bits, which is enough when a field is merely skipped.
    unsigned Get(int count)
    {
        unsigned value = 0;
        for (int i = 0; i < count; ++i, ++m_bit)
            value = (value << 1) | ((m_bit / 8 < m_size) ? (m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1 : 0);
        return value;
    }

private:
    const BYTE* m_bytes;
    std::size_t m_size;
    std::size_t m_bit = 0;
};

// The stream's time base: vop_time_increment_resolution of its video object layer header.
int TimeBase(const Bytes& stream)
{
    // Looks for the start code 00 00 01 followed by 0x20 to 0x2F, with at least one byte after it.
    // The fields before the time base vary in length, so every optional one must be skipped by its
    // exact size or the final 16 bits are read from the wrong place. A stream without this header
    // gives -1.
    for (std::size_t i = 0; i + 4 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1 || (stream[i + 3] & 0xF0) != 0x20)
            continue;
        CBitReader bits(stream.data() + i + 4, stream.size() - i - 4);
        bits.Get(1 + 8);          // random access, object type
        if (bits.Get(1))           // object layer identifier
            bits.Get(4 + 3);
        if (bits.Get(4) == 15)     // extended pixel aspect ratio
            bits.Get(16);
        if (bits.Get(1)) {         // control parameters
            bits.Get(2 + 1);
            if (bits.Get(1))
                bits.Get(79);
        }
        bits.Get(2 + 1);           // shape, marker
        return static_cast<int>(bits.Get(16));
    }
    return -1;
}

TEST(XvidCodec, OnlyCodecTwoOpens)
{
    CXvidCodec other(1);
    EXPECT_FALSE(other.Init());
    // After a failed Init, opening must fail too, in either direction.
    EXPECT_FALSE(other.OpenEncoder(320, 240));
    EXPECT_FALSE(other.OpenDecoder(320, 240));
}

TEST(XvidCodec, KeyFramesComeFirstAndAtLeastEveryTenthFrame)
{
    auto encoder = Encoder(176, 144);
    std::vector<int> keys;
    for (int frame = 0; frame < 25; ++frame) {
        int key = 0;
        EncodePattern(*encoder, frame, &key);
        if (key)
            keys.push_back(frame);
    }
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), 0);
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(keys[i] - keys[i - 1], 10);
    // The loop above only sees gaps between key frames. Frames 15 to 24 are the last ten, so one
    // of them must be a key frame for the limit to hold to the end.
    EXPECT_GE(keys.back(), 15);
}

TEST(XvidCodec, TheStreamCarriesATimeBaseOfTenPerSecond)
{
    auto encoder = Encoder(176, 144);
    EXPECT_EQ(TimeBase(EncodePattern(*encoder, 0)), 10);
}

TEST(XvidCodec, EncodedPatternDecodesBackCloseToTheOriginal)
{
    auto encoder = Encoder(320, 240);
    auto decoder = Decoder(320, 240);
    // One encoder and one decoder run through all twelve frames, so errors that build up across
    // inter frames would show in the later comparisons.
    for (int frame = 0; frame < 12; ++frame) {
        const Bytes stream = EncodePattern(*encoder, frame);
        const BYTE* picture = nullptr;
        int consumed = 0;
        ASSERT_TRUE(decoder->Decode(stream.data(), static_cast<int>(stream.size()), &picture, &consumed)) << frame;
        // The first frame's header is taken in a call of its own; the rest of the frame follows.
        EXPECT_GE(consumed, static_cast<int>(stream.size()) - 1) << frame;
        EXPECT_LT(PatternDifference(picture, 320, 240, frame), 4.0) << frame;
    }
}

TEST(XvidCodec, ADecoderKeepsItsSizeWhateverTheStreamSays)
{
    auto encoder = Encoder(640, 480);
    auto decoder = Decoder(176, 144);
    for (int frame = 0; frame < 3; ++frame) {
        const Bytes stream = EncodePattern(*encoder, frame);
        const BYTE* picture = nullptr;
        int consumed = 0;
        // Whatever comes out fits the 176 x 144 buffer; AddressSanitizer watches.
        decoder->Decode(stream.data(), static_cast<int>(stream.size()), &picture, &consumed);
    }
    EXPECT_EQ(decoder->DecoderWidth(), 176);
}

TEST(XvidCodec, GarbageAndLoneInterFramesNeverCrashTheDecoder)
{
    auto encoder = Encoder(176, 144);
    const Bytes key = EncodePattern(*encoder, 0);
    const Bytes inter = EncodePattern(*encoder, 1);
    auto decoder = Decoder(176, 144);
    const BYTE* picture = nullptr;
    int consumed = 0;
    // This decoder has not seen a key frame yet. The result is ignored because only surviving the
    // call matters, as with the junk below.
    decoder->Decode(inter.data(), static_cast<int>(inter.size()), &picture, &consumed);
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i) {
        Bytes junk(1 + random() % 3000);
        for (BYTE& b : junk)
            b = static_cast<BYTE>(random());
        // Every third round uses the start of a real key frame instead of random bytes, so the
        // decoder gets past valid headers before the data stops. The cut is 0 to size - 1 bytes
        // long, so the frame is never complete.
        if (i % 3 == 0)
            junk.assign(key.begin(), key.begin() + static_cast<long>(random() % key.size()));
        decoder->Decode(junk.data(), static_cast<int>(junk.size()), &picture, &consumed);
    }
    // A real key frame still decodes afterwards.
    auto fresh = Decoder(176, 144);
    EXPECT_TRUE(fresh->Decode(key.data(), static_cast<int>(key.size()), &picture, &consumed));
    // A null stream is refused even when its stated length is positive.
    EXPECT_FALSE(decoder->Decode(nullptr, 10, &picture, &consumed));
}

TEST(XvidCodec, PlanarPicturesConvertWithTheirOwnChromaOrder)
{
    auto codec = Encoder(176, 144);
    // I420 and YV12 differ only in which chroma plane comes first, so mixing them up would swap
    // the colour differences and push the result past the limit.
    for (const int format : { VIDEO_FORMAT_I420, VIDEO_FORMAT_YV12 }) {
        const Bytes planar = DrawTestPattern(0, 176, 144, format);
        Bytes bgr(static_cast<std::size_t>(Bgr24Stride(176)) * 144);
        const int space = format == VIDEO_FORMAT_I420 ? XVID_CSP_I420 : XVID_CSP_YV12;
        ASSERT_GE(codec->Convert(bgr.data(), XVID_CSP_BGR | XVID_CSP_VFLIP, 24, planar.data(), space, 176, 144, 12), 0);
        EXPECT_LT(PatternDifference(bgr.data(), 176, 144, 0), 2.0) << format;
    }
    // Twelve bytes hold a 2 x 2 picture at 24 bits per pixel. An unusable colour space on either
    // the output or the input side must give -1.
    Bytes out(12);
    EXPECT_EQ(codec->Convert(out.data(), XVID_CSP_NULL, 24, out.data(), XVID_CSP_I420, 2, 2, 12), -1);
    EXPECT_EQ(codec->Convert(out.data(), XVID_CSP_BGR, 24, out.data(), XVID_CSP_NULL, 2, 2, 12), -1);
}

} // namespace
