/*
 * Checks the storage layers from the bottom up: bounds-checked access to memory and files, record
 * arrays, linked blocks, the hash table, and a set of 32-bit values. Most tests work at the last
 * valid position and then just past it, where an exception is expected. The file tests close an
 * object by ending its scope and open the same file again to see what was really stored.
 */
#include "DWORDBloomFilter.h"
#include "DataStructures.h"
#include "IOHandler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace updater;

TEST(MemoryHandle, TypedAccessIsLittleEndianAndBoundsChecked)
{
    std::vector<uint8_t> memory(16, 0);
    TMemoryHandle h(memory.data(), static_cast<int64_t>(memory.size()));
    h.WriteDWord(0, 0x11223344);
    h.WriteWord(4, 0xA1B2);
    h.WriteString(6, "xyz");
    EXPECT_EQ(memory[0], 0x44);
    EXPECT_EQ(memory[4], 0xB2);
    EXPECT_EQ(h.ReadInteger(0), 0x11223344);
    EXPECT_EQ(h.ReadString(6), "xyz");
    // The string was written at 6, yet "y" is at 9: two bytes come before the characters, so "xyz"
    // occupies bytes 6 to 10.
    EXPECT_TRUE(h.CompareBuffer(9, "yz", 2));
    EXPECT_FALSE(h.CompareBuffer(8, "yz", 2));

    try {
        // Offset 14 plus 4 bytes is 18, past the size of 16. The message must name all three
        // numbers.
        h.ReadDWord(14);
        FAIL() << "read past the end";
    } catch (const EIOBaseHandle& e) {
        EXPECT_STREQ(e.what(), "操作内存越界:OffSet 14 ; Len 4 ; Size 16");
    }
    EXPECT_THROW(h.Fill(10, 7, 0xFF), EIOBaseHandle);
    EXPECT_THROW(h.WriteString(15, "ab"), EIOBaseHandle);
    EXPECT_THROW(h.SetSize(17), EIOBaseHandle);
    // The refused Fill covered bytes 10 to 16, so a zero here shows that the range is checked
    // before anything is written.
    EXPECT_EQ(memory[15], 0);
}

TEST(MemoryStore, ResizeKeepsTheCommonPart)
{
    TMemoryStore s(4);
    s.WriteDWord(0, 0xCAFEBABE);
    s.SetSize(8);
    EXPECT_EQ(s.GetSize(), 8);
    EXPECT_EQ(s.ReadDWord(0), 0xCAFEBABEu);
    s.SetSize(2);
    // The low bytes come first, so cutting 0xCAFEBABE to two bytes leaves 0xBABE.
    EXPECT_EQ(s.ReadWord(0), 0xBABE);
    EXPECT_THROW(s.ReadWord(1), EIOBaseHandle);
}

TEST(FileStorage, MappedAndStreamFilesKeepTheirBytes)
{
    QTemporaryDir dir;
    const std::string mapped = dir.filePath("mapped.bin").toStdString();
    {
        TMemoryFile f(mapped, 64);
        f.WriteDWord(60, 77);
        // The last valid place for four bytes is 60; from 62 they would end at 66, beyond 64.
        EXPECT_THROW(f.ReadDWord(62), EIOBaseHandle);
    }
    {
        // Size 0 means taking the size the file already has.
        TMemoryFile f(mapped, 0);
        EXPECT_EQ(f.GetSize(), 64);
        EXPECT_EQ(f.ReadDWord(60), 77u);
    }
    const std::string streamed = dir.filePath("stream.bin").toStdString();
    {
        TIOStreamFile f(streamed, true, 32);
        f.Fill(0, 32, 0xFF);
        f.WriteString(4, "abc");
    }
    // Opened without creating, so the 32 bytes and their content come from the file.
    TIOStreamFile f(streamed, false, 0);
    EXPECT_EQ(f.GetSize(), 32);
    EXPECT_EQ(f.ReadString(4), "abc");
    EXPECT_EQ(f.ReadByte(31), 0xFF);
    EXPECT_THROW(f.ReadDWord(30), EIOBaseHandle);
}

// Of the 0x30000 bytes, the first 0x20000 are not used for records. The remaining 0x10000 hold
// 16384 records of 4 bytes, and record 16383 starts at 0x20000 + 65532 = 0x2FFFC.
TEST(IOArray, OverCallerMemoryCountsRecordsFromTheRoom)
{
    std::vector<uint8_t> memory(0x30000);
    auto array = TIOArray::CreateOverMemory(memory.data(), true, 4, static_cast<uint32_t>(memory.size()));
    EXPECT_EQ(array->RecordCount(), 16384u);
    const uint8_t record[4] = { 1, 2, 3, 4 };
    array->WriteRecord(16383, record);
    EXPECT_EQ(memory[0x2FFFC], 1);
    // The vector began as zeros, so creating the array filled this part in front of the records.
    EXPECT_EQ(memory[8], 0xFF);
    EXPECT_THROW(array->WriteRecord(16384, record), EIOBaseHandle);
}

TEST(IOArray, FileReopensWithItsHeader)
{
    QTemporaryDir dir;
    const std::string name = dir.filePath("array.bin").toStdString();
    const uint8_t record[8] = { 9, 8, 7, 6, 5, 4, 3, 2 };
    {
        auto array = TIOArray::CreateOverFile(name, false, true, 10, 8);
        array->WriteRecord(3, record);
    }
    // Count and record size are passed as 0, so both must be read from the header in the file.
    auto array = TIOArray::CreateOverFile(name, true, false, 0, 0);
    EXPECT_EQ(array->RecordCount(), 10u);
    EXPECT_EQ(array->RecordSize(), 8u);
    uint8_t out[8] = {};
    array->ReadRecord(3, out);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[7], 2);
}

TEST(BlockLinkedLists, BlocksAreReusedAndTheRoomIsCapped)
{
    auto lists = TIOBlockLinkedLists::CreateInMemory(4, 2, 4);
    EXPECT_EQ(lists->MaxBlockCount(), 2u);
    // An empty list. GetFreeItem takes the head by reference and sets it when it adds a block, so
    // the same variable must be used for the whole life of the list.
    uint32_t head = kNilPosition;
    const uint32_t keys[5] = { 10, 11, 12, 13, 14 };
    for (int i = 0; i < 4; ++i) {
        const int64_t slot = lists->GetFreeItem(head);
        ASSERT_GE(slot, 0);
        lists->WriteItem(static_cast<uint32_t>(slot), &keys[i]);
    }
    EXPECT_EQ(lists->BlocksInUse(), 2u);
    EXPECT_EQ(lists->ItemsInUse(), 4u);
    // Two blocks of two items are full, so a fifth item finds neither a free slot nor a free
    // block.
    EXPECT_THROW(lists->GetFreeItem(head), EIOBlockLinkedLists);

    const auto key = reinterpret_cast<const uint8_t*>(&keys[2]);
    EXPECT_GE(lists->FindItem(head, key), 0);
    EXPECT_TRUE(lists->DeleteItem(head, key));
    EXPECT_FALSE(lists->DeleteItem(head, key));
    EXPECT_LT(lists->FindItem(head, key), 0);
    EXPECT_TRUE(lists->DeleteItem(head, reinterpret_cast<const uint8_t*>(&keys[3])));
    // Both items of one block gone: the block went back to the free list.
    EXPECT_EQ(lists->BlocksInUse(), 1u);
    EXPECT_EQ(lists->ItemsInUse(), 2u);
    // The first key must still be reachable from head after the other block has left the list.
    EXPECT_GE(lists->FindItem(head, reinterpret_cast<const uint8_t*>(&keys[0])), 0);
    EXPECT_THROW(lists->InsertNode(head + 4), EIOBlockLinkedLists);
}

TEST(HashTable, CreationChecksAndKeyHash)
{
    THashTableCreateRecord bad;
    bad.bucketCount = 0;
    bad.itemSize = 4;
    bad.itemCapacity = 4;
    bad.itemsPerBlock = 1;
    bad.keyLength = 4;
    EXPECT_THROW(TIOHashTable{ bad }, EIOHashTable);
    THashTableCreateRecord noFile = bad;
    // A valid bucket count leaves the missing file name as the reason for refusal.
    noFile.bucketCount = 4;
    noFile.storageKind = skMappedFile;
    EXPECT_THROW(TIOHashTable{ noFile }, EIOHashTable);

    const uint8_t five[5] = { 0x01, 0x02, 0x03, 0x04, 0x05 };
    // The first four bytes are read low byte first, and the fifth is added shifted by 8:
    // 0x04030201 + 0x500 = 0x04030701.
    EXPECT_EQ(TIOHashTable::DefaultHash(five, 5), 0x04030201u + (0x05u << 8));
    const uint8_t three[3] = { 0xAA, 0x01, 0x02 };
    // For three bytes the first goes to the top byte, while the other two form the low word, low
    // byte first.
    EXPECT_EQ(TIOHashTable::DefaultHash(three, 3), 0xAA000201u);
    const uint8_t two[2] = { 0x01, 0x02 };
    EXPECT_EQ(TIOHashTable::DefaultHash(two, 2), 0x0201u);
}

TEST(HashTable, ItemsWithKeysInsideThem)
{
    THashTableCreateRecord r;
    r.bucketCount = 7;
    r.itemSize = 12;
    r.itemCapacity = 40;
    r.itemsPerBlock = 2;
    r.keyLength = 4;
    // The key is the third number of each item. Add receives the whole item and takes the key from
    // it, while Find receives the bare key.
    r.keyOffset = 8;
    TIOHashTable table(r);
    // Twenty items in 7 buckets put at least three into one of them, more than a block of two
    // holds, so chains of blocks are covered too.
    for (uint32_t k = 1; k <= 20; ++k) {
        uint32_t item[3] = { k * 100, k * 1000, k };
        const int64_t pos = table.Add(item, false);
        ASSERT_GE(pos, 0);
        table.WriteItem(static_cast<uint32_t>(pos), item);
    }
    for (uint32_t k = 1; k <= 20; ++k)
        EXPECT_GE(table.Find(&k), 0) << k;
    const uint32_t missing = 21;
    EXPECT_LT(table.Find(&missing), 0);
    const auto status = table.GetStatus();
    EXPECT_EQ(status.itemsInUse, 20u);
    EXPECT_EQ(status.creation.bucketCount, 7u);
}

TEST(DWORDBloomFilter, ExactSet)
{
    TDWORDBloomFilter set(100000);
    EXPECT_FALSE(set.Contains(7, false));
    EXPECT_TRUE(set.Add(7));
    EXPECT_TRUE(set.Contains(7, false));
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_FALSE(set.Contains(100007, true));
    // 100007 is 7 + 100000 and was never added. The quick form still reports it; passing true asks
    // for an exact comparison, which tells the two apart.
    EXPECT_TRUE(set.Contains(100007, false));
    EXPECT_TRUE(set.Add(7));
    // Adding a value again succeeds and is counted again, so Count is the number of additions, not
    // of distinct values.
    EXPECT_EQ(set.Count(), 2u);
    EXPECT_FALSE(set.Add(0xFFFFFFFFu));
    EXPECT_FALSE(set.Contains(0xFFFFFFFFu, true));
}

TEST(DWORDBloomFilter, FullSetRefusesMore)
{
    TDWORDBloomFilter set(3);
    EXPECT_TRUE(set.Add(1));
    EXPECT_TRUE(set.Add(2));
    EXPECT_TRUE(set.Add(3));
    EXPECT_FALSE(set.Add(4));
    // The refused value leaves no trace, not even for the quick form.
    EXPECT_FALSE(set.Contains(4, false));
    EXPECT_EQ(set.Count(), 3u);
}
