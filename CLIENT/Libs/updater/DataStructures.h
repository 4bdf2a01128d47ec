#pragma once

#include "IOHandler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace updater {

class EIOBlockLinkedLists : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EIOHashTable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Data structures laid out inside one storage: a 0x20000-byte header area, then the data; unused
// bytes hold 0xFF.
constexpr uint32_t kStructHeaderSize = 0x20000;
constexpr uint32_t kNilPosition = 0xFFFFFFFFu;

enum TStorageKind : uint8_t { skMappedFile = 0, skCallerMemory = 1, skOwnMemory = 2, skStreamFile = 3 };

// A storage for a structure of the given size: a fresh one when createNew (or the file is missing),
// else the existing file opened whole. created tells which happened.
std::unique_ptr<TIOBase> OpenStructStorage(TStorageKind kind, const std::string& fileName, bool createNew,
                                           int64_t size, bool& created);

// Records of equal size. Header: 0 u32 record count, 4 u32 record size.
class TIOArray {
public:
    static std::unique_ptr<TIOArray> CreateOverFile(const std::string& fileName, bool mapped, bool createNew,
                                                    uint32_t recordCount, uint32_t recordSize);
    static std::unique_ptr<TIOArray> CreateInMemory(uint32_t recordSize, uint32_t recordCount);
    static std::unique_ptr<TIOArray> CreateOverMemory(uint8_t* memory, bool initialise, uint32_t recordSize,
                                                      uint32_t memorySize);

    void ReadRecord(uint32_t index, void* buffer);
    void WriteRecord(uint32_t index, const void* buffer);
    uint32_t RecordCount() const { return m_recordCount; }
    uint32_t RecordSize() const { return m_recordSize; }
    TIOBase& Storage() { return *m_storage; }

private:
    TIOArray(std::unique_ptr<TIOBase> storage, TStorageKind kind, bool initialise, uint32_t recordCount,
             uint32_t recordSize);
    uint32_t PositionOf(uint32_t index) const;

    std::unique_ptr<TIOBase> m_storage;
    TStorageKind m_kind;
    uint32_t m_recordCount;
    uint32_t m_recordSize;
};

// Lists of fixed-size items in chained blocks. Header (u32 each): 0 blocks in use, 4 item capacity,
// 8 item size, 12 items per block, 16 items in use, 20 next never-used block, 24 free-block list head.
// A block is a u32 link to the next block of its list, then the items.
class TIOBlockLinkedLists {
public:
    using TItemFreeTest = std::function<bool(TIOBase&, uint32_t item)>;

    static std::unique_ptr<TIOBlockLinkedLists> CreateOverFile(const std::string& fileName, bool mapped,
                                                               uint16_t itemsPerBlock, bool createNew,
                                                               uint32_t itemCapacity, uint32_t itemSize);
    static std::unique_ptr<TIOBlockLinkedLists> CreateInMemory(uint32_t itemSize, uint16_t itemsPerBlock,
                                                               uint32_t itemCapacity);
    static std::unique_ptr<TIOBlockLinkedLists> CreateOverMemory(uint8_t* memory, uint16_t itemsPerBlock,
                                                                 bool initialise, uint32_t itemSize,
                                                                 uint32_t memorySize);
    virtual ~TIOBlockLinkedLists() = default;

    virtual uint32_t AllocBlock();
    virtual int64_t FindFreeItem(uint32_t head);
    virtual void FreeBlock(uint32_t block);
    virtual void FreeItem(uint32_t item);
    virtual bool CompareItem(uint32_t item, const uint8_t* key);
    virtual uint32_t ReadNext(uint32_t block);
    virtual bool IsItemFree(uint32_t item);
    virtual void Init();
    virtual int64_t FindItem(uint32_t head, const uint8_t* key);
    virtual int64_t GetFreeItem(uint32_t& head);
    virtual uint32_t InsertNode(uint32_t node);
    virtual bool DeleteItem(uint32_t& head, const uint8_t* key);
    virtual uint32_t DeleteItemBlock(uint32_t& head, const uint8_t* key);
    virtual void DelNode(uint32_t node);

    void WriteItem(uint32_t item, const void* data);
    void SetKeyRange(uint32_t offset, uint32_t length);
    void SetItemFreeTest(TItemFreeTest test) { m_freeTest = std::move(test); }

    uint32_t ItemSize() const { return m_itemSize; }
    uint32_t KeyLength() const { return m_keyLength; }
    uint32_t KeyOffset() const { return m_keyOffset; }
    uint32_t ItemCapacity() const { return m_itemCapacity; }
    uint32_t MaxBlockCount() const { return m_maxBlockCount; }
    uint32_t BlocksInUse() { return Header(0); }
    uint32_t ItemsInUse() { return Header(16); }
    TIOBase& Storage() { return *m_storage; }

protected:
    TIOBlockLinkedLists(std::unique_ptr<TIOBase> storage, TStorageKind kind, bool initialise, uint32_t itemSize,
                        uint16_t itemsPerBlock, uint32_t itemCapacity, uint32_t maxBlockCount);

private:
    uint32_t Header(uint32_t offset) { return m_storage->ReadDWord(offset); }
    void SetHeader(uint32_t offset, uint32_t value) { m_storage->WriteDWord(offset, value); }
    uint32_t BlockSize() const { return 4 + m_payload; }
    uint32_t SlotOf(uint32_t block, uint32_t index) const { return block + 4 + index * m_itemSize; }
    bool BlockHasUsedSlot(uint32_t block);

    std::unique_ptr<TIOBase> m_storage;
    TStorageKind m_kind;
    uint32_t m_itemSize;
    uint16_t m_itemsPerBlock;
    uint32_t m_itemCapacity;
    uint32_t m_maxBlockCount;
    uint32_t m_payload;
    uint32_t m_keyOffset = 0;
    uint32_t m_keyLength;
    TItemFreeTest m_freeTest;
};

struct THashTableCreateRecord {
    uint8_t storageKind = skOwnMemory;
    uint8_t createNew = 1;
    uint32_t bucketCount = 0;
    uint32_t itemSize = 0;
    uint32_t itemCapacity = 0;
    uint32_t itemsPerBlock = 0;
    uint32_t keyLength = 0;
    uint32_t keyOffset = 0;
    std::string bucketFileName;
    std::string itemFileName;
    uint8_t* memory = nullptr;
    uint32_t memorySize = 0;
};

struct THashTableStatus {
    int64_t bucketStorageSize = 0;
    uint32_t itemsInUse = 0;
    uint32_t blocksInUse = 0;
    THashTableCreateRecord creation;
};

// Items chained per bucket of their key's hash. With caller memory the bucket heads take the first
// bucketCount * 4 + 0x20000 bytes and the item lists the rest.
class TIOHashTable {
public:
    using THashEvent = std::function<uint32_t(const uint8_t* key, uint32_t length)>;

    explicit TIOHashTable(const THashTableCreateRecord& record);

    // Position of an equal item (unless duplicates are allowed) or of a free slot for the caller
    // to write with WriteItem.
    int64_t Add(const void* item, bool allowDuplicate);
    int64_t Find(const void* key);
    void WriteItem(uint32_t position, const void* item);
    THashTableStatus GetStatus();
    void SetHashEvent(THashEvent event) { m_hashEvent = std::move(event); }

    static uint32_t DefaultHash(const uint8_t* key, uint32_t length);

private:
    uint32_t BucketOf(const uint8_t* key);

    THashTableCreateRecord m_record;
    std::unique_ptr<TIOArray> m_buckets;
    std::unique_ptr<TIOBlockLinkedLists> m_items;
    THashEvent m_hashEvent;
};

} // namespace updater
