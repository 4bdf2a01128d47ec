/*
 * Checks how the stored call settings become capture parameters. Each case starts in a temporary
 * home, writes text values under the key, and reads them all back through one call. A missing or
 * unsupported text falls back to 176 x 144, rate 3 and device 0 without making the read fail; only
 * a missing key gives result 0.
 */
#include "Registry.h"
#include "TestSupport.h"
#include "VideoSettings.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr const char* kKey = "SOFTWARE\\vorlan\\im_call";

struct Read {
    int result;
    int width, height, rate, device, codec;
};

Read ReadNow()
{
    // The -1 values mark outputs the reader left untouched, since no expected setting is negative.
    Read r{ 0, -1, -1, -1, -1, -1 };
    r.result = ReadVideoSettings(&r.width, &r.height, &r.rate, &r.device, &r.codec);
    return r;
}

TEST(VideoSettings, WithoutTheKeyNothingIsRead)
{
    vortest::TempHome home;
    const Read r = ReadNow();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.width, -1);
    EXPECT_EQ(r.rate, -1);
}

TEST(VideoSettings, StoredTextsMapToCaptureSizesRatesAndDevices)
{
    const struct {
        std::optional<const char*> width, frames, device;
        int expectWidth, expectHeight, expectRate, expectDevice;
    } cases[] = {
        { "320", "6", "1", 320, 240, 6, 1 },
        { "352", "9", "0", 352, 288, 9, 0 },
        { "360", "12", "2", 360, 240, 12, 2 },
        { "640", "3", "0", 640, 480, 3, 0 },
        { "720", "12", "0", 720, 576, 12, 0 },
        { "176", "6", "0", 176, 144, 6, 0 },
        { "1024", "15", "-1", 176, 144, 3, 0 },
        { "800", "abc", "x", 176, 144, 3, 0 },
        { std::nullopt, std::nullopt, std::nullopt, 176, 144, 3, 0 },
    };
    for (const auto& c : cases) {
        // A home per case keeps stored values apart; the case without texts would otherwise find
        // those of the case before it.
        vortest::TempHome home;
        // This value is written in every case so that the key exists even when the three optional
        // texts are absent.
        ASSERT_TRUE(RegSetString(RegHive::LocalMachine, kKey, "VideoCodec", "1"));
        if (c.width)
            RegSetString(RegHive::LocalMachine, kKey, "VideoWidth", *c.width);
        if (c.frames)
            RegSetString(RegHive::LocalMachine, kKey, "VideoFrames", *c.frames);
        if (c.device)
            RegSetString(RegHive::LocalMachine, kKey, "VideoDevice", *c.device);
        const Read r = ReadNow();
        const std::string what = c.width.value_or("none");
        EXPECT_EQ(r.result, 1) << what;
        EXPECT_EQ(r.width, c.expectWidth) << what;
        EXPECT_EQ(r.height, c.expectHeight) << what;
        EXPECT_EQ(r.rate, c.expectRate) << what;
        EXPECT_EQ(r.device, c.expectDevice) << what;
        // The engine encodes with codec 2 whatever the wizard stored.
        EXPECT_EQ(r.codec, 2) << what;
    }
}

} // namespace
