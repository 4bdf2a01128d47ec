/*
 * Measures the base library's MD5 and its memory pool against OpenSSL and the C heap. The MD5
 * functions hash the same generated buffer at three sizes, first each alone and then turn about
 * within one benchmark, where the ratio becomes a reported row. The pool and heap functions
 * request one shared list of block sizes, so their rates per block can be compared directly.
 */
#include "BenchRow.h"
#include "m2_md5.h"
#include "m2_mem.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// 131 is odd, so the bytes run through all 256 values before repeating: 7, 138, 13 and so on.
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

// The one-call form sets up and drops a context every time, which weighs most at 64 bytes; the
// turn-about benchmark below leaves that cost out.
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

// One digest of the buffer by the product and by OpenSSL turn about; OpenSSL's digest is fetched once and
// its context reused, as a program hashing many buffers would.
void BM_Md5AgainstOpenSsl(benchmark::State& state)
{
    auto data = sampleBuffer(static_cast<size_t>(state.range(0)));
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    // Keeps the work per turn at 16 MiB whatever the size: 262144 digests of 64 bytes, 4096 of
    // 4096 bytes or 16 of 1 MiB.
    const int reps = std::max(1, (1 << 24) / static_cast<int>(data.size()));
    const auto [product, anchor] = TurnAbout(
        state, reps,
        [&] {
            m2_md5_ctx context;
            m2_md5_init(&context);
            m2_md5_update(&context, data.data(), static_cast<int>(data.size()));
            m2_md5_final(&context, digest);
            benchmark::DoNotOptimize(digest);
        },
        [&] {
            unsigned int len = 0;
            // Starts a new digest in the same context; without it the next update would follow a
            // finished digest.
            EVP_DigestInit_ex2(ctx, md5, nullptr);
            EVP_DigestUpdate(ctx, data.data(), data.size());
            EVP_DigestFinal_ex(ctx, digest, &len);
            benchmark::DoNotOptimize(digest);
        });
    // Both times are taken as seconds per digest, so megabytes over time is a rate, and anchor
    // over product exceeds 1 when the product is faster.
    const double mb = static_cast<double>(data.size()) / 1e6;
    ReportRow(state, {"OpenSSL MD5, context reused", "MB/s", mb / product, mb / anchor, anchor / product, 1.0});
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md5);
}
BENCHMARK(BM_Md5AgainstOpenSsl)->Arg(64)->Arg(4096)->Arg(1 << 20)->Iterations(15);

// Sizes like the name and value copies of one text packet.
constexpr int kBatch = 48;
// The last 16 sizes repeat the first 16. One batch asks for 1815 bytes in all, well inside the
// 32167-byte regions below.
const size_t kSizes[kBatch] = {6,  40, 3,  120, 9,  17, 64, 5,   33, 200, 8,  12, 2,  90, 7,  25,
                               11, 4,  60, 13,  80, 1,  31, 150, 10, 22,  3,  48, 16, 70, 5,  9,
                               6,  40, 3,  120, 9,  17, 64, 5,   33, 200, 8,  12, 2,  90, 7,  25};

// The pool is set up once and lives through all rounds, so each round must free all it took. Even
// slots go first and odd ones after, so blocks are not released in the order they were taken.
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

// Sets the pool up anew each round in place of freeing, so the previous round's pointers are dead
// from then on. Compared with the benchmark above, it shows what the single frees cost.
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

// Same sizes and same order of frees as the pool's first benchmark, so the difference lies in the
// allocators.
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
