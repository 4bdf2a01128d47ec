// Connection cipher speed per mode, sending and receiving, next to a plain memcpy of the same bytes; mode 2
// both ways against the reference C XTEA over the same blocks, turn about in one run.

#include "BenchRow.h"
#include "StreamCipher.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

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
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_Memcpy);

using EncodeFn = int (*)(char*, int, int*, const char*, int, const char*);

int Copy(char* out, int outSize, int* outCount, const char* in, int count, const char*)
{
    return StreamCipherCopy(out, outSize, outCount, in, count);
}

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
    const std::vector<char> in = Payload();
    std::vector<char> out(kBytes);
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

// The reference C XTEA of its authors, one block at a time in place.
void ReferenceEncipher(unsigned int rounds, std::uint32_t v[2], const std::uint32_t key[4])
{
    std::uint32_t v0 = v[0];
    std::uint32_t v1 = v[1];
    std::uint32_t sum = 0;
    const std::uint32_t delta = 0x9E3779B9;
    for (unsigned int i = 0; i < rounds; i++) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += delta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

void ReferenceDecipher(unsigned int rounds, std::uint32_t v[2], const std::uint32_t key[4])
{
    std::uint32_t v0 = v[0];
    std::uint32_t v1 = v[1];
    const std::uint32_t delta = 0x9E3779B9;
    std::uint32_t sum = delta * rounds;
    for (unsigned int i = 0; i < rounds; i++) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= delta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

void ReferenceOverBuffer(std::vector<std::uint32_t>& words, const std::uint32_t key[4], bool encipher)
{
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        if (encipher)
            ReferenceEncipher(32, &words[i], key);
        else
            ReferenceDecipher(32, &words[i], key);
    }
}

void BM_TeaEncodeAgainstReference(benchmark::State& state)
{
    const std::vector<char> in = Payload();
    std::vector<char> out(kBytes + CIPHER_BLOCK_SIZE);
    std::uint32_t key[4];
    XteaKeyFromText(kKey, key);
    std::vector<std::uint32_t> words(kBytes / 4);
    std::memcpy(words.data(), in.data(), kBytes);
    int n = 0;
    const auto [product, anchor] = TurnAbout(
        state, 50,
        [&] {
            StreamCipherTeaEncode(out.data(), static_cast<int>(out.size()), &n, in.data(), kBytes, kKey);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            ReferenceOverBuffer(words, key, true);
            benchmark::DoNotOptimize(words.data());
        });
    ReportRow(state, {"reference C XTEA, enciphering", "MB/s", kBytes / product / 1e6, kBytes / anchor / 1e6,
                      anchor / product, 3.0});
}
BENCHMARK(BM_TeaEncodeAgainstReference)->Iterations(30);

void BM_TeaDecodeAgainstReference(benchmark::State& state)
{
    const std::vector<char> in = Payload();
    std::vector<char> out(kBytes);
    StreamCipher cipher;
    StreamCipherInit(cipher, kKey);
    std::uint32_t key[4];
    XteaKeyFromText(kKey, key);
    std::vector<std::uint32_t> words(kBytes / 4);
    std::memcpy(words.data(), in.data(), kBytes);
    int n = 0;
    const auto [product, anchor] = TurnAbout(
        state, 50,
        [&] {
            StreamCipherInput(cipher, in.data(), kBytes);
            StreamCipherTakeTea(cipher, out.data(), kBytes, &n);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            ReferenceOverBuffer(words, key, false);
            benchmark::DoNotOptimize(words.data());
        });
    StreamCipherFree(cipher);
    ReportRow(state, {"reference C XTEA, deciphering", "MB/s", kBytes / product / 1e6, kBytes / anchor / 1e6,
                      anchor / product, 3.0});
}
BENCHMARK(BM_TeaDecodeAgainstReference)->Iterations(30);

} // namespace
