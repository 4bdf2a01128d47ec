/*
 * Checks three hash tables, keyed by 32-bit integers, 64-bit integers and byte strings. Entries
 * that share a bucket form a chain with the newest at the front, so many expected values depend on
 * the order of inserts and on the bucket count given at creation. Stored values are plain pointers
 * that the tests compare by address. One test supplies the bucket array and a memory pool itself,
 * to see that the table gives back what it took.
 */
#include "m2_hash.h"
#include "m2_mem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Their addresses serve as the stored values; the numbers themselves are not compared.
int A = 1, B = 2, C = 3;

TEST(IntHash, RepeatedKeysNewestFirst)
{
    m2_ihash* t = m2_ihash_malloc(8);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(m2_ihash_insert(t, 7, &A), 1);
    ASSERT_EQ(m2_ihash_insert(t, 7, &B), 1);
    void* v = nullptr;
    ASSERT_EQ(m2_ihash_find(t, 7, &v), 1);
    EXPECT_EQ(v, &B);
    m2_ihash_delete(t, 7);
    ASSERT_EQ(m2_ihash_find(t, 7, &v), 1);
    EXPECT_EQ(v, &A);
    EXPECT_EQ(t->nnodes, 1);
    // Update changes an existing entry and returns it. For a key that is absent it returns null
    // and inserts nothing.
    EXPECT_EQ(m2_ihash_update(t, 7, &C)->value, &C);
    EXPECT_EQ(m2_ihash_update(t, 8, &C), nullptr);
    m2_ihash_delete(t, 7);
    EXPECT_EQ(m2_ihash_find(t, 7, &v), 0);
    m2_ihash_free(t);
}

TEST(IntHash, BucketSharingAndValueDelete)
{
    m2_ihash* t = m2_ihash_malloc(10);
    m2_ihash_insert(t, 5, &A);
    m2_ihash_insert(t, -5, &B);
    m2_ihash_insert(t, 15, &A);
    // The smallest 32-bit integer has no positive counterpart, so taking its absolute value
    // overflows. The key still has to land in a valid bucket and be found again below.
    m2_ihash_insert(t, INT32_MIN, &C);
    int seen = 0;
    m2_ihash_foreachx(t, 5, [](void*, void* arg) { ++*static_cast<int*>(arg); }, &seen);
    EXPECT_EQ(seen, 3) << "5, -5 and 15 share a bucket";
    // The value delete ignores keys: asked for key 5 and value A, it removes 15 (first in the bucket).
    m2_ihash_deletex(t, 5, &A);
    void* v = nullptr;
    EXPECT_EQ(m2_ihash_find(t, 15, &v), 0);
    EXPECT_EQ(m2_ihash_find(t, 5, &v), 1);
    int wantB = 0;
    auto isB = [](void* value, void*) { return value == &B ? 1 : 0; };
    // Key 25 was not inserted; it only selects bucket 5, as 25 % 10 is 5. The search then asks the
    // predicate about values, and the entry it finds belongs to key -5.
    EXPECT_EQ(m2_ihash_findx(t, 25, isB, &wantB, &v), 1);
    EXPECT_EQ(v, &B);
    EXPECT_EQ(m2_ihash_findx(t, 25, nullptr, nullptr, &v), 1);
    EXPECT_EQ(v, &B) << "without a predicate, the bucket's front";
    EXPECT_EQ(m2_ihash_find(t, INT32_MIN, &v), 1);
    m2_ihash_free(t);
}

TEST(IntHash, WalkOrderBucketByBucket)
{
    // With three buckets, 1 and 4 both fall in bucket 1 and 2 falls in bucket 2. Within a bucket
    // the newest comes first, which gives 4, 1, 2.
    m2_ihash* t = m2_ihash_malloc(3);
    m2_ihash_insert(t, 1, &A);
    m2_ihash_insert(t, 4, &B);
    m2_ihash_insert(t, 2, &C);
    std::vector<int> keys;
    int32_t key = 0;
    for (int ok = m2_ihash_GetFirst(t, &key, nullptr); ok; ok = m2_ihash_GetNext(t, &key, nullptr))
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int>{4, 1, 2}));
    EXPECT_EQ(m2_ihash_GetNext(t, &key, nullptr), 0);
    m2_ihash_free(t);
}

TEST(IntHash, CallerArrayAndPool)
{
    unsigned char region[2048];
    void* pool = m2_mem_init(region, sizeof region);
    // The slots start with a non-null pointer that is no node. A table that did not clear them at
    // creation would follow it as a chain.
    m2_ihash_node* array[4];
    for (auto& slot : array)
        slot = reinterpret_cast<m2_ihash_node*>(&region);
    m2_ihash* t = m2_ihash_mallocx(array, 4, pool);
    ASSERT_NE(t, nullptr);
    size_t used = 0;
    m2_mem_info(pool, nullptr, nullptr, &used, nullptr);
    EXPECT_EQ(used, 1u) << "the record comes from the pool";
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(m2_ihash_insert(t, i, &A), 1);
    int freed = 0;
    m2_ihash_freex(t, [](void*, void* arg) { ++*static_cast<int*>(arg); }, &freed);
    EXPECT_EQ(freed, 10);
    // The array stays the caller's after the table is freed, and its slots are left null rather
    // than pointing at released nodes.
    for (auto* slot : array)
        EXPECT_EQ(slot, nullptr);
    m2_mem_info(pool, nullptr, nullptr, &used, nullptr);
    EXPECT_EQ(used, 0u) << "record and entries went back to the pool";
    EXPECT_EQ(m2_ihash_mallocx(nullptr, 4, nullptr), nullptr);
    EXPECT_EQ(m2_ihash_malloc(0), nullptr);
}

TEST(Int64Hash, WideKeys)
{
    m2_i64hash* t = m2_i64hash_malloc(7);
    // This value needs more than 32 bits and its low 32 bits are zero, so a key cut to 32 bits
    // would make big and -big the same.
    const int64_t big = 1LL << 40;
    m2_i64hash_insert(t, big, &A);
    m2_i64hash_insert(t, -big, &B);
    void* v = nullptr;
    ASSERT_EQ(m2_i64hash_find(t, big, &v), 1);
    EXPECT_EQ(v, &A);
    ASSERT_EQ(m2_i64hash_find(t, -big, &v), 1);
    EXPECT_EQ(v, &B);
    EXPECT_EQ(m2_i64hash_nnodes(t), 2);
    int64_t key = 0;
    EXPECT_EQ(m2_i64hash_GetFirst(t, &key, &v), 1);
    EXPECT_EQ(key, -big) << "both share a bucket; the later insert comes first";
    m2_i64hash_deletex(t, big, &A);
    EXPECT_EQ(m2_i64hash_find(t, big, &v), 0);
    EXPECT_EQ(m2_i64hash_mallocx(nullptr, 1, nullptr), nullptr);
    m2_i64hash_free(t);
}

TEST(StringHash, BytesAndSignedHash)
{
    m2_shash* t = m2_shash_malloc(97);
    ASSERT_EQ(m2_shash_insert(t, "alpha", &A), 1);
    // These keys hold a zero byte, so their length has to be passed. They differ in the third
    // byte, and a search for plain a, of length 1, finds neither.
    ASSERT_EQ(m2_shash_insertx(t, "a\0b", 3, &B), 1);
    ASSERT_EQ(m2_shash_insertx(t, "a\0c", 3, &C), 1);
    void* v = nullptr;
    EXPECT_EQ(m2_shash_find(t, "alpha", &v), 1);
    EXPECT_EQ(v, &A);
    EXPECT_EQ(m2_shash_findx(t, "a\0c", 3, &v), 1);
    EXPECT_EQ(v, &C);
    EXPECT_EQ(m2_shash_find(t, "a", &v), 0);
    EXPECT_EQ(m2_shash_insertx(t, nullptr, 1, &A), 0);
    EXPECT_EQ(m2_shash_insertx(t, "x", -1, &A), 0);

    // "\xe4" is -28 as a signed byte: h = -28, so the bucket is 28 % 97, where key "\x1c" (28) also lands.
    m2_shash* small = m2_shash_malloc(97);
    m2_shash_insert(small, "\x1c", &A);
    m2_shash_insert(small, "\xe4", &B);
    int inBucket = 0;
    m2_shash_foreach_line(small, "\x1c", 1, [](void*, void* arg) { ++*static_cast<int*>(arg); }, &inBucket);
    EXPECT_EQ(inBucket, 2);
    m2_shash_free(small);

    m2_shash_update(t, "alpha", &C);
    m2_shash_find(t, "alpha", &v);
    EXPECT_EQ(v, &C);
    m2_shash_delete(t, "alpha");
    // Here the extra argument is the key's length, whereas the integer tables' deletex takes a
    // value. After both deletions a\0c is the one entry left to walk.
    m2_shash_deletex(t, "a\0b", 3);
    const char* key = nullptr;
    int32_t len = 0;
    ASSERT_EQ(m2_shash_GetFirstx(t, &key, &len, &v), 1);
    EXPECT_EQ(std::string(key, len), std::string("a\0c", 3));
    EXPECT_EQ(m2_shash_GetNext(t, &key, &v), 0);
    EXPECT_EQ(t->nnodes, 1);
    m2_shash_free(t);
}

} // namespace
