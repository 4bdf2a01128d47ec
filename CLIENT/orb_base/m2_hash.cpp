/*
 * Implements chained hash tables for 32-bit integer, 64-bit integer and byte-string keys with one
 * Hash template. A key struct supplies hashing, comparison and key storage, and the exported
 * functions forward to the matching instance. The bucket count is fixed at creation, so chains
 * grow with the number of entries. New entries go to the front of their chain and duplicates are
 * kept, so lookups by key meet the newest first. Values are stored as plain pointers and are never
 * freed by the table; a visitor can release them. The walk cursor lives in the table, so one table
 * supports one walk at a time.
 */
#include "m2_hash.h"

#include "m2_alloc.h"
#include "m2_mem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Supplies what Hash needs from a key type. The key lives inside the node, so assign cannot fail
// and clear has nothing to release.
struct IntKey {
    using Node = m2_ihash_node;
    using Key = int32_t;
    // Hashes the magnitude, so 5 and -5 share a bucket and equals separates them. Subtracting in
    // unsigned arithmetic avoids the overflow that negating the smallest int32_t would cause; it
    // gives 2147483648.
    static uint64_t hash(Key k) { return k < 0 ? 0u - static_cast<uint32_t>(k) : static_cast<uint32_t>(k); }
    static bool equals(const Node* n, Key k) { return n->key == k; }
    static bool assign(Node* n, Key k, void*)
    {
        n->key = k;
        return true;
    }
    static void clear(Node*, void*) {}
    static Key keyOf(const Node* n) { return n->key; }
};

struct Int64Key {
    using Node = m2_i64hash_node;
    using Key = int64_t;
    // The cast comes before the subtraction so that it runs in 64 bits and also covers the
    // smallest int64_t.
    static uint64_t hash(Key k) { return k < 0 ? 0u - static_cast<uint64_t>(k) : static_cast<uint64_t>(k); }
    static bool equals(const Node* n, Key k) { return n->key == k; }
    static bool assign(Node* n, Key k, void*)
    {
        n->key = k;
        return true;
    }
    static void clear(Node*, void*) {}
    static Key keyOf(const Node* n) { return n->key; }
};

// A borrowed key that owns nothing. A length of -1 marks a null text, see bytesOf.
struct Bytes {
    const char* data;
    int32_t len;
};

// Each node owns a copy of its key, so the caller's text may change or vanish after an insert.
struct StringKey {
    using Node = m2_shash_node;
    using Key = Bytes;
    // h = h * 31 + byte over signed bytes, in 32-bit arithmetic.
    static uint64_t hash(Key k)
    {
        uint32_t h = 0;
        // The cast to signed char gives the same hash whether plain char is signed or not; a byte
        // 0xE9 adds -23. For "ab" the result is 97 * 31 + 98 = 3105.
        for (int32_t i = 0; i < k.len; ++i)
            h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(k.data[i])));
        // Takes the magnitude of the hash read as a signed number: 0xFFFFFFFF becomes 1.
        int32_t s = static_cast<int32_t>(h);
        return s < 0 ? 0u - static_cast<uint32_t>(s) : static_cast<uint32_t>(s);
    }
    static bool equals(const Node* n, Key k)
    {
        // Comparing lengths first keeps memcmp within both keys. Keys may contain zero bytes.
        return n->key_len == k.len && std::memcmp(n->key, k.data, static_cast<size_t>(k.len)) == 0;
    }
    static bool assign(Node* n, Key k, void* pool)
    {
        // The extra byte holds a terminator, so that walks can hand out the key as a C text;
        // key_len does not count it.
        n->key = static_cast<char*>(m2_mem_malloc_aligned(pool, static_cast<size_t>(k.len) + 1));
        if (!n->key)
            return false;
        if (k.len)
            std::memcpy(n->key, k.data, static_cast<size_t>(k.len));
        n->key[k.len] = '\0';
        n->key_len = k.len;
        return true;
    }
    static void clear(Node* n, void* pool) { m2_mem_free_aligned(pool, n->key); }
    static Key keyOf(const Node* n) { return {n->key, n->key_len}; }
};

// All operations take the table by pointer and keep no state of their own. Count follows the
// table's size field, so the 64-bit table can have a 64-bit bucket count.
template <class Table, class Traits>
struct Hash {
    using Node = typename Traits::Node;
    using Key = typename Traits::Key;
    using Count = decltype(Table::size);

    // Hash and size are both unsigned here, so the index lies in 0 to size - 1: key -13 with 10
    // buckets gives 3. create refuses a count below 1, which rules out a division by zero.
    static Node** head(Table* t, Key k) { return &t->buckets[Traits::hash(k) % static_cast<uint64_t>(t->size)]; }

    // Builds a table over a bucket array supplied by the caller. The array's earlier content is
    // overwritten, and it must outlive the table, which does not free it while own is 0. The table
    // record, nodes and string keys come from pool.
    static Table* create(Node** array, Count count, void* pool)
    {
        if (!array || count < 1)
            return nullptr;
        auto t = static_cast<Table*>(m2_mem_malloc_aligned(pool, sizeof(Table)));
        if (!t)
            return nullptr;
        std::memset(array, 0, sizeof(Node*) * static_cast<size_t>(count));
        t->buckets = array;
        t->own = 0;
        t->size = count;
        t->nnodes = 0;
        t->pool = pool;
        t->walk_bucket = 0;
        t->walk_pos = 0;
        return t;
    }

    static Table* createOwn(Count count)
    {
        // The second test keeps the byte size in the next allocation from wrapping around.
        if (count < 1 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(Node*))
            return nullptr;
        auto array = static_cast<Node**>(_m2_malloc(sizeof(Node*) * static_cast<size_t>(count)));
        Table* t = create(array, count, nullptr);
        if (!t) {
            _m2_free(array);
            return nullptr;
        }
        // Set only after create has succeeded. It tells destroy to release the array with
        // _m2_free, the counterpart of its allocation, and not through the pool.
        t->own = 1;
        return t;
    }

    // Hands each value to fn before its node goes. fn must not use the table, because the current
    // bucket still points to nodes already freed.
    static void destroy(Table* t, m2_hash_visit fn, void* arg)
    {
        if (!t)
            return;
        for (Count b = 0; b < t->size; ++b) {
            for (Node* n = t->buckets[b]; n;) {
                // Read before the node is freed, since the link goes with it.
                Node* next = n->next;
                if (fn)
                    fn(n->value, arg);
                Traits::clear(n, t->pool);
                m2_mem_free_aligned(t->pool, n);
                n = next;
            }
            t->buckets[b] = nullptr;
        }
        if (t->own)
            _m2_free(t->buckets);
        m2_mem_free_aligned(t->pool, t);
    }

    // Does not look for an existing key: a second insert of the same key adds an entry that hides
    // the older one until it is removed. The result is 0 when the table is null or memory runs
    // out, and the table is then unchanged.
    static int insert(Table* t, Key k, void* value)
    {
        if (!t)
            return 0;
        auto n = static_cast<Node*>(m2_mem_malloc_aligned(t->pool, sizeof(Node)));
        if (!n)
            return 0;
        // The key copy can fail after the node was allocated, so the node is returned before
        // anything is linked.
        if (!Traits::assign(n, k, t->pool)) {
            m2_mem_free_aligned(t->pool, n);
            return 0;
        }
        n->value = value;
        Node** h = head(t, k);
        n->prev = nullptr;
        n->next = *h;
        if (*h)
            (*h)->prev = n;
        *h = n;
        ++t->nnodes;
        return 1;
    }

    // Returns the newest entry with the key, as chains run from newest to oldest.
    static Node* first(Table* t, Key k)
    {
        if (!t)
            return nullptr;
        for (Node* n = *head(t, k); n; n = n->next)
            if (Traits::equals(n, k))
                return n;
        return nullptr;
    }

    // n must belong to the chain that k selects, because the bucket head is rewritten when n has
    // no predecessor.
    static void unlink(Table* t, Key k, Node* n)
    {
        if (n->prev)
            n->prev->next = n->next;
        else
            *head(t, k) = n->next;
        if (n->next)
            n->next->prev = n->prev;
        // k is not used from here on, so a caller may pass the node's own key text, which is freed
        // now.
        Traits::clear(n, t->pool);
        m2_mem_free_aligned(t->pool, n);
        --t->nnodes;
    }

    // Replaces the value of the newest matching entry and never inserts. The old value is not
    // released, and null means that the key is absent.
    static Node* update(Table* t, Key k, void* value)
    {
        Node* n = first(t, k);
        if (n)
            n->value = value;
        return n;
    }

    // The result, not the value, tells whether the key exists, since a stored value may itself be
    // null. Without a match *value is untouched.
    static int find(Table* t, Key k, void** value)
    {
        Node* n = first(t, k);
        if (!n)
            return 0;
        if (value)
            *value = n->value;
        return 1;
    }

    // Removes one entry. If the key was inserted twice, the older entry becomes visible again.
    static void remove(Table* t, Key k)
    {
        if (Node* n = first(t, k))
            unlink(t, k, n);
    }

    // k only selects the chain; the first entry holding this exact value pointer is removed,
    // whatever its key.
    static void removeValue(Table* t, Key k, void* value)
    {
        if (!t)
            return;
        for (Node* n = *head(t, k); n; n = n->next) {
            if (n->value == value) {
                unlink(t, k, n);
                return;
            }
        }
    }

    // Searches the chain selected by k without comparing keys, so match has to tell entries of
    // different keys apart. Only a result of exactly 1 accepts an entry, and a null match accepts
    // the first one.
    static int findMatch(Table* t, Key k, m2_hash_match match, void* arg, void** value)
    {
        if (!t)
            return 0;
        for (Node* n = *head(t, k); n; n = n->next) {
            if (!match || match(n->value, arg) == 1) {
                if (value)
                    *value = n->value;
                return 1;
            }
        }
        return 0;
    }

    // Visits the whole chain, including entries whose different keys fall into the same bucket.
    static void forBucket(Table* t, Key k, m2_hash_visit fn, void* arg)
    {
        if (!t || !fn)
            return;
        for (Node* n = *head(t, k); n;) {
            // Taken before the call so that fn may delete the entry it was given. Deleting the
            // following entry would leave this pointer dangling.
            Node* next = n->next;
            fn(n->value, arg);
            n = next;
        }
    }

    // Runs bucket by bucket, so the order follows the hash and not the insertion. As in forBucket,
    // fn may delete only the current entry.
    static void forAll(Table* t, m2_hash_visit fn, void* arg)
    {
        if (!t || !fn)
            return;
        for (Count b = 0; b < t->size; ++b) {
            for (Node* n = t->buckets[b]; n;) {
                Node* next = n->next;
                fn(n->value, arg);
                n = next;
            }
        }
    }

    static void rewind(Table* t)
    {
        if (!t)
            return;
        t->walk_bucket = 0;
        t->walk_pos = 0;
    }

    // The entry at the cursor, found by counting from the front of its chain, then the cursor
    // moves past it.
    static Node* next(Table* t)
    {
        if (!t)
            return nullptr;
        // The cursor is a bucket and a position instead of a node pointer, so deletions cannot
        // leave it dangling, but they shift positions. With the chain A, B, C and A just returned,
        // deleting A moves B to position 0 and the next call returns C. An insert at the front of
        // that chain makes the walk repeat an entry.
        while (t->walk_bucket < t->size) {
            Node* n = t->buckets[t->walk_bucket];
            for (int32_t i = 0; n && i < t->walk_pos; ++i)
                n = n->next;
            if (n) {
                ++t->walk_pos;
                return n;
            }
            // The chain is used up or empty, so the walk goes to the next bucket. At the end
            // walk_bucket stays at size, and further calls return null until a rewind.
            ++t->walk_bucket;
            t->walk_pos = 0;
        }
        return nullptr;
    }

    static Node* firstOfWalk(Table* t)
    {
        rewind(t);
        return next(t);
    }
};

using IH = Hash<m2_ihash, IntKey>;
using LH = Hash<m2_i64hash, Int64Key>;
using SH = Hash<m2_shash, StringKey>;

// Copies a walk result into the optional outputs. A null node, meaning the end of the walk, leaves
// them untouched.
template <class Node, class K>
int give(Node* n, K* key, void** value)
{
    if (!n)
        return 0;
    if (key)
        *key = n->key;
    if (value)
        *value = n->value;
    return 1;
}

bool validKey(const char* key, int32_t len)
{
    return key && len >= 0;
}

// A null text gets length -1, which validKey refuses, so the functions for terminated texts need
// no null check of their own.
Bytes bytesOf(const char* key)
{
    return {key, key ? static_cast<int32_t>(std::strlen(key)) : -1};
}

// The key handed out is the node's own copy: it must not be freed and ends with the entry.
int giveString(m2_shash_node* n, const char** key, int32_t* len, void** value)
{
    if (!n)
        return 0;
    if (key)
        *key = n->key;
    if (len)
        *len = n->key_len;
    if (value)
        *value = n->value;
    return 1;
}

} // namespace

// The caller provides the buckets, for example from the same pool; see Hash::create for their
// lifetime.
m2_ihash* m2_ihash_mallocx(m2_ihash_node** array, int32_t count, void* pool) { return IH::create(array, count, pool); }
m2_ihash* m2_ihash_malloc(int32_t count) { return IH::createOwn(count); }
// Passing a visitor is the way to release the stored values together with the table; the plain
// free function drops the pointers only.
void m2_ihash_freex(m2_ihash* t, m2_hash_visit fn, void* arg) { IH::destroy(t, fn, arg); }
void m2_ihash_free(m2_ihash* t) { IH::destroy(t, nullptr, nullptr); }
int m2_ihash_insert(m2_ihash* t, int32_t key, void* value) { return IH::insert(t, key, value); }
m2_ihash_node* m2_ihash_update(m2_ihash* t, int32_t key, void* value) { return IH::update(t, key, value); }
int m2_ihash_find(m2_ihash* t, int32_t key, void** value) { return IH::find(t, key, value); }
void m2_ihash_delete(m2_ihash* t, int32_t key) { IH::remove(t, key); }
void m2_ihash_deletex(m2_ihash* t, int32_t key, void* value) { IH::removeValue(t, key, value); }
int m2_ihash_findx(m2_ihash* t, int32_t key, m2_hash_match match, void* arg, void** value)
{
    return IH::findMatch(t, key, match, arg, value);
}
// Covers the whole bucket of key, so fn can also receive values stored under other keys.
void m2_ihash_foreachx(m2_ihash* t, int32_t key, m2_hash_visit fn, void* arg) { IH::forBucket(t, key, fn, arg); }
void m2_ihash_foreach(m2_ihash* t, m2_hash_visit fn, void* arg) { IH::forAll(t, fn, arg); }
void m2_ihash_rewind(m2_ihash* t) { IH::rewind(t); }
int m2_ihash_GetFirst(m2_ihash* t, int32_t* key, void** value) { return give(IH::firstOfWalk(t), key, value); }
// Continues from the cursor. On a new or rewound table it returns the first entry, so a preceding
// GetFirst is not required.
int m2_ihash_GetNext(m2_ihash* t, int32_t* key, void** value) { return give(IH::next(t), key, value); }

m2_i64hash* m2_i64hash_mallocx(m2_i64hash_node** array, int64_t count, void* pool)
{
    return LH::create(array, count, pool);
}
m2_i64hash* m2_i64hash_malloc(int64_t count) { return LH::createOwn(count); }
void m2_i64hash_freex(m2_i64hash* t, m2_hash_visit fn, void* arg) { LH::destroy(t, fn, arg); }
void m2_i64hash_free(m2_i64hash* t) { LH::destroy(t, nullptr, nullptr); }
int m2_i64hash_insert(m2_i64hash* t, int64_t key, void* value) { return LH::insert(t, key, value); }
m2_i64hash_node* m2_i64hash_update(m2_i64hash* t, int64_t key, void* value) { return LH::update(t, key, value); }
int m2_i64hash_find(m2_i64hash* t, int64_t key, void** value) { return LH::find(t, key, value); }
void m2_i64hash_delete(m2_i64hash* t, int64_t key) { LH::remove(t, key); }
void m2_i64hash_deletex(m2_i64hash* t, int64_t key, void* value) { LH::removeValue(t, key, value); }
int m2_i64hash_findx(m2_i64hash* t, int64_t key, m2_hash_match match, void* arg, void** value)
{
    return LH::findMatch(t, key, match, arg, value);
}
void m2_i64hash_foreachx(m2_i64hash* t, int64_t key, m2_hash_visit fn, void* arg) { LH::forBucket(t, key, fn, arg); }
void m2_i64hash_foreach(m2_i64hash* t, m2_hash_visit fn, void* arg) { LH::forAll(t, fn, arg); }
void m2_i64hash_rewind(m2_i64hash* t) { LH::rewind(t); }
int m2_i64hash_GetFirst(m2_i64hash* t, int64_t* key, void** value) { return give(LH::firstOfWalk(t), key, value); }
int m2_i64hash_GetNext(m2_i64hash* t, int64_t* key, void** value) { return give(LH::next(t), key, value); }
// Counts entries, so duplicates of a key are each included.
int64_t m2_i64hash_nnodes(m2_i64hash* t) { return t ? t->nnodes : 0; }

m2_shash* m2_shash_mallocx(m2_shash_node** array, int32_t count, void* pool) { return SH::create(array, count, pool); }
m2_shash* m2_shash_malloc(int32_t count) { return SH::createOwn(count); }
void m2_shash_freex(m2_shash* t, m2_hash_visit fn, void* arg) { SH::destroy(t, fn, arg); }
void m2_shash_free(m2_shash* t) { SH::destroy(t, nullptr, nullptr); }

// The explicit length allows keys with zero bytes and texts without a terminator; a length of 0 is
// a valid key.
int m2_shash_insertx(m2_shash* t, const char* key, int32_t len, void* value)
{
    return validKey(key, len) ? SH::insert(t, {key, len}, value) : 0;
}

int m2_shash_insert(m2_shash* t, const char* key, void* value)
{
    Bytes k = bytesOf(key);
    return m2_shash_insertx(t, k.data, k.len, value);
}

// Has no result, so the caller cannot see whether the key was present; an absent key is not added.
void m2_shash_updatex(m2_shash* t, const char* key, int32_t len, void* value)
{
    if (validKey(key, len))
        SH::update(t, {key, len}, value);
}

void m2_shash_update(m2_shash* t, const char* key, void* value)
{
    Bytes k = bytesOf(key);
    m2_shash_updatex(t, k.data, k.len, value);
}

int m2_shash_findx(m2_shash* t, const char* key, int32_t len, void** value)
{
    return validKey(key, len) ? SH::find(t, {key, len}, value) : 0;
}

int m2_shash_find(m2_shash* t, const char* key, void** value)
{
    Bytes k = bytesOf(key);
    return m2_shash_findx(t, k.data, k.len, value);
}

void m2_shash_deletex(m2_shash* t, const char* key, int32_t len)
{
    if (validKey(key, len))
        SH::remove(t, {key, len});
}

void m2_shash_delete(m2_shash* t, const char* key)
{
    Bytes k = bytesOf(key);
    m2_shash_deletex(t, k.data, k.len);
}

// The key serves only to find the bucket; the entry is chosen by its value pointer, as in
// removeValue.
void m2_shash_deletexx(m2_shash* t, const char* key, int32_t len, void* value)
{
    if (validKey(key, len))
        SH::removeValue(t, {key, len}, value);
}

int m2_shash_findxx(m2_shash* t, const char* key, int32_t len, m2_hash_match match, void* arg, void** value)
{
    return validKey(key, len) ? SH::findMatch(t, {key, len}, match, arg, value) : 0;
}

// Visits every entry of the key's bucket, not just those with an equal key.
void m2_shash_foreach_line(m2_shash* t, const char* key, int32_t len, m2_hash_visit fn, void* arg)
{
    if (validKey(key, len))
        SH::forBucket(t, {key, len}, fn, arg);
}

void m2_shash_foreach(m2_shash* t, m2_hash_visit fn, void* arg) { SH::forAll(t, fn, arg); }
void m2_shash_rewind(m2_shash* t) { SH::rewind(t); }

int m2_shash_GetFirstx(m2_shash* t, const char** key, int32_t* len, void** value)
{
    return giveString(SH::firstOfWalk(t), key, len, value);
}

// Gives no length, so keys that contain zero bytes look cut off here; m2_shash_GetFirstx reports
// the full length.
int m2_shash_GetFirst(m2_shash* t, const char** key, void** value)
{
    return giveString(SH::firstOfWalk(t), key, nullptr, value);
}

int m2_shash_GetNextx(m2_shash* t, const char** key, int32_t* len, void** value)
{
    return giveString(SH::next(t), key, len, value);
}

// Shares its cursor with m2_shash_GetNextx, so the two can be mixed within one walk.
int m2_shash_GetNext(m2_shash* t, const char** key, void** value)
{
    return giveString(SH::next(t), key, nullptr, value);
}
