#include "XteaBlocks.h"

#include "LittleEndian32.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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
        keys.first[i] = sum + key[sum & 3];
        sum += kDelta;
        keys.second[i] = sum + key[(sum >> 11) & 3];
    }
    return keys;
}

std::uint32_t Mix(std::uint32_t v)
{
    return ((v << 4) ^ (v >> 5)) + v;
}

void EncipherOne(const RoundKeys& keys, const unsigned char* in, unsigned char* out)
{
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
    for (int i = kCycles - 1; i >= 0; --i) {
        v1 -= Mix(v0) ^ keys.second[i];
        v0 -= Mix(v1) ^ keys.first[i];
    }
    StoreLe32(out, v0);
    StoreLe32(out + 4, v1);
}

#ifdef VOR_XTEA_X86

// Four blocks: the words are split into a vector of first words and one of second words, and put back.
__m128i Mix4(__m128i v)
{
    return _mm_add_epi32(_mm_xor_si128(_mm_slli_epi32(v, 4), _mm_srli_epi32(v, 5)), v);
}

template <bool Encipher>
std::size_t Blocks4(const RoundKeys& keys, const unsigned char* in, unsigned char* out, std::size_t blocks)
{
    std::size_t done = 0;
    for (; done + 4 <= blocks; done += 4) {
        const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done * kBlock)));
        const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done * kBlock + 16)));
        __m128i v0 = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128i v1 = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        if constexpr (Encipher) {
            for (int i = 0; i < kCycles; ++i) {
                v0 = _mm_add_epi32(v0, _mm_xor_si128(Mix4(v1), _mm_set1_epi32(static_cast<int>(keys.first[i]))));
                v1 = _mm_add_epi32(v1, _mm_xor_si128(Mix4(v0), _mm_set1_epi32(static_cast<int>(keys.second[i]))));
            }
        } else {
            for (int i = kCycles - 1; i >= 0; --i) {
                v1 = _mm_sub_epi32(v1, _mm_xor_si128(Mix4(v0), _mm_set1_epi32(static_cast<int>(keys.second[i]))));
                v0 = _mm_sub_epi32(v0, _mm_xor_si128(Mix4(v1), _mm_set1_epi32(static_cast<int>(keys.first[i]))));
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done * kBlock), _mm_unpacklo_epi32(v0, v1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done * kBlock + 16), _mm_unpackhi_epi32(v0, v1));
    }
    return done;
}

// Eight blocks; the shuffles work within each 128-bit half, and the unpacking undoes them the same way.
__attribute__((target("avx2"))) __m256i Mix8(__m256i v)
{
    return _mm256_add_epi32(_mm256_xor_si256(_mm256_slli_epi32(v, 4), _mm256_srli_epi32(v, 5)), v);
}

template <bool Encipher>
__attribute__((target("avx2"))) std::size_t Blocks8(const RoundKeys& keys, const unsigned char* in, unsigned char* out,
                                                    std::size_t blocks)
{
    std::size_t done = 0;
    for (; done + 8 <= blocks; done += 8) {
        const __m256 a = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done * kBlock)));
        const __m256 b =
            _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done * kBlock + 32)));
        __m256i v0 = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        __m256i v1 = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        if constexpr (Encipher) {
            for (int i = 0; i < kCycles; ++i) {
                v0 = _mm256_add_epi32(v0, _mm256_xor_si256(Mix8(v1), _mm256_set1_epi32(static_cast<int>(keys.first[i]))));
                v1 = _mm256_add_epi32(v1, _mm256_xor_si256(Mix8(v0), _mm256_set1_epi32(static_cast<int>(keys.second[i]))));
            }
        } else {
            for (int i = kCycles - 1; i >= 0; --i) {
                v1 = _mm256_sub_epi32(v1, _mm256_xor_si256(Mix8(v0), _mm256_set1_epi32(static_cast<int>(keys.second[i]))));
                v0 = _mm256_sub_epi32(v0, _mm256_xor_si256(Mix8(v1), _mm256_set1_epi32(static_cast<int>(keys.first[i]))));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done * kBlock), _mm256_unpacklo_epi32(v0, v1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done * kBlock + 32), _mm256_unpackhi_epi32(v0, v1));
    }
    return done;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

template <bool Encipher>
void RunBlocks(const std::uint32_t key[4], const unsigned char* in, unsigned char* out, std::size_t blocks)
{
    const RoundKeys keys = MakeRoundKeys(key);
    std::size_t done = 0;
#ifdef VOR_XTEA_X86
    if (HasAvx2())
        done = Blocks8<Encipher>(keys, in, out, blocks);
    done += Blocks4<Encipher>(keys, in + done * kBlock, out + done * kBlock, blocks - done);
#endif
    for (; done < blocks; ++done) {
        if constexpr (Encipher)
            EncipherOne(keys, in + done * kBlock, out + done * kBlock);
        else
            DecipherOne(keys, in + done * kBlock, out + done * kBlock);
    }
}

} // namespace

void XteaEncipherBlocks(const std::uint32_t key[4], const unsigned char* in, unsigned char* out, std::size_t blocks)
{
    RunBlocks<true>(key, in, out, blocks);
}

void XteaDecipherBlocks(const std::uint32_t key[4], const unsigned char* in, unsigned char* out, std::size_t blocks)
{
    RunBlocks<false>(key, in, out, blocks);
}
