/*
 * Checks how stored chat records become rows for display. Store writes a message in its wire form
 * through SaveMessageRecord, and ReadNewer then fetches rows for what was added since the last
 * read. The row object remembers how far it has read and keeps the rows, which can be found or
 * dropped by key until Clear forgets both.
 */
#include "ChatRecordRows.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "OwnStoreTest.h"
#include "TestSupport.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ChatRecordRowsTest : public OwnStoreTest {
protected:
    void SetUp() override
    {
        // Resetting the global settings keeps values from an earlier test out; the name set here
        // is the one that own records show in their name line.
        g_Settings = GlobalSettings();
        SetRecordText(g_Settings.szSignName, Utf8ToGbk("甲方"));
        OwnStoreTest::SetUp();
    }

    // Both directions are saved under the same pair of kOwn and kPeer; only src and dst tell who
    // sent the message. The time is the same for each record, so the order of rows comes from the
    // order of storing.
    static void Store(std::uint32_t src, std::uint32_t dst, const std::string& content, const std::string& tail = {})
    {
        const std::string wire = "MSG -tid 'msg_00010002_00001' -type 'html' -src '" + std::to_string(src) + "' -dst '"
            + std::to_string(dst) + "' -timenow '20261214100000' -content '" + content + "'" + tail + "\n";
        SaveMessageRecord(kOwn, kPeer, wire.c_str());
    }

    static std::vector<std::string> Texts(const std::vector<const ChatRecordRow*>& rows)
    {
        std::vector<std::string> texts;
        for (const ChatRecordRow* row : rows)
            texts.push_back(row->text);
        return texts;
    }

    std::vector<const ChatRecordRow*> ReadNewer(std::size_t count = 3)
    {
        return m_rows.ReadNewer(kPeer, Utf8ToGbk("乙方"), count);
    }

    CChatRecordRows m_rows;
};

} // namespace

TEST_F(ChatRecordRowsTest, EachReadBringsOnlyTheNewestRecordsNotReadBefore)
{
    for (const char* text : {"one", "two", "three", "four"})
        Store(kPeer, kOwn, text);
    EXPECT_EQ(Texts(ReadNewer()), (std::vector<std::string>{"two", "three", "four"})) << "the newest three";
    // "one" was beyond the limit of three and isn't delivered later either, because the read
    // position has moved past it.
    EXPECT_TRUE(ReadNewer().empty());

    SaveMessageRecord(kOwn, kPeer, "MSG -content 'no time'\n");
    Store(kOwn, kPeer, "five");
    EXPECT_EQ(Texts(ReadNewer()), std::vector<std::string>{"five"}) << "a record without its time is passed over";
    EXPECT_TRUE(ReadNewer().empty()) << "and not read again";

    m_rows.Clear();
    // The store still holds six records. The newest three are "four", the one without a time and
    // "five"; the second counts toward the limit but gives no row, which leaves two.
    EXPECT_EQ(ReadNewer().size(), 2u) << "after the records were deleted reading starts from the first";
}

TEST_F(ChatRecordRowsTest, ARowNamesItsSenderAndKeepsThePicturesOfThePictureFolder)
{
    Store(kPeer, kOwn, "a?b?c?", " -img1 'x.gif' -img1pos '1' -img2 '..' -img2pos '3' -img3 'z.gif' -img3pos '5'");
    Store(kOwn, kPeer, "mine");
    const std::vector<const ChatRecordRow*> rows = ReadNewer();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(GbkToUtf8(rows[0]->nameLine), "乙方 2026-12-14 10:00:00");
    EXPECT_EQ(GbkToUtf8(rows[1]->nameLine), "甲方 2026-12-14 10:00:00");
    EXPECT_EQ(GbkToUtf8(rows[0]->shown), "a[图片]b[图片]c[图片]");
    // The marks stand at 1, 3 and 5. The name '..' is refused, and position 3 goes with it so that
    // positions and paths stay in step, while the shown text keeps all three marks.
    EXPECT_EQ(rows[0]->positions, (std::vector<int>{1, 5})) << "a name that is no file name goes with its picture";
    ASSERT_EQ(rows[0]->paths.size(), 2u);
    EXPECT_TRUE(rows[0]->paths[1].ends_with("z.gif")) << rows[0]->paths[1];
}

TEST_F(ChatRecordRowsTest, ARowIsFoundByItsKeyUntilItIsDropped)
{
    Store(kPeer, kOwn, "kept");
    Store(kPeer, kOwn, "dropped");
    const std::vector<const ChatRecordRow*> rows = ReadNewer();
    ASSERT_EQ(rows.size(), 2u);
    // Both keys are taken before Drop, since KeyOf needs the row itself.
    const quintptr keptKey = CChatRecordRows::KeyOf(*rows[0]);
    const quintptr droppedKey = CChatRecordRows::KeyOf(*rows[1]);
    m_rows.Drop(droppedKey);
    EXPECT_EQ(m_rows.Find(droppedKey), nullptr);
    // Dropping one row must leave the key of the other valid.
    const ChatRecordRow* kept = m_rows.Find(keptKey);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->text, "kept");
    m_rows.Clear();
    EXPECT_EQ(m_rows.Find(keptKey), nullptr);
}
