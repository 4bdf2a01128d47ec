#include "m2_md5.h"
#include "m2_mem.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<unsigned char> sampleBuffer(size_t n)
{
    std::vector<unsigned char> data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<unsigned char>(i * 131 + 7);
    return data;
}

void BM_Md5_Orb(benchmark::State& state)
{
    auto data = sampleBuffer(static_cast<size_t>(state.range(0)));
    unsigned char digest[16];
    for (auto _ : state) {
        m2_md5_ctx ctx;
        m2_md5_init(&ctx);
        m2_md5_update(&ctx, data.data(), static_cast<int>(data.size()));
        m2_md5_final(&ctx, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Md5_OpenSSL(benchmark::State& state)
{
    auto data = sampleBuffer(static_cast<size_t>(state.range(0)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Md5_Orb)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Md5_OpenSSL)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Sizes like the name and value copies of one text packet.
constexpr int kBatch = 48;
const size_t kSizes[kBatch] = {6,  40, 3,  120, 9,  17, 64, 5,   33, 200, 8,  12, 2,  90, 7,  25,
                               11, 4,  60, 13,  80, 1,  31, 150, 10, 22,  3,  48, 16, 70, 5,  9,
                               6,  40, 3,  120, 9,  17, 64, 5,   33, 200, 8,  12, 2,  90, 7,  25};

void BM_Pool_AllocFree(benchmark::State& state)
{
    std::vector<unsigned char> region(32167);
    void* pool = m2_mem_init(region.data(), region.size());
    void* live[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            live[i] = m2_mem_malloc(pool, kSizes[i]);
        for (int i = 0; i < kBatch; i += 2)
            m2_mem_free(pool, live[i]);
        for (int i = 1; i < kBatch; i += 2)
            m2_mem_free(pool, live[i]);
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}

void BM_Pool_ResetByInit(benchmark::State& state)
{
    std::vector<unsigned char> region(32167);
    void* live[kBatch];
    for (auto _ : state) {
        void* pool = m2_mem_init(region.data(), region.size());
        for (int i = 0; i < kBatch; ++i)
            live[i] = m2_mem_malloc(pool, kSizes[i]);
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}

void BM_Heap_MallocFree(benchmark::State& state)
{
    void* live[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            live[i] = std::malloc(kSizes[i]);
        benchmark::DoNotOptimize(live);
        for (int i = 0; i < kBatch; i += 2)
            std::free(live[i]);
        for (int i = 1; i < kBatch; i += 2)
            std::free(live[i]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}

BENCHMARK(BM_Pool_AllocFree);
BENCHMARK(BM_Pool_ResetByInit);
BENCHMARK(BM_Heap_MallocFree);

} // namespace
