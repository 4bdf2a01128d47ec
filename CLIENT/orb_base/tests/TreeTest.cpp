/*
 * Drives the integer, text and generic trees through random and hand-picked sequences and compares
 * the results with a std::map or with lists written out in advance. In the random runs the same
 * insert or delete goes to tree and map, and a comparison of structure, walk and lookups follows
 * at intervals. Callbacks reach their state through the void pointer handed along with them. The
 * integer tests pack numbers into the pointers themselves, while the destroy test allocates its
 * texts and leaves the tree to give them back through the registered functions.
 */
#include "m2_alloc.h"
#include "m2_mem.h"
#include "m2_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Height of a subtree through real children; checks every balance factor and the ordering on the way.
int checkedHeight(const m2_xtree_node* n, int* nodes)
{
    ++*nodes;
    // The child flags decide whether to descend. In a threaded tree the pointer of a missing child
    // leads to a neighbour in key order, so following it unasked would climb back up and never
    // end.
    int hl = n->left_child ? checkedHeight(n->left, nodes) : 0;
    int hr = n->right_child ? checkedHeight(n->right, nodes) : 0;
    // Balance is right height minus left height: a node with just a right leaf has hl 0 and hr 1,
    // so it must carry 1.
    EXPECT_EQ(n->balance, hr - hl) << "balance factor out of step";
    EXPECT_LE(std::abs(hr - hl), 1) << "tree out of balance";
    return 1 + std::max(hl, hr);
}

// Going through intptr_t keeps the sign and fits the pointer's width, so -300 packed into a
// pointer comes back as -300.
int keyOf(const void* k)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(k));
}

// Returning 0 lets the walk go on to the next node.
int collect(void* key, void*, void* data)
{
    static_cast<std::vector<int>*>(data)->push_back(keyOf(key));
    return 0;
}

// Every invariant of the tree against the model: AVL balance, node count, the threaded in-order
// walk (which follows the threads) and the height operation.
void expectSameAs(m2_itree* t, const std::map<int, int>& model)
{
    // A failed ASSERT leaves this function only; the caller carries on with its next step.
    ASSERT_EQ(m2_itree_nnodes(t), static_cast<int>(model.size()));
    int nodes = 0;
    // checkedHeight reads its node at once, so an empty tree has to be answered here with height
    // 0.
    int height = t->root ? checkedHeight(t->root, &nodes) : 0;
    EXPECT_EQ(nodes, static_cast<int>(model.size()));
    EXPECT_EQ(m2_itree_height(t), height);
    std::vector<int> walked;
    m2_itree_traverse(t, collect, &walked);
    std::vector<int> expected;
    for (const auto& [k, v] : model)
        expected.push_back(k);
    EXPECT_EQ(walked, expected);
    // The walk has shown only the keys. Looking each one up also tests the search path and the
    // stored value.
    for (const auto& [k, v] : model) {
        void* value = nullptr;
        ASSERT_EQ(m2_itree_find(t, k, &value), 1);
        EXPECT_EQ(keyOf(value), v);
    }
}

// A null pool puts the tree on the heap. Keys come from 601 values over 4000 steps, so inserts
// often meet a present key and deletes an absent one. The seed fixes the whole sequence, which
// lets a failing run be repeated.
void runRandomSequence(void* pool, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> keyDist(-300, 300);
    m2_itree* t = m2_itree_mallocx(pool);
    ASSERT_NE(t, nullptr);
    std::map<int, int> model;
    for (int step = 0; step < 4000; ++step) {
        int k = keyDist(rng);
        // Two steps in three insert. A key that has been touched is therefore present with a
        // chance of about 2/3, and the tree settles near 400 nodes.
        if (rng() % 3 != 0) {
            int v = static_cast<int>(rng() % 100000);
            // Insert answers 1 for a new and for a present key alike; in the second case the value
            // is overwritten, just as the map does it.
            ASSERT_EQ(m2_itree_insert(t, k, reinterpret_cast<void*>(static_cast<intptr_t>(v))), 1);
            model[k] = v;
        } else {
            // The map's erase returns how many entries went, 0 or 1, which is the answer expected
            // of the tree.
            EXPECT_EQ(m2_itree_delete(t, k), model.erase(k) ? 1 : 0);
        }
        // A full comparison visits every node, so it runs on steps 0, 97, 194 and so on up to
        // 3977, 42 times in all.
        if (step % 97 == 0)
            expectSameAs(t, model);
    }
    expectSameAs(t, model);
    // Drain in random order: every removal keeps the tree balanced down to empty.
    std::vector<int> keys;
    // The keys are copied out first because the loop below erases from the map while it runs.
    for (const auto& [k, v] : model)
        keys.push_back(k);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int k : keys) {
        ASSERT_EQ(m2_itree_delete(t, k), 1);
        model.erase(k);
        // Size 0 passes this test too, so the emptied tree is compared once more after the last
        // delete.
        if (model.size() % 13 == 0)
            expectSameAs(t, model);
    }
    EXPECT_EQ(t->root, nullptr);
    EXPECT_EQ(m2_itree_height(t), 0);
    m2_itree_free(t);
}

TEST(TreeTest, RandomInsertDeleteMatchesOrderedMapOnHeap)
{
    for (unsigned seed : {1u, 7u, 2024u, 99991u})
        runRandomSequence(nullptr, seed);
}

TEST(TreeTest, RandomInsertDeleteMatchesOrderedMapInPool)
{
    // The pool lives inside this buffer, so the vector has to outlive every use of the pool.
    std::vector<unsigned char> region(1 << 20);
    void* pool = m2_mem_init(region.data(), region.size());
    ASSERT_NE(pool, nullptr);
    runRandomSequence(pool, 31337u);
    // By now the tree has been freed, so a used amount above 0 would mean that a node or the
    // tree's own record was not returned.
    size_t maxUsed = 0, maxFree = 0, used = 0, freeCount = 0;
    m2_mem_info(pool, &maxUsed, &maxFree, &used, &freeCount);
    EXPECT_EQ(used, 0u) << "nodes left in the pool";
}

TEST(TreeTest, AscendingAndDescendingRunsStayLogarithmic)
{
    m2_itree* up = m2_itree_malloc();
    m2_itree* down = m2_itree_malloc();
    std::map<int, int> model;
    // Sorted input would turn a tree without rebalancing into a list 1023 high. The two trees grow
    // at opposite ends, one from 0 up to 1022 and the other from 5000 down to 3978, so rotations
    // in both directions are needed.
    for (int i = 0; i < 1023; ++i) {
        m2_itree_insert(up, i, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        m2_itree_insert(down, 5000 - i, reinterpret_cast<void*>(static_cast<intptr_t>(5000 - i)));
        model[i] = i;
    }
    expectSameAs(up, model);
    // A perfect AVL of 1023 nodes is 10 high; the AVL bound for this count is 14.
    EXPECT_LE(m2_itree_height(up), 14);
    EXPECT_LE(m2_itree_height(down), 14);
    m2_itree_free(up);
    m2_itree_free(down);
}

int collectText(void* key, void*, void* data)
{
    // The key is copied into a string, so the list does not depend on the tree's memory.
    static_cast<std::vector<std::string>*>(data)->push_back(static_cast<char*>(key));
    return 0;
}

TEST(TreeTest, WalksInAscendingOrder)
{
    m2_itree* it = m2_itree_malloc();
    for (int k : {5, 1, 3})
        m2_itree_insert(it, k, nullptr);
    std::vector<int> ints;
    m2_itree_traverse(it, collect, &ints);
    EXPECT_EQ(ints, (std::vector<int>{1, 3, 5}));
    m2_itree_free(it);

    m2_stree* st = m2_stree_malloc();
    // A text that is the beginning of another sorts before it, hence "a", "ab", "b".
    for (const char* k : {"b", "a", "ab"})
        m2_stree_insert(st, k, nullptr);
    std::vector<std::string> texts;
    m2_stree_traverse(st, collectText, &texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "ab", "b"}));
    m2_stree_free(st);
}

TEST(TreeTest, TextKeyCopiesAreOwned)
{
    m2_stree* t = m2_stree_malloc();
    char key[] = "name";
    int first = 1, second = 2, third = 3;
    ASSERT_EQ(m2_stree_insert(t, key, &first), 1);
    void* stored = nullptr;
    void* value = nullptr;
    // This lookup also hands out the address of the stored key, which is how the test tells one
    // copy from another.
    ASSERT_EQ(m2_xtree_findx(t, "name", &stored, &value), 1);
    EXPECT_NE(stored, key) << "the tree keeps its own copy";
    void* firstCopy = stored;
    // Insert of a present key keeps the first copy; update swaps in a fresh one.
    ASSERT_EQ(m2_stree_insert(t, "name", &second), 1);
    m2_xtree_findx(t, "name", &stored, &value);
    EXPECT_EQ(stored, firstCopy);
    EXPECT_EQ(value, &second);
    ASSERT_EQ(m2_stree_update(t, "name", &third), 1);
    m2_xtree_findx(t, "name", &stored, &value);
    EXPECT_EQ(value, &third);
    // Update never adds: an absent key gives 0 and the count stays at 1.
    EXPECT_EQ(m2_stree_update(t, "absent", &third), 0);
    // A zero length and a null key are each refused with 0, and the node count below confirms that
    // nothing was added.
    EXPECT_EQ(m2_stree_insertx(t, "x", 0, &first), 0);
    EXPECT_EQ(m2_stree_insertx(t, nullptr, 3, &first), 0);
    EXPECT_EQ(m2_stree_nnodes(t), 1);
    m2_stree_free(t);
}

struct Destroyed {
    std::vector<std::string> keys;
    std::vector<std::string> values;
};

void destroyKey(void* k, void* data)
{
    // The text is recorded before the memory goes, since the string is built by reading it.
    static_cast<Destroyed*>(data)->keys.push_back(static_cast<char*>(k));
    _m2_free(k);
}

void destroyValue(void* v, void* data)
{
    static_cast<Destroyed*>(data)->values.push_back(static_cast<char*>(v));
    _m2_free(v);
}

// The node's key comes first, but the result tells how the sought key compares with it: looking
// for "s" at node "k" gives a positive number, which leads to the right.
int compareText(const void* nodeKey, const void* key, void*)
{
    return std::string(static_cast<const char*>(key)).compare(static_cast<const char*>(nodeKey));
}

// Allocates with the allocator whose free the destroy functions call; the extra byte holds the
// terminator.
char* dup(const char* s)
{
    auto p = static_cast<char*>(_m2_malloc(std::string(s).size() + 1));
    std::copy(s, s + std::string(s).size() + 1, p);
    return p;
}

TEST(TreeTest, DestroyFunctionsFollowInsertReplaceDeleteAndSteal)
{
    Destroyed d;
    m2_xtree* t = m2_xtree_new_full(nullptr, compareText, nullptr, destroyKey, &d, destroyValue, &d);
    ASSERT_NE(t, nullptr);
    m2_xtree_insert(t, dup("k"), dup("v1"));
    m2_xtree_insert(t, dup("k"), dup("v2")); // old value and the given key go
    EXPECT_EQ(d.values, (std::vector<std::string>{"v1"}));
    EXPECT_EQ(d.keys, (std::vector<std::string>{"k"}));
    // Both insert and replace destroy one key here. Insert drops the key just passed in, whereas
    // replace drops the one in the node and keeps the new one.
    m2_xtree_replace(t, dup("k"), dup("v3")); // old value and old key go
    EXPECT_EQ(d.values.size(), 2u);
    EXPECT_EQ(d.keys.size(), 2u);
    m2_xtree_insert(t, dup("s"), dup("sv"));
    void* key = nullptr;
    void* value = nullptr;
    // Key and value are fetched before the steal, because afterwards the tree no longer knows them
    // and the test has to free them itself.
    ASSERT_EQ(m2_xtree_findx(t, "s", &key, &value), 1);
    EXPECT_EQ(m2_xtree_steal(t, "s"), 1);
    EXPECT_EQ(d.keys.size(), 2u) << "steal calls no destroy function";
    _m2_free(key);
    _m2_free(value);
    EXPECT_EQ(m2_xtree_delete(t, "k"), 1);
    EXPECT_EQ(d.values.back(), "v3");
    EXPECT_EQ(m2_xtree_delete(t, "k"), 0);
    EXPECT_EQ(m2_xtree_nnodes(t), 0);
    EXPECT_EQ(m2_xtree_height(t), 0);
    m2_xtree_insert(t, dup("z"), dup("zv"));
    m2_xtree_destroy(t);
    EXPECT_EQ(d.keys.back(), "z");
    EXPECT_EQ(m2_xtree_new(nullptr), nullptr);
}

struct Visit {
    std::vector<int> order;
    // No key in the test is -1000, so the default never stops a walk.
    int stopAt = -1000;
    int stopValue = 1;
};

int record(void* key, void*, void* data)
{
    auto v = static_cast<Visit*>(data);
    // Recorded before the stop is decided, so the key that ends a walk is the last one in the
    // list.
    v->order.push_back(keyOf(key));
    return keyOf(key) == v->stopAt ? v->stopValue : 0;
}

TEST(TreeTest, TraverseOrdersAndStops)
{
    m2_itree* t = m2_itree_malloc();
    // This order fills the tree level by level without a rotation: 4 on top, 2 and 6 below, then
    // the leaves. The expected pre-order and post-order lists depend on that shape.
    for (int k : {4, 2, 6, 1, 3, 5, 7})
        m2_itree_insert(t, k, nullptr);
    struct Case {
        int type;
        int stopAt;
        int stopValue;
        std::vector<int> expected;
    };
    // In-order ends on -1 and pre-order on 5, but post-order ends only on the positive 2. Level
    // order visits nothing.
    const std::vector<Case> cases = {
        {M2_TRAVERSE_IN_ORDER, -1000, 1, {1, 2, 3, 4, 5, 6, 7}},
        {M2_TRAVERSE_PRE_ORDER, -1000, 1, {4, 2, 1, 3, 6, 5, 7}},
        {M2_TRAVERSE_POST_ORDER, -1000, 1, {1, 3, 2, 5, 7, 6, 4}},
        {M2_TRAVERSE_IN_ORDER, 3, -1, {1, 2, 3}},
        {M2_TRAVERSE_PRE_ORDER, 1, 5, {4, 2, 1}},
        {M2_TRAVERSE_POST_ORDER, 3, -1, {1, 3, 2, 5, 7, 6, 4}}, // a negative result does not stop it
        {M2_TRAVERSE_POST_ORDER, 3, 2, {1, 3}},
        {M2_TRAVERSE_LEVEL_ORDER, -1000, 1, {}},
    };
    for (const auto& c : cases) {
        Visit v;
        v.stopAt = c.stopAt;
        v.stopValue = c.stopValue;
        m2_xtree_traverse(t, record, c.type, &v);
        EXPECT_EQ(v.order, c.expected) << "type " << c.type << " stop at " << c.stopAt;
    }
    m2_itree_free(t);
}

int isEven(void* value, void*)
{
    return keyOf(value) % 2 == 0 ? 1 : 0;
}

// Ignores the sought key and steers by the node alone: node 5 gives 2 and leads right, node 9
// gives -2 and leads left, node 7 gives 0 and is the match.
int towardSeven(const void* nodeKey, const void*, void*)
{
    return 7 - keyOf(nodeKey);
}

TEST(TreeTest, ForeachIfSearchAndDeletex)
{
    m2_itree* t = m2_itree_malloc();
    // Each value is odd, for example 91 for key 9, so the even value 40 set for key 4 below is the
    // only one isEven can accept.
    for (int k : {9, 7, 5, 3, 1, 4})
        m2_itree_insert(t, k, reinterpret_cast<void*>(static_cast<intptr_t>(k * 10 + 1)));
    m2_itree_update(t, 4, reinterpret_cast<void*>(static_cast<intptr_t>(40)));
    EXPECT_EQ(keyOf(m2_itree_foreach_if(t, isEven, nullptr)), 40);
    // Without a predicate the first value in key order is returned, 11 for key 1.
    EXPECT_EQ(keyOf(m2_itree_foreach_if(t, nullptr, nullptr)), 11);
    EXPECT_EQ(keyOf(m2_xtree_search(t, towardSeven, nullptr)), 71);
    std::vector<int> seen;
    auto note = [](void* value, void* arg) { static_cast<std::vector<int>*>(arg)->push_back(keyOf(value)); };
    // Key 8 is absent, so the callback must not run; the single 91 in the list proves it.
    EXPECT_EQ(m2_itree_deletex(t, 8, note, &seen), 0);
    EXPECT_EQ(m2_itree_deletex(t, 9, note, &seen), 1);
    EXPECT_EQ(seen, (std::vector<int>{91}));
    EXPECT_EQ(m2_itree_find(t, 9, nullptr), 0);
    seen.clear();
    // Freeing hands the remaining values over in key order, with 40 in the place of key 4.
    m2_itree_freex(t, note, &seen);
    EXPECT_EQ(seen, (std::vector<int>{11, 31, 40, 51, 71}));
}

TEST(TreeTest, SingleNodeRootDeleteLeavesEmptyTree)
{
    m2_itree* t = m2_itree_malloc();
    m2_itree_insert(t, 42, nullptr);
    EXPECT_EQ(m2_itree_height(t), 1);
    // Removing the last node has to clear the root as well, or the calls below would still find a
    // tree.
    EXPECT_EQ(m2_itree_delete(t, 42), 1);
    EXPECT_EQ(m2_itree_nnodes(t), 0);
    EXPECT_EQ(m2_itree_height(t), 0);
    EXPECT_EQ(m2_itree_delete(t, 42), 0);
    m2_itree_free(t);
}

} // namespace
