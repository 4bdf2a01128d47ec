/*
 * Checks how the wizard's choices are written to and read back from the registry, and how a stored
 * width, index or id turns into a list entry. The tests that write choices start from a TempHome,
 * in which the choices key does not exist yet. The size and device tests are plain table checks
 * and need no store.
 */
#include "Registry.h"
#include "StoredChoices.h"
#include "TestSupport.h"
#include "WizardTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

TEST(StoredChoices, ValuesAreDecimalTextsReadWithAtoiSemantics)
{
    vortest::TempHome home;
    EXPECT_FALSE(ChoicesKeyExists());
    EXPECT_EQ(ReadChoice(kVideoFrames), std::nullopt);
    ASSERT_TRUE(WriteChoice(kAudioCaptureDevice, -1));
    EXPECT_TRUE(ChoicesKeyExists());
    EXPECT_EQ(RegGetString(RegHive::LocalMachine, "SOFTWARE\\vorlan\\im_call", "AudioCaptureDevice"), "-1");
    const struct {
        const char* text;
        int value;
    } cases[] = { { "abc", 0 }, { "12", 12 }, { "-3", -3 }, { "7x", 7 }, { "", 0 }, { " 15", 15 } };
    // Text without a leading number reads as 0, which stays apart from nullopt for a value never
    // written. "7x" stops at the x and gives 7; " 15" skips the space and gives 15.
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteChoiceText(kVideoFrames, c.text));
        EXPECT_EQ(ReadChoice(kVideoFrames), c.value) << c.text;
    }
}

TEST(StoredChoices, AShortValueDoesNotShortenTheNextRead)
{
    vortest::TempHome home;
    ASSERT_TRUE(WriteChoice(kAudioCaptureDevice, 0));
    ASSERT_TRUE(WriteChoice(kAudioPlayerDevice, 12));
    // The one-character "0" is read before "12", so a length kept from the first read would cut
    // the second to "1".
    EXPECT_EQ(ReadChoice(kAudioCaptureDevice), 0);
    EXPECT_EQ(ReadChoice(kAudioPlayerDevice), 12);
}

TEST(StoredChoices, SizeEntriesPairWidthsWithHeights)
{
    const int heights[] = { 144, 240, 288, 240, 480, 576, 600, 768 };
    const int widths[] = { 176, 320, 352, 360, 640, 720, 800, 1024 };
    for (int entry = 0; entry < kVideoSizeCount; ++entry) {
        EXPECT_EQ(SizeOfEntry(entry).width, widths[entry]);
        EXPECT_EQ(SizeOfEntry(entry).height, heights[entry]);
        // Width alone identifies an entry: the widths all differ, while height 240 belongs to both
        // 320 and 360.
        EXPECT_EQ(SizeEntryOfWidth(widths[entry]), entry);
    }
    EXPECT_EQ(SizeEntryOfWidth(500), -1);
    // Entry numbers below or above the table fall back to entry 0, 176 x 144, whereas an unknown
    // width gives -1.
    EXPECT_EQ(SizeOfEntry(-1).width, 176);
    EXPECT_EQ(SizeOfEntry(-1).height, 144);
    EXPECT_EQ(SizeOfEntry(8).width, 176);
}

TEST(StoredChoices, AStoredIdWinsOverItsIndex)
{
    const std::vector<std::string> ids = { "a", "b", "c", "b" };
    const struct {
        std::optional<int> index;
        std::optional<std::string> id;
        int chosen;
    } cases[] = {
        { 1, std::nullopt, 1 },   // index alone, in range
        { 7, std::nullopt, 0 },   // out of range: the first
        { -1, std::nullopt, 0 },  // no selection stored
        { std::nullopt, std::nullopt, 0 },
        { 0, std::string("c"), 2 },  // the device moved
        { 3, std::string("b"), 3 },  // two of one id: the stored index keeps its own
        { 9, std::string("b"), 1 },
        { 2, std::string("gone"), 2 }, // an id no longer there: the index
        { 2, std::string(""), 2 },
        { 5, std::string("gone"), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseStoredDevice(c.index, c.id, ids), c.chosen) << c.index.value_or(-99) << " " << c.id.value_or("-");
    // With no devices the answer is still 0, so it is a usable index only when the list is not
    // empty.
    EXPECT_EQ(ChooseStoredDevice(0, std::string("a"), {}), 0);
}

TEST(StoredChoices, AKeyThatCannotBeWrittenIsLogged)
{
    vortest::TempHome home;
    // A file where the registry's folder would be: nothing below it can be written.
    const QString folder = QString::fromStdString(RegistryFolder());
    // chopped(1) takes the last character off the folder path, so the file gets the folder's own
    // name. The parent has to exist first or the open fails.
    QDir().mkpath(QFileInfo(folder.chopped(1)).path());
    QFile blocker(folder.chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    vortest::LogCapture log;
    EXPECT_FALSE(WriteChoice(kVideoWidth, 640));
    EXPECT_TRUE(!log.lines(QStringLiteral("cannot store the device choice VideoWidth")).isEmpty());
}

} // namespace
