// Chat records in the local store: adding 100,000 records (each its own transaction, as the program adds
// them one message at a time) and reading a peer's newest 50 the way the chat window does
// (folder information, then a walk that keeps the records within 50 of the newest).
#include "Vormmng.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

} // namespace
