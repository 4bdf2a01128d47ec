// Framing speed of received server messages, next to memchr for the line feed as the floor.

#include "BenchRow.h"
#include "CommandMessage.h"
#include "MessageStreamBuffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Begin has to come first, as msg starts uninitialised and the fields are added to what it wrote.
// The returned string ends at the first null byte, so the unused rest of the buffer stays out of
// the stream.
std::string BuildMessage(const char* command, const std::vector<std::pair<std::string, std::string>>& fields)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CommandMessageBegin(msg, sizeof msg, command);
    for (const auto& [key, value] : fields)
        CommandMessageAddField(msg, sizeof msg, key.c_str(), value.c_str());
    return msg;
}

// A keep-alive, a chat text and a full user-information reply, repeated to about 256 KB.
const std::string& Stream()
{
    // Built once, on the first call, and shared by all benchmarks here. They fetch it before their
    // timed loops, so the building is not measured.
    static const std::string stream = [] {
        const std::string eho = BuildMessage("EHO", {});
        const std::string msg = BuildMessage("MSG", {{"tid", "msg_00001234_00017"},
                                                     {"src", "10001"},
                                                     {"dst", "10002"},
                                                     {"time", "20260101120000"},
                                                     {"content", "<font face='SimSun' size='9'>see you at the fair "
                                                                 "tomorrow, the samples are ready</font>"}});
        std::vector<std::pair<std::string, std::string>> info;
        // Fills the reply with CMD_MSG_MAX_FIELDS fields, so that the stream also holds messages
        // with many fields; number 3 is "f3" with "value of field 3 with text".
        for (int i = 0; i < CMD_MSG_MAX_FIELDS; ++i) {
            const std::string n = std::to_string(i);
            info.emplace_back(std::string("f").append(n), std::string("value of field ").append(n).append(" with text"));
        }
        const std::string inf = BuildMessage("INF", info);
        std::string s;
        // Adds the three messages as a whole, so the stream runs somewhat past 256 KB but ends on
        // a message boundary. The loops that walk it can therefore come out even, with no partial
        // message left over.
        while (s.size() < 256 * 1024)
            s += eho + msg + inf;
        return s;
    }();
    return stream;
}

void BM_CommandMessageCheck(benchmark::State& state)
{
    const std::string& s = Stream();
    for (auto _ : state) {
        const char* p = s.data();
        int left = static_cast<int>(s.size());
        int fields = 0;
        int len = 0;
        // Each successful check sets len to the size of the message at p, which leads to the start
        // of the next. The walk ends when nothing is left or at the first message the check does
        // not accept.
        while (left > 0 && CommandMessageCheck(p, left, &fields, &len) == 0) {
            p += len;
            left -= len;
        }
        benchmark::DoNotOptimize(left);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_CommandMessageCheck);

// Socket-sized appends, each followed by taking every whole message.
void BM_MessageStreamBufferTake(benchmark::State& state)
{
    const std::string& s = Stream();
    const int slice = static_cast<int>(state.range(0));
    // The buffer lives across iterations. As the stream ends with a whole message, an iteration
    // that takes them all leaves no partial message for the next.
    MessageStreamBuffer buf;
    MessageStreamBufferInit(buf);
    char out[CMD_MSG_BUFFER_SIZE];
    for (auto _ : state) {
        int taken = 0;
        for (std::size_t off = 0; off < s.size(); off += slice) {
            // The last slice is cut to what remains: 10,000 bytes in slices of 4096 would give
            // 4096, 4096 and 1808.
            const int n = static_cast<int>(std::min<std::size_t>(slice, s.size() - off));
            MessageStreamBufferAppend(buf, s.data() + off, n);
            int len = 0;
            // Slices ignore message boundaries, so one append may complete several messages or
            // none. Take is repeated until it has no more to give, and a partial message waits for
            // later slices.
            while (MessageStreamBufferTake(buf, out, sizeof out, &len) == 0)
                ++taken;
        }
        benchmark::DoNotOptimize(taken);
    }
    MessageStreamBufferFree(buf);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_MessageStreamBufferTake)->Arg(1460)->Arg(4096)->Arg(10240);

void BM_MemchrLineFeed(benchmark::State& state)
{
    const std::string& s = Stream();
    for (auto _ : state) {
        const char* p = s.data();
        const char* end = p + s.size();
        int lines = 0;
        // The search resumes just past each line feed. After the last one the length may be 0, for
        // which memchr returns null and ends the loop.
        while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            p = static_cast<const char*>(lf) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_MemchrLineFeed);

// The check over the stream against memchr finding its line feeds, turn about.
void BM_CheckAgainstMemchr(benchmark::State& state)
{
    const std::string& s = Stream();
    // Both sides walk the whole stream 20 times per round, so the two medians are seconds for the
    // same bytes and can be divided directly.
    const auto [product, anchor] = TurnAbout(
        state, 20,
        [&] {
            const char* p = s.data();
            int left = static_cast<int>(s.size());
            int fields = 0;
            int len = 0;
            while (left > 0 && CommandMessageCheck(p, left, &fields, &len) == 0) {
                p += len;
                left -= len;
            }
            benchmark::DoNotOptimize(left);
        },
        [&] {
            const char* p = s.data();
            const char* end = p + s.size();
            int lines = 0;
            while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
                p = static_cast<const char*>(lf) + 1;
                ++lines;
            }
            benchmark::DoNotOptimize(lines);
        });
    const double mb = static_cast<double>(s.size()) / 1e6;
    // The goal of 0.1 lets the check take up to ten times as long as memchr: 100 us against 20 us
    // gives 0.2 and meets it. The fields left out keep their defaults, so the goal is a floor on
    // the ratio.
    ReportRow(state, {"memchr for the line feeds", "MB/s", mb / product, mb / anchor, anchor / product, 0.1});
}
// An odd number of rounds, so that the median is the true middle one, the eighth of 15 sorted
// times.
BENCHMARK(BM_CheckAgainstMemchr)->Iterations(15);

} // namespace
