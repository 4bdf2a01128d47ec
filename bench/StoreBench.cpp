// Chat records in the local store: adding 100,000 records (each its own transaction, as the program adds
// them one message at a time); reading a peer's newest 50 by a walk over the whole folder (folder
// information, then the records within 50 of the newest) and by the store's page read; then what a chat
// window runs when it opens (its bracket on the store held for the session, the newest-50 read) next to
// one bare prepared SQLite query on a copy of the same file opened with the product's settings, timed
// turn about in one run.
#include "BenchRow.h"
#include "Vormmng.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kUid = 12345;
constexpr int kRecords = 100000;
constexpr std::uint32_t kPeers = 100;
constexpr std::uint32_t kFirstPeer = 20000;

class TempRoot {
public:
    TempRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorstore-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        m_path = pattern + "/";
    }
    ~TempRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::string RecordText(int i)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "MSG -src '%u' -dst '%u' -timenow '20261214%06d' -type 'txt' -font '宋体' -size '9'"
                  " -color '0' -content '第 %d 条消息 hello, this is a chat line of ordinary length'\n",
                  kUid, kFirstPeer + static_cast<std::uint32_t>(i) % kPeers, i % 240000, i);
    return text;
}

bool FillStore(const std::string& root)
{
    VormmngStartup();
    VormmngSetRootFolder(root.c_str());
    if (!VormmngOpenRecords(kUid))
        return false;
    for (int i = 0; i < kRecords; ++i) {
        const std::string text = RecordText(i);
        if (!VormmngAddRecord(kUid, kFirstPeer + static_cast<std::uint32_t>(i) % kPeers, text.c_str(), nullptr))
            return false;
    }
    return VormmngCloseRecords(kUid, 0);
}

// Returns how many records would be shown.
int LoadNewest50(std::uint32_t peer)
{
    if (!VormmngOpenRecords(kUid))
        return -1;
    std::uint32_t info[2] = {};
    int shown = 0;
    if (VormmngFolderInfo(kUid, peer, info)) {
        static char text[20480];
        std::uint32_t number = 0;
        for (bool more = VormmngFirstRecord(kUid, peer, text, sizeof text, &number); more;
             more = VormmngNextRecord(kUid, peer, text, sizeof text, &number)) {
            if (info[0] - number < 50)
                ++shown;
        }
    }
    VormmngCloseRecords(kUid, 0);
    return shown;
}

void BM_StoreChatRecords(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TempRoot root;
        state.ResumeTiming();
        if (!FillStore(root.path()))
            state.SkipWithError("store failed");
        state.PauseTiming();
        VormmngShutdown();
        VormmngFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_StoreChatRecords)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// held = 1 keeps a second hold on the record store, so each read skips opening the file.
void BM_ReadPeerNewest50(benchmark::State& state)
{
    TempRoot root;
    if (!FillStore(root.path())) {
        state.SkipWithError("store failed");
        return;
    }
    const bool held = state.range(0) != 0;
    if (held)
        VormmngOpenRecords(kUid);
    std::uint32_t peer = kFirstPeer;
    for (auto _ : state) {
        const int shown = LoadNewest50(peer);
        if (shown != 50) {
            state.SkipWithError("did not find the newest 50");
            break;
        }
        peer = kFirstPeer + (peer - kFirstPeer + 37) % kPeers;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["records_per_peer"] = kRecords / kPeers;
    VormmngShutdown();
    VormmngFinish();
}
BENCHMARK(BM_ReadPeerNewest50)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The anchor: what SQLite alone needs to hand out a peer's newest 50 texts, from a file opened as the
// store opens its own (exclusive lock, write-ahead log, the same cache and mapping).
class BareQuery {
public:
    explicit BareQuery(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
            || sqlite3_exec(m_db,
                            "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                            " PRAGMA cache_size=-8192; PRAGMA mmap_size=268435456",
                            nullptr, nullptr, nullptr)
                   != SQLITE_OK
            || sqlite3_prepare_v2(m_db,
                                  "SELECT key, text FROM records WHERE key >= ?1 AND key <= ?2"
                                  " ORDER BY key DESC LIMIT 50",
                                  -1, &m_query, nullptr)
                   != SQLITE_OK) {
            std::fprintf(stderr, "anchor: %s\n", sqlite3_errmsg(m_db));
            std::abort();
        }
    }
    ~BareQuery()
    {
        sqlite3_finalize(m_query);
        sqlite3_close(m_db);
    }
    std::size_t Newest50(std::uint32_t folder, std::vector<std::string>& texts)
    {
        texts.clear();
        sqlite3_bind_int64(m_query, 1, static_cast<sqlite3_int64>(std::uint64_t{folder} << 32));
        sqlite3_bind_int64(m_query, 2, static_cast<sqlite3_int64>((std::uint64_t{folder} << 32) | 0xFFFFFFFFu));
        while (sqlite3_step(m_query) == SQLITE_ROW)
            texts.emplace_back(static_cast<const char*>(sqlite3_column_blob(m_query, 1)),
                               static_cast<std::size_t>(sqlite3_column_bytes(m_query, 1)));
        sqlite3_reset(m_query);
        return texts.size();
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_query = nullptr;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What the chat window runs when its history opens: its own bracket on the record store, which the
// login holds open for the session, around the newest-50 read.
bool ChatWindowRead(std::uint32_t peer, std::vector<VormmngRecord>& page)
{
    if (!VormmngOpenRecords(kUid))
        return false;
    const bool read = VormmngNewestRecords(kUid, peer, 50, page);
    VormmngCloseRecords(kUid, 0);
    return read;
}

// Each iteration reads one peer's newest 50 once as the chat window does and once by the bare query.
void BM_NewestPageAgainstBareQuery(benchmark::State& state)
{
    TempRoot root;
    if (!FillStore(root.path())) {
        state.SkipWithError("store failed");
        return;
    }
    const std::string copy = root.path() + "anchor.dat";
    std::filesystem::copy_file(root.path() + std::to_string(kUid) + "/umsg.dat", copy);
    BareQuery anchor(copy);
    VormmngOpenRecords(kUid);
    std::vector<double> store;
    std::vector<double> bare;
    std::vector<VormmngRecord> page;
    std::vector<std::string> texts;
    std::uint32_t peer = kFirstPeer;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool read = ChatWindowRead(peer, page);
        const auto t1 = Clock::now();
        const std::size_t found = anchor.Newest50(peer, texts);
        const auto t2 = Clock::now();
        if (!read || page.size() != 50 || found != 50) {
            state.SkipWithError("did not find the newest 50");
            break;
        }
        store.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        bare.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        peer = kFirstPeer + (peer - kFirstPeer + 37) % kPeers;
    }
    const double storeUs = Median(store);
    const double bareUs = Median(bare);
    ReportRow(state, {"bare prepared SQLite query", "us", storeUs, bareUs, bareUs / std::max(storeUs, 1e-9), 0.5});
    VormmngShutdown();
    VormmngFinish();
}
BENCHMARK(BM_NewestPageAgainstBareQuery)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
