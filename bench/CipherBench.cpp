// Connection cipher speed per mode, sending and receiving, next to a plain memcpy of the same bytes; mode 2
// both ways, as the connection runs it (message in, enciphered copy out), against the same blocks
// enciphered in place by two interleaved groups of eight AVX2 lanes, turn about in one run.

#include "BenchRow.h"
#include "StreamCipher.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A whole number of the anchor's steps: 8192 bytes are 2048 words, or 64 steps of 32 words. A size
// that is no multiple of 128 bytes would leave a tail the anchor skips, though its rate would
// still count it.
const int kBytes = 8192;
const char kKey[] = "0123456789abcdef";

std::vector<char> Payload()
{
    std::vector<char> bytes(kBytes);
    for (int i = 0; i < kBytes; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<char> in = Payload();
    std::vector<char> out(kBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kBytes);
        // The output is never read, so without these two lines the compiler could drop the copy
        // and time an empty loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_Memcpy);

using EncodeFn = int (*)(char*, int, int*, const char*, int, const char*);

// Gives the plain copy the signature of EncodeFn by ignoring the key, so that Encode can time all
// three modes through the same loop.
int Copy(char* out, int outSize, int* outCount, const char* in, int count, const char*)
{
    return StreamCipherCopy(out, outSize, outCount, in, count);
}

// Times one encoder over the same payload again and again. The output has room for
// CIPHER_BLOCK_SIZE bytes beyond the input, and the encoder is told that full size. The rate
// counts input bytes only.
void Encode(benchmark::State& state, EncodeFn encode)
{
    const std::vector<char> in = Payload();
    std::vector<char> out(kBytes + CIPHER_BLOCK_SIZE);
    int n = 0;
    for (auto _ : state) {
        encode(out.data(), static_cast<int>(out.size()), &n, in.data(), kBytes, kKey);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void BM_EncodePlain(benchmark::State& state) { Encode(state, Copy); }
void BM_EncodeOffset(benchmark::State& state) { Encode(state, StreamCipherRotateEncode); }
void BM_EncodeTea(benchmark::State& state) { Encode(state, StreamCipherTeaEncode); }
BENCHMARK(BM_EncodePlain);
BENCHMARK(BM_EncodeOffset);
BENCHMARK(BM_EncodeTea);

using TakeFn = int (*)(StreamCipher&, char*, int, int*);

// Received bytes in, deciphered bytes out.
void Decode(benchmark::State& state, TakeFn take)
{
    // These are plain letters, not enciphered text: the deciphering modes turn them into
    // meaningless bytes, and only the time matters.
    const std::vector<char> in = Payload();
    std::vector<char> out(kBytes);
    // One cipher object serves the whole loop, so that setting it up and freeing it stay out of
    // the timing. Each iteration puts in kBytes and asks for as many back, so that input need not
    // pile up from one to the next.
    StreamCipher cipher;
    StreamCipherInit(cipher, kKey);
    int n = 0;
    for (auto _ : state) {
        StreamCipherInput(cipher, in.data(), kBytes);
        take(cipher, out.data(), kBytes, &n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    StreamCipherFree(cipher);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void BM_DecodePlain(benchmark::State& state) { Decode(state, StreamCipherTakePlain); }
void BM_DecodeOffset(benchmark::State& state) { Decode(state, StreamCipherTakeRotated); }
void BM_DecodeTea(benchmark::State& state) { Decode(state, StreamCipherTakeTea); }
BENCHMARK(BM_DecodePlain);
BENCHMARK(BM_DecodeOffset);
BENCHMARK(BM_DecodeTea);

// The anchor: XTEA over the buffer in steps of 16 blocks, two groups of eight AVX2 lanes each whose rounds
// interleave, the round keys worked out once; the words of each group are split into first and second
// words and put back as in any lane-wise XTEA.
struct AnchorKeys {
    // One key per round for each half: first[i] goes into the change of the first word, second[i]
    // into that of the second. Enciphering walks them from 0 to 31, deciphering from 31 down to 0.
    std::uint32_t first[32];
    std::uint32_t second[32];
};

AnchorKeys MakeAnchorKeys(const std::uint32_t key[4])
{
    AnchorKeys keys{};
    std::uint32_t sum = 0;
    for (int i = 0; i < 32; ++i) {
        keys.first[i] = sum + key[sum & 3];
        // The sum grows between the two halves, so they use different sums and key words. In round
        // 0 the first half takes 0 + key[0]; the sum is then 0x9E3779B9, whose bits 11 and 12 are
        // both set, so the second half takes sum + key[3]. The additions wrap modulo 2^32, as the
        // cipher needs.
        sum += 0x9E3779B9u;
        keys.second[i] = sum + key[(sum >> 11) & 3];
    }
    return keys;
}

// The mixing step of XTEA, ((v << 4) ^ (v >> 5)) + v, in eight lanes at once. The right shift must
// be the logical one, since the words are unsigned and an arithmetic shift would drag the top bit
// down.
__attribute__((target("avx2"))) inline __m256i AnchorMix(__m256i v)
{
    return _mm256_add_epi32(_mm256_xor_si256(_mm256_slli_epi32(v, 4), _mm256_srli_epi32(v, 5)), v);
}

// Works in place on whole steps of 32 words and leaves a shorter tail as it was. The target
// attribute allows AVX2 in this function alone, so a caller must first check that the processor
// has it.
__attribute__((target("avx2"))) void AnchorOverBuffer(std::vector<std::uint32_t>& words, const AnchorKeys& keys,
                                                      bool encipher)
{
    for (std::size_t at = 0; at + 32 <= words.size(); at += 32) {
        __m256i v0[2];
        __m256i v1[2];
        for (int g = 0; g < 2; ++g) {
            const auto* from = reinterpret_cast<const __m256*>(words.data() + at + 16 * g);
            const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(from));
            const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(from) + 8);
            // With words w0 to w15 loaded, v0 gets w0 w2 w8 w10 w4 w6 w12 w14 and v1 the odd word
            // after each. The blocks are out of order, because the shuffle stays within 128-bit
            // halves, but both words of a block share a lane, which is all the rounds need.
            v0[g] = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            v1[g] = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        if (encipher) {
            for (int i = 0; i < 32; ++i) {
                const __m256i k0 = _mm256_set1_epi32(static_cast<int>(keys.first[i]));
                const __m256i k1 = _mm256_set1_epi32(static_cast<int>(keys.second[i]));
                // The second words are mixed from the first words just changed, so the v0 lines
                // must come before the v1 lines. The two groups do not depend on each other, so
                // the processor can overlap their work.
                v0[0] = _mm256_add_epi32(v0[0], _mm256_xor_si256(AnchorMix(v1[0]), k0));
                v0[1] = _mm256_add_epi32(v0[1], _mm256_xor_si256(AnchorMix(v1[1]), k0));
                v1[0] = _mm256_add_epi32(v1[0], _mm256_xor_si256(AnchorMix(v0[0]), k1));
                v1[1] = _mm256_add_epi32(v1[1], _mm256_xor_si256(AnchorMix(v0[1]), k1));
            }
        } else {
            for (int i = 31; i >= 0; --i) {
                const __m256i k0 = _mm256_set1_epi32(static_cast<int>(keys.first[i]));
                const __m256i k1 = _mm256_set1_epi32(static_cast<int>(keys.second[i]));
                // Undoes a round backwards: the second words changed last, so they are restored
                // first, while v0 still holds the value they were mixed from.
                v1[0] = _mm256_sub_epi32(v1[0], _mm256_xor_si256(AnchorMix(v0[0]), k1));
                v1[1] = _mm256_sub_epi32(v1[1], _mm256_xor_si256(AnchorMix(v0[1]), k1));
                v0[0] = _mm256_sub_epi32(v0[0], _mm256_xor_si256(AnchorMix(v1[0]), k0));
                v0[1] = _mm256_sub_epi32(v0[1], _mm256_xor_si256(AnchorMix(v1[1]), k0));
            }
        }
        for (int g = 0; g < 2; ++g) {
            auto* to = reinterpret_cast<__m256i*>(words.data() + at + 16 * g);
            // The unpacks also work within 128-bit halves and so undo the order of the load: the
            // low one gives w0 to w7, the high one w8 to w15.
            _mm256_storeu_si256(to, _mm256_unpacklo_epi32(v0[g], v1[g]));
            _mm256_storeu_si256(to + 1, _mm256_unpackhi_epi32(v0[g], v1[g]));
        }
    }
}

void BM_TeaEncodeAgainstInterleavedLanes(benchmark::State& state)
{
    // Must come before the first call of AnchorOverBuffer, which would stop the program with an
    // illegal instruction on a processor without AVX2.
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("the anchor needs AVX2");
        return;
    }
    const std::vector<char> in = Payload();
    std::vector<char> out(kBytes + CIPHER_BLOCK_SIZE);
    std::uint32_t key[4];
    XteaKeyFromText(kKey, key);
    const AnchorKeys keys = MakeAnchorKeys(key);
    std::vector<std::uint32_t> words(kBytes / 4);
    // The anchor overwrites its words, so each run enciphers the result of the one before. That
    // does not skew it: its shifts, additions and XORs take the same time for any data.
    std::memcpy(words.data(), in.data(), kBytes);
    int n = 0;
    const auto [product, anchor] = TurnAbout(
        state, 50,
        [&] {
            // The product is handed the key text on every call, while the anchor's round keys are
            // made once, before the timing.
            StreamCipherTeaEncode(out.data(), static_cast<int>(out.size()), &n, in.data(), kBytes, kKey);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            AnchorOverBuffer(words, keys, true);
            benchmark::DoNotOptimize(words.data());
        });
    // Times become rates: 2 us for 8192 bytes is 4096 MB/s. With the anchor at 3 us the ratio is 3
    // / 2 = 1.5, and the goal of 1.0 asks the product to be at least as fast.
    ReportRow(state,
              {"two interleaved 8-lane AVX2 XTEA groups", "MB/s", kBytes / product / 1e6, kBytes / anchor / 1e6,
               anchor / product, 1.0, false, "enciphering"});
}
// Fixes the count at 30 rounds of 50 runs a side, so each median is taken from 30 samples.
BENCHMARK(BM_TeaEncodeAgainstInterleavedLanes)->Iterations(30);

void BM_TeaDecodeAgainstInterleavedLanes(benchmark::State& state)
{
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("the anchor needs AVX2");
        return;
    }
    const std::vector<char> in = Payload();
    std::vector<char> out(kBytes);
    StreamCipher cipher;
    StreamCipherInit(cipher, kKey);
    std::uint32_t key[4];
    XteaKeyFromText(kKey, key);
    const AnchorKeys keys = MakeAnchorKeys(key);
    std::vector<std::uint32_t> words(kBytes / 4);
    std::memcpy(words.data(), in.data(), kBytes);
    int n = 0;
    const auto [product, anchor] = TurnAbout(
        state, 50,
        [&] {
            // Both calls are timed, so the product's figure includes handing the bytes over as
            // well as deciphering them, while the anchor works in place.
            StreamCipherInput(cipher, in.data(), kBytes);
            StreamCipherTakeTea(cipher, out.data(), kBytes, &n);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            AnchorOverBuffer(words, keys, false);
            benchmark::DoNotOptimize(words.data());
        });
    StreamCipherFree(cipher);
    ReportRow(state,
              {"two interleaved 8-lane AVX2 XTEA groups", "MB/s", kBytes / product / 1e6, kBytes / anchor / 1e6,
               anchor / product, 1.0, false, "deciphering"});
}
BENCHMARK(BM_TeaDecodeAgainstInterleavedLanes)->Iterations(30);

} // namespace
