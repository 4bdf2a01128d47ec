/*
 * Enciphers or deciphers a run of 8-byte blocks under one key, each block on its own. Both entry
 * points go to RunBlocks, which works out the round keys once, lets the vector code take what it
 * can on x86 and finishes the rest one at a time. Each vector stage returns how many blocks it
 * did, and the next starts behind them. Vector and scalar paths must do the same arithmetic,
 * because the run's length and the processor decide which one a block goes through.
 */
#include "XteaBlocks.h"

#include "LittleEndian32.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
// Without this macro only the scalar loop in RunBlocks is built, with the same output bytes.
#define VOR_XTEA_X86 1
#endif

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;
constexpr std::size_t kBlock = 8;

// The two round keys of each cycle (sum plus the key word it picks), worked out once per call.
struct RoundKeys {
    std::uint32_t first[kCycles];
    std::uint32_t second[kCycles];
};

RoundKeys MakeRoundKeys(const std::uint32_t key[4])
{
    RoundKeys keys{};
    std::uint32_t sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        // The first key uses the sum before kDelta is added, the second the sum after it. In cycle
        // 0 the sum is 0, which picks key[0]; then it is 0x9E3779B9, whose bits 11 and 12 are both
        // set, which picks key[3].
        keys.first[i] = sum + key[sum & 3];
        sum += kDelta;
        keys.second[i] = sum + key[(sum >> 11) & 3];
    }
    return keys;
}

// Unsigned, so the right shift brings in zeros and the addition wraps modulo 2^32. Cycles spells
// out the same expression for vectors; the two must stay equal.
std::uint32_t Mix(std::uint32_t v)
{
    return ((v << 4) ^ (v >> 5)) + v;
}

void EncipherOne(const RoundKeys& keys, const unsigned char* in, unsigned char* out)
{
    // Both words are loaded before anything is stored, so in and out may be the same block.
    std::uint32_t v0 = LoadLe32(in);
    std::uint32_t v1 = LoadLe32(in + 4);
    for (int i = 0; i < kCycles; ++i) {
        v0 += Mix(v1) ^ keys.first[i];
        v1 += Mix(v0) ^ keys.second[i];
    }
    StoreLe32(out, v0);
    StoreLe32(out + 4, v1);
}

void DecipherOne(const RoundKeys& keys, const unsigned char* in, unsigned char* out)
{
    std::uint32_t v0 = LoadLe32(in);
    std::uint32_t v1 = LoadLe32(in + 4);
    // Undoes the cycles from last to first. Within a cycle v1 goes first: it was changed last,
    // from the v0 still at hand, so the same Mix value can be subtracted again.
    for (int i = kCycles - 1; i >= 0; --i) {
        v1 -= Mix(v0) ^ keys.second[i];
        v0 -= Mix(v1) ^ keys.first[i];
    }
    StoreLe32(out, v0);
    StoreLe32(out + 4, v1);
}

#ifdef VOR_XTEA_X86

// Vectors of 4, 8 and 16 words: one word of each of as many blocks.
typedef std::uint32_t Words4 __attribute__((vector_size(16)));
typedef std::uint32_t Words8 __attribute__((vector_size(32)));
typedef std::uint32_t Words16 __attribute__((vector_size(64)));

// The 32 cycles over Groups independent vectors of blocks at once: a cycle's step of one group does not
// wait for that of the other, so the processor overlaps their chains of dependent operations.
template <bool Encipher, int Groups, class V>
__attribute__((always_inline)) inline void Cycles(const RoundKeys& keys, V (&v0)[Groups], V (&v1)[Groups])
{
    // Encipher is a template argument, so the direction is settled at compile time and costs no
    // branch in the loops. The scalar round key is applied to every lane of a vector.
    if constexpr (Encipher) {
        for (int i = 0; i < kCycles; ++i) {
            for (int g = 0; g < Groups; ++g)
                v0[g] += (((v1[g] << 4) ^ (v1[g] >> 5)) + v1[g]) ^ keys.first[i];
            // This step reads the v0 just updated, so a group's two steps must keep their order;
            // only different groups are independent.
            for (int g = 0; g < Groups; ++g)
                v1[g] += (((v0[g] << 4) ^ (v0[g] >> 5)) + v0[g]) ^ keys.second[i];
        }
    } else {
        for (int i = kCycles - 1; i >= 0; --i) {
            for (int g = 0; g < Groups; ++g)
                v1[g] -= (((v0[g] << 4) ^ (v0[g] >> 5)) + v0[g]) ^ keys.second[i];
            for (int g = 0; g < Groups; ++g)
                v0[g] -= (((v1[g] << 4) ^ (v1[g] >> 5)) + v1[g]) ^ keys.first[i];
        }
    }
}

// The first words of the blocks in a and b, and their second words; and back.
inline void Split(const Words4& a, const Words4& b, Words4& first, Words4& second)
{
    // Indices 0 to 3 name the words of a, 4 to 7 those of b. With a = A0 A1 B0 B1 and b = C0 C1 D0
    // D1, first becomes A0 B0 C0 D0 and second A1 B1 C1 D1.
    first = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    second = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}

inline void Join(const Words4& first, const Words4& second, Words4& a, Words4& b)
{
    // The exact inverse of Split: first = A0 B0 C0 D0 and second = A1 B1 C1 D1 give a = A0 A1 B0
    // B1 and b = C0 C1 D0 D1.
    a = __builtin_shufflevector(first, second, 0, 4, 1, 5);
    b = __builtin_shufflevector(first, second, 2, 6, 3, 7);
}

// The target attribute allows AVX2 instructions in this function alone, so it may run only after
// HasAvx2 has said yes.
__attribute__((target("avx2"))) inline void Split(const Words8& a, const Words8& b, Words8& first, Words8& second)
{
    first = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    second = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}

__attribute__((target("avx2"))) inline void Join(const Words8& first, const Words8& second, Words8& a, Words8& b)
{
    // Indices from 8 up name words of second, so each first word is followed by the second word of
    // its own block.
    a = __builtin_shufflevector(first, second, 0, 8, 1, 9, 2, 10, 3, 11);
    b = __builtin_shufflevector(first, second, 4, 12, 5, 13, 6, 14, 7, 15);
}

__attribute__((target("avx512f"))) inline void Split(const Words16& a, const Words16& b, Words16& first,
                                                     Words16& second)
{
    first = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    second = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}

__attribute__((target("avx512f"))) inline void Join(const Words16& first, const Words16& second, Words16& a, Words16& b)
{
    // Here second starts at index 16; the pairs 0, 16 and 1, 17 put blocks 0 and 1 back together.
    a = __builtin_shufflevector(first, second, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    b = __builtin_shufflevector(first, second, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

// Runs of Groups vectors of blocks: each group's blocks are split into a vector of first words and one of
// second words, and put back. All loads of a run come before its stores, so out may lie a little before in.
template <bool Encipher, int Groups, class V>
__attribute__((always_inline)) inline std::size_t Runs(const RoundKeys& keys, const unsigned char* in,
                                                       unsigned char* out, std::size_t blocks)
{
    // A block has two words, so the two vectors a group loads hold as many blocks as one vector
    // has lanes. Words16 with two groups makes runs of 32 blocks, or 256 bytes.
    constexpr std::size_t kLanes = sizeof(V) / sizeof(std::uint32_t);
    constexpr std::size_t kRun = kLanes * Groups;
    std::size_t done = 0;
    for (; done + kRun <= blocks; done += kRun) {
        V v0[Groups];
        V v1[Groups];
        for (int g = 0; g < Groups; ++g) {
            V a;
            V b;
            // memcpy lets in and out have any alignment; a vector pointer would demand that of V.
            std::memcpy(&a, in + (done + kLanes * g) * kBlock, sizeof a);
            std::memcpy(&b, in + (done + kLanes * g) * kBlock + sizeof a, sizeof b);
            Split(a, b, v0[g], v1[g]);
        }
        Cycles<Encipher, Groups>(keys, v0, v1);
        for (int g = 0; g < Groups; ++g) {
            V a;
            V b;
            Join(v0[g], v1[g], a, b);
            std::memcpy(out + (done + kLanes * g) * kBlock, &a, sizeof a);
            std::memcpy(out + (done + kLanes * g) * kBlock + sizeof a, &b, sizeof b);
        }
    }
    // Fewer than kRun blocks are left over for the caller, possibly all of them when the run is
    // short.
    return done;
}

template <bool Encipher, int Groups>
std::size_t Blocks4(const RoundKeys& keys, const unsigned char* in, unsigned char* out, std::size_t blocks)
{
    return Runs<Encipher, Groups, Words4>(keys, in, out, blocks);
}

// Runs and Cycles are inlined here and so compiled for AVX2; the attribute on this wrapper is what
// gives them the wide instructions.
template <bool Encipher, int Groups>
__attribute__((target("avx2"))) std::size_t Blocks8(const RoundKeys& keys, const unsigned char* in, unsigned char* out,
                                                    std::size_t blocks)
{
    return Runs<Encipher, Groups, Words8>(keys, in, out, blocks);
}

template <bool Encipher, int Groups>
__attribute__((target("avx512f"))) std::size_t Blocks16(const RoundKeys& keys, const unsigned char* in,
                                                        unsigned char* out, std::size_t blocks)
{
    return Runs<Encipher, Groups, Words16>(keys, in, out, blocks);
}

bool HasAvx2()
{
    // Asked once, at the first call, and kept for the life of the process.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

// The widest vectors the processor has, two groups side by side while the run is long enough, then one
// group, then narrower vectors for what is left. The number of blocks done.
template <bool Encipher>
std::size_t VectorBlocks(const RoundKeys& keys, const unsigned char* in, unsigned char* out, std::size_t blocks)
{
    std::size_t done = 0;
    // Every stage gets the pointers and the count moved past what is done. With AVX-512 and AVX2,
    // 57 blocks go as 32, 16 and 8, and 1 is left for the scalar loop.
    const auto step = [&](auto run) { done += run(in + done * kBlock, out + done * kBlock, blocks - done); };
    if (HasAvx512()) {
        step([&](auto i, auto o, auto n) { return Blocks16<Encipher, 2>(keys, i, o, n); });
        step([&](auto i, auto o, auto n) { return Blocks16<Encipher, 1>(keys, i, o, n); });
    }
    if (HasAvx2()) {
        step([&](auto i, auto o, auto n) { return Blocks8<Encipher, 2>(keys, i, o, n); });
        step([&](auto i, auto o, auto n) { return Blocks8<Encipher, 1>(keys, i, o, n); });
    }
    // Needs no processor check, unlike the wider stages. After the one-group stage at most 3
    // blocks remain.
    step([&](auto i, auto o, auto n) { return Blocks4<Encipher, 2>(keys, i, o, n); });
    step([&](auto i, auto o, auto n) { return Blocks4<Encipher, 1>(keys, i, o, n); });
    return done;
}

#endif

template <bool Encipher>
void RunBlocks(const std::uint32_t key[4], const unsigned char* in, unsigned char* out, std::size_t blocks)
{
    const RoundKeys keys = MakeRoundKeys(key);
    std::size_t done = 0;
#ifdef VOR_XTEA_X86
    done = VectorBlocks<Encipher>(keys, in, out, blocks);
#endif
    // Continues where the vectors stopped, or from block 0 where there are none.
    for (; done < blocks; ++done) {
        if constexpr (Encipher)
            EncipherOne(keys, in + done * kBlock, out + done * kBlock);
        else
            DecipherOne(keys, in + done * kBlock, out + done * kBlock);
    }
}

} // namespace

// The count is in blocks, not bytes: 24 bytes are 3 blocks. With 0 blocks neither buffer is
// touched, though the key is still read.
void XteaEncipherBlocks(const std::uint32_t key[4], const unsigned char* in, unsigned char* out, std::size_t blocks)
{
    RunBlocks<true>(key, in, out, blocks);
}

void XteaDecipherBlocks(const std::uint32_t key[4], const unsigned char* in, unsigned char* out, std::size_t blocks)
{
    RunBlocks<false>(key, in, out, blocks);
}
