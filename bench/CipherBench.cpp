// Connection cipher speed per mode, sending and receiving, next to a plain memcpy of the same bytes.

#include "StreamCipher.h"

#include <benchmark/benchmark.h>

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

} // namespace
