/*
 * Builds a fixed-record array, chained block lists and a hash table on top of them, each inside
 * one storage that may be a file or memory. Links and item positions are byte offsets from the
 * start of the storage, not pointers, so they stay valid when a file is reopened. The hash table
 * hashes a key to a bucket, reads that bucket's list head from the array and lets the block lists
 * search or extend the chain; a changed head must be written back to the array. Adding is two
 * steps: reserve a slot, then write the item into it.
 */
#include "DataStructures.h"

#include <sys/stat.h>

#include <vector>

namespace updater {
namespace {

// A failed stat for whatever reason counts as a missing file, which makes the callers create a
// fresh structure.
bool FileExists(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

// Offsets inside a structure are 32-bit, so a size is computed in 64 bits and refused here before
// narrowing could wrap it.
uint32_t CheckedStructSize(uint64_t size)
{
    if (size > 0xFFFFFFFFull)
        throw EIOBaseHandle("structure larger than 4 GiB: " + std::to_string(size));
    return static_cast<uint32_t>(size);
}

// Heads are kept as little-endian bytes, whatever the byte order of the host; WriteHead is the
// exact inverse.
uint32_t ReadHead(TIOArray& buckets, uint32_t bucket)
{
    uint8_t b[4];
    buckets.ReadRecord(bucket, b);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16)
        | (static_cast<uint32_t>(b[3]) << 24);
}

void WriteHead(TIOArray& buckets, uint32_t bucket, uint32_t head)
{
    const uint8_t b[4] = { static_cast<uint8_t>(head), static_cast<uint8_t>(head >> 8),
                           static_cast<uint8_t>(head >> 16), static_cast<uint8_t>(head >> 24) };
    buckets.WriteRecord(bucket, b);
}

// 0xFF is the empty state throughout: a bucket head filled with it equals kNilPosition, and a slot
// filled with it passes the default free test.
void FillWhole(TIOBase& storage)
{
    storage.Fill(0, static_cast<uint32_t>(storage.GetSize()), 0xFF);
}

} // namespace

std::unique_ptr<TIOBase> OpenStructStorage(TStorageKind kind, const std::string& fileName, bool createNew,
                                           int64_t size, bool& created)
{
    // When created comes back true the caller has to initialise the contents, because nothing is
    // laid out here.
    created = createNew || !FileExists(fileName);
    switch (kind) {
    case skMappedFile:
        return std::make_unique<TMemoryFile>(fileName, created ? size : 0);
    case skStreamFile:
        return std::make_unique<TIOStreamFile>(fileName, created, created ? size : 0);
    case skOwnMemory:
        created = true;
        return std::make_unique<TMemoryStore>(size);
    // Structures over caller memory are built by the CreateOverMemory functions, which have the
    // pointer; this kind falls through to the throw.
    case skCallerMemory:
        break;
    }
    throw EIOBaseHandle("storage kind needs caller memory");
}

// ---- TIOArray

TIOArray::TIOArray(std::unique_ptr<TIOBase> storage, TStorageKind kind, bool initialise, uint32_t recordCount,
                   uint32_t recordSize)
    : m_storage(std::move(storage))
    , m_kind(kind)
    , m_recordCount(recordCount)
    , m_recordSize(recordSize)
{
    if (initialise) {
        // The fill covers the header as well, so it must come before the two header writes.
        FillWhole(*m_storage);
        m_storage->WriteDWord(0, m_recordCount);
        m_storage->WriteDWord(4, m_recordSize);
    }
}

std::unique_ptr<TIOArray> TIOArray::CreateOverFile(const std::string& fileName, bool mapped, bool createNew,
                                                   uint32_t recordCount, uint32_t recordSize)
{
    const uint32_t size = CheckedStructSize(uint64_t{ recordCount } * recordSize + kStructHeaderSize);
    bool created = false;
    auto storage = OpenStructStorage(mapped ? skMappedFile : skStreamFile, fileName, createNew, size, created);
    const TStorageKind kind = mapped ? skMappedFile : skStreamFile;
    if (created)
        return std::unique_ptr<TIOArray>(new TIOArray(std::move(storage), kind, true, recordCount, recordSize));
    // An existing file describes itself: its header replaces the count and record size passed in.
    // Both are read before storage is moved away.
    const uint32_t count = storage->ReadDWord(0);
    const uint32_t recSize = storage->ReadDWord(4);
    return std::unique_ptr<TIOArray>(new TIOArray(std::move(storage), kind, false, count, recSize));
}

std::unique_ptr<TIOArray> TIOArray::CreateInMemory(uint32_t recordSize, uint32_t recordCount)
{
    const uint32_t size = CheckedStructSize(uint64_t{ recordCount } * recordSize + kStructHeaderSize);
    return std::unique_ptr<TIOArray>(
        new TIOArray(std::make_unique<TMemoryStore>(size), skOwnMemory, true, recordCount, recordSize));
}

std::unique_ptr<TIOArray> TIOArray::CreateOverMemory(uint8_t* memory, bool initialise, uint32_t recordSize,
                                                     uint32_t memorySize)
{
    if (!memory || memorySize < kStructHeaderSize || recordSize == 0)
        throw EIOBaseHandle("外内存方式，内存指针及大小参数不对。");
    // Only whole records count. With 4-byte records, 131112 bytes leave 40 after the header,
    // giving 10 records. The count comes from the arguments even when initialise is false.
    const uint32_t count = (memorySize - kStructHeaderSize) / recordSize;
    return std::unique_ptr<TIOArray>(new TIOArray(std::make_unique<TMemoryHandle>(memory, memorySize),
                                                  skCallerMemory, initialise, count, recordSize));
}

uint32_t TIOArray::PositionOf(uint32_t index) const
{
    // For example, record 3 of 4-byte records starts at 131072 + 12 = 131084.
    return CheckedStructSize(kStructHeaderSize + uint64_t{ index } * m_recordSize);
}

void TIOArray::ReadRecord(uint32_t index, void* buffer)
{
    m_storage->CheckedReadBuffer(PositionOf(index), buffer, m_recordSize);
}

void TIOArray::WriteRecord(uint32_t index, const void* buffer)
{
    m_storage->CheckedWriteBuffer(PositionOf(index), buffer, m_recordSize);
}

// ---- TIOBlockLinkedLists

TIOBlockLinkedLists::TIOBlockLinkedLists(std::unique_ptr<TIOBase> storage, TStorageKind kind, bool initialise,
                                         uint32_t itemSize, uint16_t itemsPerBlock, uint32_t itemCapacity,
                                         uint32_t maxBlockCount)
    : m_storage(std::move(storage))
    , m_kind(kind)
    , m_itemSize(itemSize)
    , m_itemsPerBlock(itemsPerBlock)
    , m_itemCapacity(itemCapacity)
    , m_maxBlockCount(maxBlockCount)
    , m_payload(itemSize * itemsPerBlock)
    , m_keyLength(itemSize)
{
    // Checked before Init, so an unusable layout never reaches the storage. It also catches zeros
    // read from an existing file's header.
    if (itemSize == 0 || itemsPerBlock == 0)
        throw EIOBlockLinkedLists("item size and items per block must not be 0");
    // Called from a constructor, so this class's Init runs even if a derived class overrides it.
    if (initialise)
        Init();
}

std::unique_ptr<TIOBlockLinkedLists> TIOBlockLinkedLists::CreateOverFile(const std::string& fileName, bool mapped,
                                                                         uint16_t itemsPerBlock, bool createNew,
                                                                         uint32_t itemCapacity, uint32_t itemSize)
{
    const uint32_t size
        = CheckedStructSize((uint64_t{ itemsPerBlock } * itemSize + 4) * itemCapacity + kStructHeaderSize);
    bool created = false;
    const TStorageKind kind = mapped ? skMappedFile : skStreamFile;
    auto storage = OpenStructStorage(kind, fileName, createNew, size, created);
    // The layout stored in an existing file wins over the arguments, since the offsets in it were
    // computed with that layout.
    if (!created) {
        itemCapacity = storage->ReadDWord(4);
        itemSize = storage->ReadDWord(8);
        itemsPerBlock = static_cast<uint16_t>(storage->ReadDWord(12));
    }
    // The zero guard avoids a division by zero; the constructor then rejects the value. The
    // division drops a remainder: 10 items at 4 per block allow 2 blocks.
    const uint32_t maxBlocks = itemsPerBlock ? itemCapacity / itemsPerBlock : 0;
    return std::unique_ptr<TIOBlockLinkedLists>(new TIOBlockLinkedLists(
        std::move(storage), kind, created, itemSize, itemsPerBlock, itemCapacity, maxBlocks));
}

std::unique_ptr<TIOBlockLinkedLists> TIOBlockLinkedLists::CreateInMemory(uint32_t itemSize, uint16_t itemsPerBlock,
                                                                         uint32_t itemCapacity)
{
    const uint32_t size
        = CheckedStructSize((uint64_t{ itemsPerBlock } * itemSize + 4) * itemCapacity + kStructHeaderSize);
    const uint32_t maxBlocks = itemsPerBlock ? itemCapacity / itemsPerBlock : 0;
    return std::unique_ptr<TIOBlockLinkedLists>(new TIOBlockLinkedLists(
        std::make_unique<TMemoryStore>(size), skOwnMemory, true, itemSize, itemsPerBlock, itemCapacity, maxBlocks));
}

std::unique_ptr<TIOBlockLinkedLists> TIOBlockLinkedLists::CreateOverMemory(uint8_t* memory, uint16_t itemsPerBlock,
                                                                           bool initialise, uint32_t itemSize,
                                                                           uint32_t memorySize)
{
    if (!memory || memorySize < kStructHeaderSize || itemSize == 0 || itemsPerBlock == 0)
        throw EIOBaseHandle("外内存方式，内存指针及大小参数不对。");
    // Each block costs its 4-byte link plus its items. With one 4-byte item per block that is 8
    // bytes, so 800 bytes after the header hold 100 blocks. The capacity is then derived from the
    // blocks that fit.
    const uint32_t maxBlocks = static_cast<uint32_t>((memorySize - kStructHeaderSize)
                                                     / (4 + uint64_t{ itemSize } * itemsPerBlock));
    return std::unique_ptr<TIOBlockLinkedLists>(
        new TIOBlockLinkedLists(std::make_unique<TMemoryHandle>(memory, memorySize), skCallerMemory, initialise,
                                itemSize, itemsPerBlock, maxBlocks * itemsPerBlock, maxBlocks));
}

void TIOBlockLinkedLists::Init()
{
    // Wipes the header too, so it has to precede the SetHeader calls.
    FillWhole(*m_storage);
    SetHeader(0, 0);
    SetHeader(4, m_itemCapacity);
    SetHeader(8, m_itemSize);
    SetHeader(12, m_itemsPerBlock);
    SetHeader(16, 0);
    // The first never-used block lies directly behind the header area, and the free list starts
    // out empty.
    SetHeader(20, kStructHeaderSize);
    SetHeader(24, kNilPosition);
}

void TIOBlockLinkedLists::SetKeyRange(uint32_t offset, uint32_t length)
{
    // The sum is taken in 64 bits so that a large offset cannot wrap round and pass the check.
    if (uint64_t{ offset } + length > m_itemSize || length == 0)
        throw EIOBlockLinkedLists("key range outside the item");
    m_keyOffset = offset;
    m_keyLength = length;
}

// Hands out a block that belongs to no list yet; the caller must link it. Freed blocks are reused
// first, latest first, and only then is never-used space taken. With 8-byte blocks and no frees,
// the first two calls give 0x20000 and 0x20008. At the block limit it throws before changing
// anything.
uint32_t TIOBlockLinkedLists::AllocBlock()
{
    if (Header(0) >= m_maxBlockCount)
        throw EIOBlockLinkedLists("块空间不足");
    uint32_t block = Header(24);
    if (block != kNilPosition) {
        SetHeader(24, ReadNext(block));
    } else {
        block = Header(20);
        SetHeader(20, block + BlockSize());
    }
    m_storage->CheckBounds(block, BlockSize());
    // Clears the old free-list link and any leftover item bytes, so the block starts with a nil
    // link and slots that read as free.
    m_storage->Fill(block, BlockSize(), 0xFF);
    SetHeader(0, Header(0) + 1);
    return block;
}

// The block's link field is reused to chain the free list, so the block must be out of its item
// list, and its old link read, before this call.
void TIOBlockLinkedLists::FreeBlock(uint32_t block)
{
    m_storage->WriteDWord(block, Header(24));
    SetHeader(24, block);
    SetHeader(0, Header(0) - 1);
}

void TIOBlockLinkedLists::FreeItem(uint32_t item)
{
    // Filling the slot is what marks it free; no separate flag exists.
    m_storage->Fill(item, m_itemSize, 0xFF);
    SetHeader(16, Header(16) - 1);
}

bool TIOBlockLinkedLists::CompareItem(uint32_t item, const uint8_t* key)
{
    // key points at the key bytes themselves, not at the start of an item.
    return m_storage->CheckedCompareBuffer(item + m_keyOffset, key, m_keyLength);
}

uint32_t TIOBlockLinkedLists::ReadNext(uint32_t block)
{
    return m_storage->ReadDWord(block);
}

bool TIOBlockLinkedLists::IsItemFree(uint32_t item)
{
    if (m_freeTest)
        return m_freeTest(*m_storage, item);
    // The default test looks at the four bytes at the key offset, so an item whose key begins with
    // four 0xFF bytes reads as free. Items that need such keys require their own test through
    // SetItemFreeTest.
    return m_storage->ReadDWord(item + m_keyOffset) == kNilPosition;
}

// Finds a slot in the existing blocks and also counts it as in use. The slot still reads as free
// until its item is written, so a second call before that would return the same slot and count it
// twice.
int64_t TIOBlockLinkedLists::FindFreeItem(uint32_t head)
{
    int64_t found = -1;
    uint32_t walked = 0;
    for (uint32_t block = head; block != kNilPosition; block = ReadNext(block)) {
        // A valid list cannot have more blocks than the storage may hold, so a longer walk means a
        // cycle, and the throw ends it.
        if (++walked > m_maxBlockCount)
            throw EIOBlockLinkedLists("block list is corrupt");
        for (uint32_t i = 0; i < m_itemsPerBlock; ++i) {
            // The search does not stop at the first hit: the last free slot of the last block that
            // has one is returned.
            if (IsItemFree(SlotOf(block, i)))
                found = SlotOf(block, i);
        }
    }
    if (found >= 0)
        SetHeader(16, Header(16) + 1);
    return found;
}

// Returns the position of the first match walking from head, or -1; a nil head gives -1 at once.
int64_t TIOBlockLinkedLists::FindItem(uint32_t head, const uint8_t* key)
{
    uint32_t walked = 0;
    for (uint32_t block = head; block != kNilPosition; block = ReadNext(block)) {
        if (++walked > m_maxBlockCount)
            throw EIOBlockLinkedLists("block list is corrupt");
        for (uint32_t i = 0; i < m_itemsPerBlock; ++i) {
            const uint32_t slot = SlotOf(block, i);
            // Free slots are skipped before comparing, so their filler bytes cannot match a key.
            if (!IsItemFree(slot) && CompareItem(slot, key))
                return slot;
        }
    }
    return -1;
}

// May change head: when no block has room, a new one is put in front of the list. The caller must
// store the new head, or the block becomes unreachable. If AllocBlock throws, head is unchanged.
int64_t TIOBlockLinkedLists::GetFreeItem(uint32_t& head)
{
    const int64_t found = FindFreeItem(head);
    if (found >= 0)
        return found;
    const uint32_t block = AllocBlock();
    // The new block has to point at the old list before head moves to it.
    m_storage->WriteDWord(block, head);
    head = block;
    SetHeader(16, Header(16) + 1);
    return SlotOf(block, 0);
}

bool TIOBlockLinkedLists::BlockHasUsedSlot(uint32_t block)
{
    for (uint32_t i = 0; i < m_itemsPerBlock; ++i) {
        if (!IsItemFree(SlotOf(block, i)))
            return true;
    }
    return false;
}

// Removes the first match only and returns the position of the block that held it, even if that
// block has just been freed, or kNilPosition when nothing matched. head changes when the first
// block is dropped, so the caller must store it again.
uint32_t TIOBlockLinkedLists::DeleteItemBlock(uint32_t& head, const uint8_t* key)
{
    uint32_t previous = kNilPosition;
    uint32_t walked = 0;
    for (uint32_t block = head; block != kNilPosition; previous = block, block = ReadNext(block)) {
        if (++walked > m_maxBlockCount)
            throw EIOBlockLinkedLists("block list is corrupt");
        for (uint32_t i = 0; i < m_itemsPerBlock; ++i) {
            const uint32_t slot = SlotOf(block, i);
            if (IsItemFree(slot) || !CompareItem(slot, key))
                continue;
            // Must come before the check below, which would otherwise still see this slot as used.
            FreeItem(slot);
            if (!BlockHasUsedSlot(block)) {
                // Read now because FreeBlock overwrites the link with the free-list head.
                const uint32_t next = ReadNext(block);
                if (previous == kNilPosition)
                    head = next;
                else
                    m_storage->WriteDWord(previous, next);
                FreeBlock(block);
            }
            return block;
        }
    }
    return kNilPosition;
}

bool TIOBlockLinkedLists::DeleteItem(uint32_t& head, const uint8_t* key)
{
    return DeleteItemBlock(head, key) != kNilPosition;
}

// Adds an empty node right after the given one and returns its item position for the caller to
// write. The item is counted as in use already.
uint32_t TIOBlockLinkedLists::InsertNode(uint32_t node)
{
    if (m_itemsPerBlock != 1)
        throw EIOBlockLinkedLists("块链表不能使用链表的InsertNode功能!");
    // With one item per block, the item sits just behind the 4-byte link: node 0x20004 belongs to
    // block 0x20000.
    const uint32_t block = node - 4;
    const uint32_t fresh = AllocBlock();
    // The new block takes over the old successor first; in the other order the rest of the list
    // would be lost.
    m_storage->WriteDWord(fresh, ReadNext(block));
    m_storage->WriteDWord(block, fresh);
    SetHeader(16, Header(16) + 1);
    return fresh + 4;
}

// Frees the node without touching whatever links to it. The caller has to unlink it first, since
// its link field becomes part of the free list.
void TIOBlockLinkedLists::DelNode(uint32_t node)
{
    if (m_itemsPerBlock != 1)
        throw EIOBlockLinkedLists("块链表不能调用单独删除节点的 DelNode(ANodeOffSet: DWORD)方法");
    FreeItem(node);
    FreeBlock(node - 4);
}

void TIOBlockLinkedLists::WriteItem(uint32_t item, const void* data)
{
    m_storage->CheckedWriteBuffer(item, data, m_itemSize);
}

// ---- TIOHashTable

TIOHashTable::TIOHashTable(const THashTableCreateRecord& record)
    : m_record(record)
{
    const auto& r = record;
    // Sizes are required only for a new table, because existing files supply theirs from their
    // headers.
    if (r.createNew
        && (r.bucketCount == 0 || r.itemSize == 0 || r.itemCapacity == 0 || r.itemsPerBlock == 0 || r.keyLength == 0))
        throw EIOHashTable("创建参数有误！");
    const auto ipb = static_cast<uint16_t>(r.itemsPerBlock);
    switch (r.storageKind) {
    case skMappedFile:
    case skStreamFile: {
        if (r.bucketFileName.empty() || r.itemFileName.empty())
            throw EIOHashTable(r.storageKind == skMappedFile ? "内存映射文件方式，文件名不能为空"
                                                             : "流文件方式，文件名不能为空");
        // Bucket heads are positions in the item file, so the two files are only meaningful as a
        // pair. If either is missing, both are started afresh.
        const bool fresh = r.createNew || !FileExists(r.bucketFileName) || !FileExists(r.itemFileName);
        const bool mapped = r.storageKind == skMappedFile;
        m_buckets = TIOArray::CreateOverFile(r.bucketFileName, mapped, fresh, r.bucketCount, 4);
        m_items = TIOBlockLinkedLists::CreateOverFile(r.itemFileName, mapped, ipb, fresh, r.itemCapacity, r.itemSize);
        break;
    }
    case skCallerMemory: {
        // The heads come first: 10 buckets take 131072 + 40 = 131112 bytes, and the item lists get
        // the memory behind them.
        const uint64_t bucketBytes = uint64_t{ r.bucketCount } * 4 + kStructHeaderSize;
        if (!r.memory || r.memorySize <= bucketBytes)
            throw EIOHashTable("外内存方式，内存指针及大小参数不对。");
        m_buckets = TIOArray::CreateOverMemory(r.memory, r.createNew, 4, static_cast<uint32_t>(bucketBytes));
        m_items = TIOBlockLinkedLists::CreateOverMemory(r.memory + bucketBytes, ipb, r.createNew, r.itemSize,
                                                        r.memorySize - static_cast<uint32_t>(bucketBytes));
        break;
    }
    // Own memory has no earlier contents, so it is initialised regardless of createNew.
    case skOwnMemory:
        m_buckets = TIOArray::CreateInMemory(4, r.bucketCount);
        m_items = TIOBlockLinkedLists::CreateInMemory(r.itemSize, ipb, r.itemCapacity);
        break;
    default:
        throw EIOHashTable("创建参数有误！");
    }
    // A count read from an existing file can be zero too, and BucketOf divides by it.
    if (m_buckets->RecordCount() == 0)
        throw EIOHashTable("创建参数有误！");
    // Done last because the range is checked against the item size really in use, which may come
    // from the file.
    m_items->SetKeyRange(r.keyOffset, r.keyLength);
}

// Sums the key's little-endian 32-bit words with wrap-around, then adds the 1 to 3 leftover bytes.
// A 4-byte key hashes to its own value. Files keep items in the buckets this chose, so changing
// the result would make stored items unfindable.
uint32_t TIOHashTable::DefaultHash(const uint8_t* key, uint32_t length)
{
    uint32_t hash = 0;
    uint32_t i = 0;
    for (; i + 4 <= length; i += 4)
        hash += static_cast<uint32_t>(key[i]) | (static_cast<uint32_t>(key[i + 1]) << 8)
            | (static_cast<uint32_t>(key[i + 2]) << 16) | (static_cast<uint32_t>(key[i + 3]) << 24);
    const uint8_t* tail = key + i;
    switch (length - i) {
    // The tail bytes are placed differently for each length. One byte 05 adds 0x500, while three
    // bytes 01 02 03 add 0x01000302.
    case 1: hash += static_cast<uint32_t>(tail[0]) << 8; break;
    case 2: hash += static_cast<uint32_t>(tail[0]) | (static_cast<uint32_t>(tail[1]) << 8); break;
    case 3:
        hash += static_cast<uint32_t>(tail[1]) | (static_cast<uint32_t>(tail[2]) << 8)
            | (static_cast<uint32_t>(tail[0]) << 24);
        break;
    default: break;
    }
    return hash;
}

uint32_t TIOHashTable::BucketOf(const uint8_t* key)
{
    const uint32_t length = m_items->KeyLength();
    // The hash function has to be the same for adding and finding, so a custom one must be set
    // before the first item goes in and again after reopening files.
    const uint32_t hash = m_hashEvent ? m_hashEvent(key, length) : DefaultHash(key, length);
    // With 100 buckets, a 4-byte key of value 1003 lands in bucket 3 under the default hash.
    return hash % m_buckets->RecordCount();
}

// Takes a whole item but uses only its key. The result does not tell whether the position is an
// existing item or a new slot. A new slot must be filled with WriteItem before the next Add. When
// blocks run out, EIOBlockLinkedLists passes through and the bucket head stays as it was.
int64_t TIOHashTable::Add(const void* item, bool allowDuplicate)
{
    const auto* key = static_cast<const uint8_t*>(item) + m_items->KeyOffset();
    const uint32_t bucket = BucketOf(key);
    uint32_t head = ReadHead(*m_buckets, bucket);
    if (!allowDuplicate) {
        const int64_t existing = m_items->FindItem(head, key);
        if (existing >= 0)
            return existing;
    }
    const int64_t position = m_items->GetFreeItem(head);
    // GetFreeItem may have put a new block in front, which is reachable only once the head is
    // stored.
    WriteHead(*m_buckets, bucket, head);
    return position;
}

// Unlike Add, this expects a pointer to the key bytes alone, and gives -1 when nothing matches.
int64_t TIOHashTable::Find(const void* key)
{
    const auto* k = static_cast<const uint8_t*>(key);
    const uint32_t head = ReadHead(*m_buckets, BucketOf(k));
    return m_items->FindItem(head, k);
}

// The item must carry the key that Add was given, or it ends up in a bucket where Find will not
// look for it.
void TIOHashTable::WriteItem(uint32_t position, const void* item)
{
    m_items->WriteItem(position, item);
}

THashTableStatus TIOHashTable::GetStatus()
{
    THashTableStatus status;
    status.bucketStorageSize = m_buckets->Storage().GetSize();
    status.itemsInUse = m_items->ItemsInUse();
    status.blocksInUse = m_items->BlocksInUse();
    // This is the record passed at construction; sizes taken from existing files are not reflected
    // in it.
    status.creation = m_record;
    return status;
}

} // namespace updater
