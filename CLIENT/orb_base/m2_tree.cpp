/*
 * Stores key and value pairs in a height-balanced binary search tree, with thin wrappers for
 * 32-bit integer keys and for copied text keys. A node without a left or right child uses that
 * pointer as a thread to its in-order neighbour, so walks need neither a stack nor parent links.
 * Inserting and removing record the path down in an array, then climb it to repair the balances.
 * Lookups, updates and wrapper deletions share one descent, steered by the tree's compare
 * function. Nodes, the tree and text keys come from the tree's pool, while the optional destroy
 * callbacks settle who releases keys and values.
 */
#include "m2_tree.h"

#include "m2_mem.h"
#include "m2_string.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using Node = m2_xtree_node;

// An AVL tree of 2^31 nodes is less than 45 levels high.
constexpr int kMaxHeight = 64;

// A new node has both child flags 0 and both threads null, which is right as it stands only for a
// root; insertInternal sets the threads of other nodes.
Node* newNode(m2_xtree* t, void* key, void* value)
{
    auto n = static_cast<Node*>(m2_mem_malloc_aligned(t->pool, sizeof(Node)));
    if (!n)
        return nullptr;
    *n = Node{key, value, nullptr, nullptr, 0, 0, 0};
    return n;
}

void destroyKey(m2_xtree* t, void* key)
{
    if (t->key_destroy)
        t->key_destroy(key, t->key_destroy_data);
}

void destroyValue(m2_xtree* t, void* value)
{
    if (t->value_destroy)
        t->value_destroy(value, t->value_destroy_data);
}

Node* firstNode(m2_xtree* t)
{
    Node* n = t->root;
    if (!n)
        return nullptr;
    while (n->left_child)
        n = n->left;
    return n;
}

// When right_child is 0, right is already the thread to the successor, or null at the last node.
// Otherwise the successor is the leftmost node of the right subtree. The flag must be tested,
// since a non-null pointer does not prove a child.
Node* nextNode(Node* n)
{
    Node* tmp = n->right;
    if (n->right_child) {
        while (tmp->left_child)
            tmp = tmp->left;
    }
    return tmp;
}

Node* previousNode(Node* n)
{
    Node* tmp = n->left;
    if (n->left_child) {
        while (tmp->right_child)
            tmp = tmp->right;
    }
    return tmp;
}

// Lifts the right child above node and returns it; the caller must link it in node's place. The
// right child must be real, not a thread. Balance is the right height minus the left height.
Node* rotateLeft(Node* node)
{
    Node* right = node->right;
    if (right->left_child) {
        node->right = right->left;
    } else {
        // The pointer node->right is left alone on purpose: it still names the lifted node, which
        // is now node's successor, so it turns from child into thread.
        node->right_child = 0;
        right->left_child = 1;
    }
    right->left = node;
    // The new balances follow from the old two alone. With a = 2 and b = 1 both become 0 and the
    // subtree gets one level lower; with a = 2 and b = 0 the results are 1 for node and -1 for
    // right, and the height stays the same.
    int a = node->balance;
    int b = right->balance;
    if (b <= 0) {
        right->balance = static_cast<int8_t>(a >= 1 ? b - 1 : a + b - 2);
        node->balance = static_cast<int8_t>(a - 1);
    } else {
        right->balance = static_cast<int8_t>(a <= b ? a - 2 : b - 1);
        node->balance = static_cast<int8_t>(a - b - 1);
    }
    return right;
}

// Mirror image of rotateLeft: with a = -2 and b = -1 both balances become 0.
Node* rotateRight(Node* node)
{
    Node* left = node->left;
    if (left->right_child) {
        node->left = left->right;
    } else {
        node->left_child = 0;
        left->right_child = 1;
    }
    left->right = node;
    int a = node->balance;
    int b = left->balance;
    if (b <= 0) {
        left->balance = static_cast<int8_t>(b > a ? b + 1 : a + 2);
        node->balance = static_cast<int8_t>(a - b + 1);
    } else {
        left->balance = static_cast<int8_t>(a <= -1 ? b + 1 : a + b + 2);
        node->balance = static_cast<int8_t>(a + 1);
    }
    return left;
}

// If the taller child leans the opposite way, it is rotated first, as a single rotation would only
// move the excess height to the other side. For example, 2 over -1 over 0 becomes 2 over 1 and
// then 0 over 0.
Node* rebalance(Node* node)
{
    if (node->balance < -1) {
        if (node->left->balance > 0)
            node->left = rotateLeft(node->left);
        return rotateRight(node);
    }
    if (node->balance > 1) {
        if (node->right->balance < 0)
            node->right = rotateRight(node->right);
        return rotateLeft(node);
    }
    return node;
}

// The side must be worked out before a rotation, because afterwards the parent still points to the
// old subtree root.
void relink(m2_xtree* t, Node* parent, bool left, Node* node)
{
    if (!parent)
        t->root = node;
    else if (left)
        parent->left = node;
    else
        parent->right = node;
}

// Insert or, for a key already present, replace (replace_key: the given key takes the old one's
// place, else the given key is dropped).
int insertInternal(m2_xtree* t, void* key, void* value, bool replace_key)
{
    if (!t)
        return 0;
    if (!t->root) {
        t->root = newNode(t, key, value);
        if (!t->root)
            return 0;
        ++t->nnodes;
        return 1;
    }
    Node* path[kMaxHeight];
    int idx = 0;
    // The null at the bottom of the path marks the place above the root and ends the climb.
    path[idx++] = nullptr;
    Node* node = t->root;
    for (;;) {
        int cmp = t->compare(node->key, key, t->compare_data);
        // A key already present keeps its node and the call returns 1, just as for a new key.
        // Either way one of the two keys is destroyed, so on success the given key belongs to the
        // tree or is gone. On a return of 0 nothing has been stored, and key and value stay with
        // the caller.
        if (cmp == 0) {
            destroyValue(t, node->value);
            node->value = value;
            if (replace_key) {
                destroyKey(t, node->key);
                node->key = key;
            } else {
                destroyKey(t, key);
            }
            return 1;
        }
        // A negative answer means the given key sorts before the node's key, although the node's
        // key is the first argument.
        bool goLeft = cmp < 0;
        bool hasChild = goLeft ? node->left_child : node->right_child;
        if (hasChild) {
            if (idx >= kMaxHeight)
                return 0;
            path[idx++] = node;
            node = goLeft ? node->left : node->right;
            continue;
        }
        Node* child = newNode(t, key, value);
        if (!child)
            return 0;
        if (goLeft) {
            // The new left leaf inherits node's old thread to the predecessor and gets node itself
            // as successor. Both must be set before node->left is overwritten, or the old thread
            // is lost.
            child->left = node->left;
            child->right = node;
            node->left = child;
            node->left_child = 1;
            node->balance -= 1;
        } else {
            child->right = node->right;
            child->left = node;
            node->right = child;
            node->right_child = 1;
            node->balance += 1;
        }
        ++t->nnodes;
        break;
    }
    // Walk back up: rotate where the balance left -1..1, stop once a subtree's height held.
    for (;;) {
        Node* parent = path[--idx];
        bool left = parent && node == parent->left;
        if (node->balance < -1 || node->balance > 1) {
            node = rebalance(node);
            relink(t, parent, left, node);
        }
        // A balance of 0 means the new node only filled the shorter side, so nothing above
        // changes. Inserting 1, 2, 3 gives node 1 a balance of 2; rotating it left makes 2 the
        // root with balance 0.
        if (node->balance == 0 || !parent)
            break;
        parent->balance = static_cast<int8_t>(parent->balance + (left ? -1 : 1));
        node = parent;
    }
    return 1;
}

// Finds the node, unhooks it while mending the threads that named it, then climbs to restore
// balance. With steal set, key and value are not destroyed and pass back to the caller; the node
// itself is freed either way.
int removeInternal(m2_xtree* t, const void* key, bool steal)
{
    if (!t || !t->root)
        return 0;
    Node* path[kMaxHeight + 2];
    int idx = 0;
    path[idx++] = nullptr;
    Node* node = t->root;
    for (;;) {
        int cmp = t->compare(node->key, key, t->compare_data);
        if (cmp == 0)
            break;
        bool goLeft = cmp < 0;
        if (goLeft ? !node->left_child : !node->right_child)
            return 0;
        if (idx >= kMaxHeight)
            return 0;
        path[idx++] = node;
        node = goLeft ? node->left : node->right;
    }
    Node* parent = path[--idx];
    Node* balance = parent;
    bool left = parent && node == parent->left;
    if (!node->left_child) {
        if (!node->right_child) {
            if (!parent) {
                t->root = nullptr;
            } else if (left) {
                parent->left_child = 0;
                // The leaf's own thread becomes the parent's thread, so the parent now points
                // straight to the leaf's predecessor.
                parent->left = node->left;
                parent->balance += 1;
            } else {
                parent->right_child = 0;
                parent->right = node->right;
                parent->balance -= 1;
            }
        } else {
            // The successor's left thread named the node being removed and must skip to its
            // predecessor. This has to happen while node's links are still intact.
            nextNode(node)->left = node->left;
            relink(t, parent, left, node->right);
            if (parent)
                parent->balance = static_cast<int8_t>(parent->balance + (left ? 1 : -1));
        }
    } else if (!node->right_child) {
        previousNode(node)->right = node->right;
        relink(t, parent, left, node->left);
        if (parent)
            parent->balance = static_cast<int8_t>(parent->balance + (left ? 1 : -1));
    } else {
        // Two children: the in-order successor takes the node's place.
        Node* prev = node->left;
        Node* next = node->right;
        Node* nextp = node;
        // Keeps a slot in the path for the successor, which is not known until the loop below has
        // gone down to it. The climb later passes through this slot as if the successor had always
        // stood there.
        int oldIdx = ++idx;
        while (next->left_child) {
            path[++idx] = nextp = next;
            next = next->left;
        }
        path[oldIdx] = next;
        // Climbing starts where a level was really lost: at the successor's old parent, or at the
        // successor itself when it was node's direct right child.
        balance = path[idx];
        // When the successor has no right child, clearing the flag is enough: nextp->left still
        // names next, which is now the correct predecessor thread.
        if (nextp != node) {
            if (next->right_child)
                nextp->left = next->right;
            else
                nextp->left_child = 0;
            nextp->balance += 1;
            next->right_child = 1;
            next->right = node->right;
        } else {
            // The right side lost a level. The change is made on the departing node because next
            // copies its balance below.
            node->balance -= 1;
        }
        while (prev->right_child)
            prev = prev->right;
        // The largest node of the left subtree had a thread to the removed node; it now leads to
        // the replacement.
        prev->right = next;
        next->left_child = 1;
        next->left = node->left;
        next->balance = node->balance;
        relink(t, parent, left, next);
    }
    if (balance) {
        for (;;) {
            Node* bparent = path[--idx];
            bool bleft = bparent && balance == bparent->left;
            if (balance->balance < -1 || balance->balance > 1) {
                balance = rebalance(balance);
                relink(t, bparent, bleft, balance);
            }
            // The reverse of the insertion rule: a balance of 0 means the subtree became lower and
            // the parent must be told, while -1 or 1 means its height held and the climb can end.
            if (balance->balance != 0 || !bparent)
                break;
            bparent->balance = static_cast<int8_t>(bparent->balance + (bleft ? 1 : -1));
            balance = bparent;
        }
    }
    if (!steal) {
        destroyKey(t, node->key);
        destroyValue(t, node->value);
    }
    m2_mem_free_aligned(t->pool, node);
    --t->nnodes;
    return 1;
}

// Walks down from root as compare answers (0 found, below 0 left, above 0 right).
Node* descend(Node* root, m2_tree_compare compare, const void* key, void* data)
{
    Node* node = root;
    while (node) {
        int cmp = compare(node->key, key, data);
        if (cmp == 0)
            return node;
        if (cmp < 0) {
            if (!node->left_child)
                return nullptr;
            node = node->left;
        } else {
            if (!node->right_child)
                return nullptr;
            node = node->right;
        }
    }
    return nullptr;
}

Node* lookup(m2_xtree* t, const void* key)
{
    return t ? descend(t->root, t->compare, key, t->compare_data) : nullptr;
}

// Shows the value to fn (when given) before the key's node goes.
int deleteShowing(m2_xtree* tree, const void* key, m2_tree_value_visit fn, void* arg)
{
    // A missing key returns 0 without calling fn. The tree's own value destroyer, if set, still
    // runs after fn, so the two must not both release the value.
    if (fn) {
        Node* n = lookup(tree, key);
        if (!n)
            return 0;
        fn(n->value, arg);
    }
    return m2_xtree_delete(tree, key);
}

// Any non-zero answer from fn ends the walk, whereas postOrder stops only on a positive one. The
// recursion is as deep as the tree is high.
int preOrder(Node* n, m2_tree_visit fn, void* data)
{
    if (fn(n->key, n->value, data))
        return 1;
    if (n->left_child && preOrder(n->left, fn, data))
        return 1;
    return n->right_child && preOrder(n->right, fn, data);
}

int postOrder(Node* n, m2_tree_visit fn, void* data)
{
    if (n->left_child && postOrder(n->left, fn, data))
        return 1;
    if (n->right_child && postOrder(n->right, fn, data))
        return 1;
    return fn(n->key, n->value, data) > 0;
}

// Subtracts as unsigned, since a signed difference could overflow. Looking for 5 at node 8 gives
// 0xFFFFFFFD, read back as -3, so the descent goes left.
int compareInt(const void* node_key, const void* key, void*)
{
    auto given = static_cast<uint32_t>(reinterpret_cast<intptr_t>(key));
    auto held = static_cast<uint32_t>(reinterpret_cast<intptr_t>(node_key));
    return static_cast<int32_t>(given - held);
}

// The arguments are swapped on purpose: the answer must be negative when the searched key comes
// before the node's key. A null key compares as an empty string.
int compareText(const void* node_key, const void* key, void*)
{
    return m2_strcmp(static_cast<const char*>(key), static_cast<const char*>(node_key));
}

void freeTextKey(void* key, void* pool)
{
    m2_mem_free_aligned(pool, key);
}

// The number itself is held in the key pointer, so integer trees allocate no keys and need no key
// destroyer.
void* intKey(int32_t key)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(key));
}

// Takes len bytes and adds the NUL, so key itself need not end there. Null or empty keys are
// refused, which keeps them out of text trees.
char* copyText(m2_xtree* t, const char* key, int len)
{
    if (!key || len < 1)
        return nullptr;
    auto copy = static_cast<char*>(m2_mem_malloc_aligned(t->pool, static_cast<size_t>(len) + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, key, static_cast<size_t>(len));
    copy[len] = 0;
    return copy;
}

// Carries a value-only callback through m2_xtree_foreach, whose visitors also receive the key.
// visitValue uses visit; testValue uses test and leaves its match in found.
struct ValueCall {
    m2_tree_value_visit visit;
    m2_tree_value_fn test;
    void* arg;
    void* found;
};

int visitValue(void*, void* value, void* data)
{
    auto c = static_cast<ValueCall*>(data);
    c->visit(value, c->arg);
    return 0;
}

int testValue(void*, void* value, void* data)
{
    auto c = static_cast<ValueCall*>(data);
    // Without a test function the first value matches, so the search returns the value of the
    // smallest key.
    if (c->test && c->test(value, c->arg) != 1)
        return 0;
    c->found = value;
    return 1;
}

} // namespace

// Compare is required. A null destroyer means the tree never releases that kind of pointer, and
// the tree header comes from the same pool as its nodes.
m2_xtree* m2_xtree_new_full(void* pool, m2_tree_compare compare, void* compare_data, m2_tree_destroy key_destroy,
                            void* key_destroy_data, m2_tree_destroy value_destroy, void* value_destroy_data)
{
    if (!compare)
        return nullptr;
    auto t = static_cast<m2_xtree*>(m2_mem_malloc_aligned(pool, sizeof(m2_xtree)));
    if (!t)
        return nullptr;
    *t = m2_xtree{pool, nullptr, 0, compare, compare_data, key_destroy, key_destroy_data, value_destroy,
                  value_destroy_data};
    return t;
}

m2_xtree* m2_xtree_new(m2_tree_compare compare)
{
    return m2_xtree_new_full(nullptr, compare, nullptr, nullptr, nullptr, nullptr, nullptr);
}

m2_xtree* m2_xtree_new_with_data(m2_tree_compare compare, void* compare_data)
{
    return m2_xtree_new_full(nullptr, compare, compare_data, nullptr, nullptr, nullptr, nullptr);
}

void m2_xtree_destroy(m2_xtree* tree)
{
    if (!tree)
        return;
    Node* n = firstNode(tree);
    while (n) {
        // The successor must be read before the node is freed. Going in order, it is reached only
        // through nodes that still exist.
        Node* next = nextNode(n);
        destroyKey(tree, n->key);
        destroyValue(tree, n->value);
        m2_mem_free_aligned(tree->pool, n);
        n = next;
    }
    m2_mem_free_aligned(tree->pool, tree);
}

// When the key exists, the stored key stays and the given one is destroyed; m2_xtree_replace does
// the opposite. Both destroy the old value.
int m2_xtree_insert(m2_xtree* tree, void* key, void* value)
{
    return insertInternal(tree, key, value, false);
}

int m2_xtree_replace(m2_xtree* tree, void* key, void* value)
{
    return insertInternal(tree, key, value, true);
}

int m2_xtree_delete(m2_xtree* tree, const void* key)
{
    return removeInternal(tree, key, false);
}

int m2_xtree_steal(m2_xtree* tree, const void* key)
{
    return removeInternal(tree, key, true);
}

// A stored null value looks the same as a missing key here; m2_xtree_findx tells them apart by its
// return value.
void* m2_xtree_find(m2_xtree* tree, const void* key)
{
    Node* n = lookup(tree, key);
    return n ? n->value : nullptr;
}

int m2_xtree_findx(m2_xtree* tree, const void* key, void** stored_key, void** value)
{
    Node* n = lookup(tree, key);
    if (!n)
        return 0;
    if (stored_key)
        *stored_key = n->key;
    if (value)
        *value = n->value;
    return 1;
}

// Stops only when fn returns exactly 1, while the in-order case of m2_xtree_traverse stops on any
// non-zero answer. The next node is read after fn returns, so fn must not remove nodes.
void m2_xtree_foreach(m2_xtree* tree, m2_tree_visit fn, void* data)
{
    if (!tree || !fn)
        return;
    for (Node* n = firstNode(tree); n; n = nextNode(n)) {
        if (fn(n->key, n->value, data) == 1)
            return;
    }
}

void m2_xtree_traverse(m2_xtree* tree, m2_tree_visit fn, int type, void* data)
{
    if (!tree || !fn || !tree->root)
        return;
    switch (type) {
    case M2_TRAVERSE_IN_ORDER:
        for (Node* n = firstNode(tree); n; n = nextNode(n)) {
            if (fn(n->key, n->value, data))
                return;
        }
        return;
    case M2_TRAVERSE_PRE_ORDER:
        preOrder(tree->root, fn, data);
        return;
    case M2_TRAVERSE_POST_ORDER:
        postOrder(tree->root, fn, data);
        return;
    case M2_TRAVERSE_LEVEL_ORDER:
        std::printf("m2_xtree_traverse(): traverse type M_TRAVERSE_LEVEL_ORDER isn't implemented.\n");
        std::fflush(stdout);
        return;
    default:
        return;
    }
}

// Searches by a rule of the caller's own: fn receives the node's key, a null key and data, and
// steers the descent by sign. Its answers must agree with the tree's order, or matching nodes are
// missed.
void* m2_xtree_search(m2_xtree* tree, m2_tree_compare fn, void* data)
{
    if (!tree || !fn)
        return nullptr;
    Node* n = descend(tree->root, fn, nullptr, data);
    return n ? n->value : nullptr;
}

// Follows only the left edge and adds the extra height of the right side from each balance. A root
// with balance 1 over a left leaf gives 2 + 1 = 3.
int m2_xtree_height(m2_xtree* tree)
{
    if (!tree || !tree->root)
        return 0;
    int height = 0;
    for (Node* n = tree->root;; n = n->left) {
        height += 1 + (n->balance > 0 ? n->balance : 0);
        if (!n->left_child)
            return height;
    }
}

int m2_xtree_nnodes(m2_xtree* tree)
{
    return tree ? tree->nnodes : 0;
}

m2_itree* m2_itree_mallocx(void* pool)
{
    return m2_xtree_new_full(pool, compareInt, nullptr, nullptr, nullptr, nullptr, nullptr);
}

m2_itree* m2_itree_malloc()
{
    return m2_itree_mallocx(nullptr);
}

// Integer trees have no value destroyer, so fn is the chance to release the values; it sees each
// one before the nodes go.
void m2_itree_freex(m2_itree* tree, m2_tree_value_visit fn, void* arg)
{
    if (fn)
        m2_itree_foreach(tree, fn, arg);
    m2_xtree_destroy(tree);
}

void m2_itree_free(m2_itree* tree)
{
    m2_xtree_destroy(tree);
}

int m2_itree_insert(m2_itree* tree, int32_t key, void* value)
{
    return m2_xtree_insert(tree, intKey(key), value);
}

int m2_itree_update(m2_itree* tree, int32_t key, void* value)
{
    // The check is needed because m2_xtree_replace would insert a missing key.
    if (!lookup(tree, intKey(key)))
        return 0;
    return m2_xtree_replace(tree, intKey(key), value);
}

int m2_itree_find(m2_itree* tree, int32_t key, void** value)
{
    return m2_xtree_findx(tree, intKey(key), nullptr, value);
}

int m2_itree_delete(m2_itree* tree, int32_t key)
{
    return m2_xtree_delete(tree, intKey(key));
}

int m2_itree_deletex(m2_itree* tree, int32_t key, m2_tree_value_visit fn, void* arg)
{
    return deleteShowing(tree, intKey(key), fn, arg);
}

void m2_itree_traverse(m2_itree* tree, m2_tree_visit fn, void* data)
{
    m2_xtree_foreach(tree, fn, data);
}

void m2_itree_foreach(m2_itree* tree, m2_tree_value_visit fn, void* arg)
{
    if (!fn)
        return;
    ValueCall c{fn, nullptr, arg, nullptr};
    m2_xtree_foreach(tree, visitValue, &c);
}

// Returns the first value in key order for which fn answers 1, or null when none does.
void* m2_itree_foreach_if(m2_itree* tree, m2_tree_value_fn fn, void* arg)
{
    ValueCall c{nullptr, fn, arg, nullptr};
    m2_xtree_foreach(tree, testValue, &c);
    return c.found;
}

int m2_itree_height(m2_itree* tree)
{
    return m2_xtree_height(tree);
}

int m2_itree_nnodes(m2_itree* tree)
{
    return m2_xtree_nnodes(tree);
}

// The pool is also passed as the key destroyer's data, so that freeTextKey returns each key copy
// to the pool it came from.
m2_stree* m2_stree_mallocx(void* pool)
{
    return m2_xtree_new_full(pool, compareText, nullptr, freeTextKey, pool, nullptr, nullptr);
}

m2_stree* m2_stree_malloc()
{
    return m2_stree_mallocx(nullptr);
}

void m2_stree_freex(m2_stree* tree, m2_tree_value_visit fn, void* arg)
{
    m2_itree_freex(tree, fn, arg);
}

void m2_stree_free(m2_stree* tree)
{
    m2_xtree_destroy(tree);
}

// After a successful insert the copy belongs to the tree, which frees it at once if the key was
// already there. Only a failed insert leaves it to be freed here.
int m2_stree_insertx(m2_stree* tree, const char* key, int len, void* value)
{
    if (!tree)
        return 0;
    char* copy = copyText(tree, key, len);
    if (!copy)
        return 0;
    if (!m2_xtree_insert(tree, copy, value)) {
        m2_mem_free_aligned(tree->pool, copy);
        return 0;
    }
    return 1;
}

int m2_stree_insert(m2_stree* tree, const char* key, void* value)
{
    return m2_stree_insertx(tree, key, m2_strlen(key), value);
}

int m2_stree_update(m2_stree* tree, const char* key, void* value)
{
    // Checking first avoids copying a key that is not there. Once the key is known to exist, the
    // replacement needs no new node, and the fresh copy takes the old key's place.
    if (!lookup(tree, key))
        return 0;
    char* copy = copyText(tree, key, m2_strlen(key));
    if (!copy)
        return 0;
    return m2_xtree_replace(tree, copy, value);
}

int m2_stree_find(m2_stree* tree, const char* key, void** value)
{
    return m2_xtree_findx(tree, key, nullptr, value);
}

int m2_stree_delete(m2_stree* tree, const char* key)
{
    return m2_xtree_delete(tree, key);
}

int m2_stree_deletex(m2_stree* tree, const char* key, m2_tree_value_visit fn, void* arg)
{
    return deleteShowing(tree, key, fn, arg);
}

void m2_stree_traverse(m2_stree* tree, m2_tree_visit fn, void* data)
{
    m2_xtree_foreach(tree, fn, data);
}

void m2_stree_foreach(m2_stree* tree, m2_tree_value_visit fn, void* arg)
{
    m2_itree_foreach(tree, fn, arg);
}

void* m2_stree_foreach_if(m2_stree* tree, m2_tree_value_fn fn, void* arg)
{
    return m2_itree_foreach_if(tree, fn, arg);
}

int m2_stree_height(m2_stree* tree)
{
    return m2_xtree_height(tree);
}

int m2_stree_nnodes(m2_stree* tree)
{
    return m2_xtree_nnodes(tree);
}
