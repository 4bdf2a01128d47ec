/*
 * Checks the byte-level behaviour of two codecs: TCmdStream, a cursor over a caller's buffer, and
 * the FieldCodec functions, which work on strings. The stream cases write into a local array, then
 * look at its bytes or read them back, watching the position and the data size separately. The
 * codec cases mostly build their input with the encoders and hand it to the decoders, some of it
 * cut short. Both put the low byte of a number first, but a stream text carries a 2-byte length
 * and a codec field a 4-byte one.
 */
#include "CmdStream.h"
#include "FieldCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace updater;

TEST(CmdStream, WritesLittleEndianAndDropsWhatDoesNotFit)
{
    uint8_t buffer[12] = {};
    TCmdStream s;
    // Only 11 of the 12 bytes are offered, so the last one must still be 0 at the end.
    s.SetWriteBuffer(buffer, 11);
    s.WriteWord(16);
    s.WriteWord(0);
    s.WriteInteger(0x11223344);
    s.WriteByte(0xAB);
    s.WriteInteger(0x55667788); // 2 bytes of room left: dropped
    // The 2-byte length alone would just fit in the room left; the word written next proves that
    // the room is still free.
    s.WriteText("abc");         // dropped whole, not as a bare length
    s.WriteWord(0xCDEF);
    const uint8_t expected[11] = { 16, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xAB, 0xEF, 0xCD };
    EXPECT_EQ(s.DataSize(), 11);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 11), std::vector<uint8_t>(expected, expected + 11));
    EXPECT_EQ(buffer[11], 0);
}

TEST(CmdStream, OverwriteKeepsTheDataSize)
{
    uint8_t buffer[8] = {};
    TCmdStream s;
    s.SetWriteBuffer(buffer, sizeof buffer);
    s.WriteInteger(0xFFFFFFFF);
    EXPECT_EQ(s.Seek(0, 0), 0);
    // With true the data size stays at 4, although the write ends at position 2.
    s.WriteWord(0x0102, true);
    EXPECT_EQ(s.DataSize(), 4);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(buffer[0], 0x02);
    EXPECT_EQ(buffer[1], 0x01);
    EXPECT_EQ(buffer[2], 0xFF);
}

TEST(CmdStream, ReadsPastTheDataGiveTheDefault)
{
    const uint8_t data[6] = { 1, 2, 3, 4, 5, 6 };
    TCmdStream s;
    s.SetReadBuffer(data, sizeof data);
    EXPECT_EQ(s.ReadInteger(0), 0x04030201);
    EXPECT_EQ(s.ReadInteger(0), 0); // 2 bytes before the end
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(s.ReadCardinal(7), 7u);
    // The two failed reads left the position at 4, so bytes 5 and 6 are still there to be read.
    EXPECT_EQ(s.ReadWord(0), 0x0605);
    EXPECT_EQ(s.ReadByte(9), 9);
    uint8_t out[2] = {};
    EXPECT_FALSE(s.ReadBuffer(out, 1));
    s.WriteByte(1); // a read stream takes no writes
    EXPECT_EQ(s.DataSize(), 6);
}

TEST(CmdStream, TextsAndTheirShortForms)
{
    uint8_t buffer[64] = {};
    TCmdStream w;
    w.SetWriteBuffer(buffer, sizeof buffer);
    w.WriteText("hello");
    w.WriteText("");
    EXPECT_EQ(w.DataSize(), 9);

    TCmdStream r;
    r.SetReadBuffer(buffer, w.DataSize());
    EXPECT_EQ(r.ReadText(), "hello");
    EXPECT_EQ(r.ReadText(), "");

    const uint8_t shortText[] = { 3, 'x', 'y', 'z', 5, 'a' };
    r.SetReadBuffer(shortText, sizeof shortText);
    EXPECT_EQ(r.ReadShortText(), "xyz");
    EXPECT_EQ(r.ReadShortText(), ""); // announces 5, holds 1
}

TEST(CmdStream, SeekIsClampedAndSetDataSizeRereadsTheBuffer)
{
    uint8_t buffer[16] = {};
    TCmdStream s;
    s.SetWriteBuffer(buffer, sizeof buffer);
    s.WriteInteger(5);
    EXPECT_EQ(s.Seek(-10, 1), 0);
    // Seeks stop at the data size, 4 here, not at the 16 bytes of the buffer.
    EXPECT_EQ(s.Seek(100, 0), 4);
    EXPECT_EQ(s.Seek(-1, 2), 3);
    buffer[4] = 9;
    // Takes the byte stored directly at index 4 into the data and rewinds: the position was 3, yet
    // the next read starts at 0.
    s.SetDataSize(5);
    EXPECT_EQ(s.ReadInteger(0), 5);
    EXPECT_EQ(s.ReadByte(0), 9);
    s.SetDataSize(1000);
    EXPECT_EQ(s.DataSize(), 16);
}

TEST(FieldCodec, IntegerTextsAndFields)
{
    // The explicit length 4 is needed because the literal holds zero bytes, where the plain
    // constructor would stop.
    EXPECT_EQ(EncodeInt32Text(52), std::string("\x34\0\0\0", 4));
    EXPECT_EQ(DecodeInt32Text(EncodeInt32Text(-2)), -2);
    EXPECT_EQ(DecodeInt32Text("abc"), 0);
    EXPECT_EQ(EncodeField("hi"), std::string("\x02\0\0\0hi", 6));
    EXPECT_TRUE(IsTag644(EncodeInt32Text(644) + "x"));
    EXPECT_FALSE(IsTag644("\x84\x02"));
}

TEST(FieldCodec, DecodeFieldEdges)
{
    struct Case {
        const char* what;
        std::string rest;
        std::string field;
        std::string left;
    };
    // A length of 10 over 3 bytes yields those 3, while a negative or incomplete length leaves
    // both strings empty.
    const Case cases[] = {
        { "whole", EncodeField("ab") + "tail", "ab", "tail" },
        { "short", EncodeInt32Text(10) + "abc", "abc", "" },
        { "negative", EncodeInt32Text(-1) + "abc", "", "" },
        { "no length", std::string("\x01\x00", 2), "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string rest = c.rest;
        std::string field = "old";
        DecodeField(rest, field);
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(rest, c.left);
    }
}

TEST(FieldCodec, DecodeFieldsKeepsOrDropsEmptyOnes)
{
    const std::string text = EncodeField("a") + EncodeField("") + EncodeField("b");
    std::vector<std::string> list{ "stale" };
    DecodeFields(text, list, false, 0);
    EXPECT_EQ(list, (std::vector<std::string>{ "a", "b" }));
    DecodeFields(text, list, true, 0);
    EXPECT_EQ(list, (std::vector<std::string>{ "a", "", "b" }));
    // With 4 as the last argument, the three decoded fields are followed by an empty one to make
    // four.
    DecodeFields(text, list, true, 4);
    EXPECT_EQ(list, (std::vector<std::string>{ "a", "", "b", "" }));
}

TEST(FieldCodec, FindTaggedField)
{
    std::vector<std::string> list{ EncodeInt32Text(7) + "seven", EncodeInt32Text(644) + "ok", "xy" };
    std::string value;
    EXPECT_TRUE(FindTaggedField(list, 644, value, false));
    EXPECT_EQ(value, "ok");
    EXPECT_EQ(list.size(), 3u);
    EXPECT_TRUE(FindTaggedField(list, 7, value, true));
    EXPECT_EQ(value, "seven");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(FindTaggedField(list, 8, value, false));
}
