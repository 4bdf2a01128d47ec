// Downloads of the updater's task manager on loopback. DownloadThroughput: one download of a 200 MB file
// from the standard library's HTTP server, timed against curl fetching the same file in the same run
// (of_curl; the goal is 0.80), and against curl writing it to a file as the download does (of_curl_to_file). MultiSourceAssemble: a 100 MB file built from one web source and
// three clients that serve it, found through a scripted locate server; every segment hash and the final
// check must hold.
#include "DownTask.h"
#include "DownloadTestHost.h"
#include "FileHash.h"
#include "TaskManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp is handed this list, so child programs start with the benchmark's own environment.
extern char** environ;

using namespace updater;

namespace {

using Clock = std::chrono::steady_clock;

// Owns a fresh folder and deletes it with everything in it. Declare it before the children and
// nodes that use it: locals are destroyed in reverse order, so those end before their files go.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp needs a name ending in six X characters and overwrites them in place, hence a
        // writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "vordown-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        // The closing slash is part of the path because callers append to it directly, as in
        // path() + "files/big.bin".
        m_path = pattern + "/";
    }
    ~TempFolder()
    {
        // With an error code, remove_all reports a failure without throwing, which would end the
        // program if it happened in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A child program, ended when the object goes.
class Child {
public:
    // Takes args by value because argv points into these strings and needs writable characters.
    // The list must hold at least the program name, which is looked up through PATH. Standard
    // output replaces the contents of out; error output is dropped.
    explicit Child(std::vector<std::string> args, const std::string& out = "/dev/null")
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // -1 marks a child that did not start. Wait and the destructor act only on positive
        // numbers, since kill and waitpid give 0 and negative ones a wider meaning than one
        // process.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        // The wait after the signal collects the ended child, so no zombie stays behind and the
        // program is gone before the destructor returns.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Blocks until the child ends by itself and returns the raw wait status, not the exit code: on
    // Linux an exit code of 1 comes back as 256. A child that never started gives -1. Clearing
    // m_pid keeps the destructor from signalling a process number that is no longer ours.
    int Wait()
    {
        int status = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
};

// The port is left at 0 in the bind, so the kernel picks a free one; getsockname then writes the
// chosen number back into a.
uint16_t FreeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Tries to connect up to 200 times with 50 ms between tries, so it gives up after about ten
// seconds. Each try uses a new socket, as one whose connect failed cannot be relied on for
// another.
bool WaitForTcp(uint16_t port)
{
    for (int i = 0; i < 200; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The first "PORT <n>" a fixture wrote into its output file.
uint16_t FixturePort(const std::string& out)
{
    // The file is opened anew each time, so a child that has not written yet just costs another 50
    // ms. Only the first two words are read, so the port line must come first. After about ten
    // seconds the result is 0, which callers treat as a failed start.
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(out);
        std::string word;
        int port = 0;
        if (in >> word >> port && word == "PORT")
            return static_cast<uint16_t>(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// Fills the file from a generator with a fixed seed, so each run gets the same bytes and hashes.
// The first step takes x from 7 to 3429651764, and bits 16 to 23 of that give the byte 108; the
// lowest bits are passed over because they repeat after few steps. The last write is cut to what
// remains: 1.5 MiB goes out as 1048576 and then 524288 bytes.
void WriteFile(const std::string& path, int64_t size)
{
    std::vector<uint8_t> chunk(1 << 20);
    uint32_t x = 7;
    std::ofstream out(path, std::ios::binary);
    for (int64_t written = 0; written < size; written += static_cast<int64_t>(chunk.size())) {
        for (auto& b : chunk) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(std::min<int64_t>(size - written, static_cast<int64_t>(chunk.size()))));
    }
}

// folder must end in a slash and already contain "down", where the finished file is expected.
TTaskRecord RecordFor(const std::string& folder, const std::string& name, int64_t size, const TMD4Digest& hash,
                      const std::string& web)
{
    TTaskRecord record;
    record.fileName = name;
    record.fileSize = size;
    record.fileHash = hash;
    record.savedFileName = folder + "down/" + name;
    record.webAddress = web;
    return record;
}

// Waits until the node has counted that many finished downloads, or the time runs out. It says
// nothing about the hash check, so callers also test CheckResult.
bool Finished(updatertest::DownloadNode& node, int count, int seconds)
{
    return updatertest::WaitUntil([&] { return node.finished >= count; }, seconds * 1000);
}

// Each round runs curl to nowhere, curl to a file and then the task manager, so all three meet
// similar machine conditions. Only the last is handed to SetIterationTime; the curl times reach
// the report through the counters alone.
void DownloadThroughput(benchmark::State& state)
{
    constexpr int64_t kSize = 200LL * 1024 * 1024;
    TempFolder folder;
    for (const char* sub : {"files", "down", "list"})
        std::filesystem::create_directories(folder.path() + sub);
    const std::string file = folder.path() + "files/big.bin";
    WriteFile(file, kSize);
    TMD4Digest hash{};
    // The expected hash is computed before any timing and goes into each record, so the download
    // can be checked against it.
    HashFileEd2k(file, hash, nullptr, true, nullptr);
    const uint16_t port = FreeTcpPort();
    Child http({"python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory",
                folder.path() + "files"});
    if (!WaitForTcp(port)) {
        state.SkipWithError("the HTTP server did not start");
        return;
    }
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/big.bin";
    double curlSeconds = 0;
    double curlFileSeconds = 0;
    double taskSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        const auto curlStart = Clock::now();
        Child curl({"curl", "-s", "-o", "/dev/null", address});
        curl.Wait();
        curlSeconds += std::chrono::duration<double>(Clock::now() - curlStart).count();
        const std::string copy = folder.path() + "down/curl.bin";
        const auto curlFileStart = Clock::now();
        Child curlFile({"curl", "-s", "-o", copy, address});
        curlFile.Wait();
        curlFileSeconds += std::chrono::duration<double>(Clock::now() - curlFileStart).count();
        std::filesystem::remove(copy);

        // A new name each round keeps one round's saved file apart from the next one's.
        const std::string name = "big" + std::to_string(round++) + ".bin";
        updatertest::DownloadNode node(1);
        node.manager.DownListFileName = folder.path() + "list/downlist.dat";
        node.manager.AutoStartOnActive = true;
        node.Start();
        // The clock starts after the node is up and stops once the result is verified, so adding
        // the task and checking the file count, but starting the node does not.
        const auto taskStart = Clock::now();
        TTaskRecord record = RecordFor(folder.path(), name, kSize, hash, address);
        TDownTask* task = node.manager.AddTask(record);
        if (!task || !Finished(node, 1, 300) || task->CheckResult() != fcVerified) {
            state.SkipWithError("the download did not finish verified");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - taskStart).count();
        taskSeconds += seconds;
        state.SetIterationTime(seconds);
        std::filesystem::remove(record.savedFileName);
    }
    // Above 1 the task manager is faster than curl: 0.9 s of curl against 1.2 s of downloads gives
    // 0.75, short of the goal. Totals are divided, so longer rounds weigh more.
    const double ratio = curlSeconds / taskSeconds;
    state.counters["MB_per_s"] = static_cast<double>(kSize) * static_cast<double>(state.iterations()) / 1e6 / taskSeconds;
    state.counters["curl_MB_per_s"] =
        static_cast<double>(kSize) * static_cast<double>(state.iterations()) / 1e6 / curlSeconds;
    state.counters["of_curl"] = ratio;
    state.counters["of_curl_goal"] = 0.80;
    state.counters["of_curl_to_file"] = curlFileSeconds / taskSeconds;
}
BENCHMARK(DownloadThroughput)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The web source, the three serving nodes and the locate server are started once, outside the
// loop; each round then adds a fresh downloading node that is pointed at the locate server.
void MultiSourceAssemble(benchmark::State& state)
{
    constexpr int64_t kSize = 100LL * 1024 * 1024;
    TempFolder folder;
    for (const char* sub : {"files", "down", "list"})
        std::filesystem::create_directories(folder.path() + sub);
    const std::string file = folder.path() + "files/multi.bin";
    WriteFile(file, kSize);
    TMD4Digest hash{};
    std::vector<TMD4Digest> segments;
    // Unlike the single-source benchmark, this also collects the hash of each segment, for the
    // comparison after the download.
    HashFileEd2k(file, hash, &segments, true, nullptr);
    // The web source answers ranges, so it serves segments side by side with the clients.
    const std::string httpOut = folder.path() + "http.txt";
    Child http({"python3", std::string(VOR_SOURCE_DIR) + "/tests/fixtures/http_peer.py", "--files", folder.path() + "files"},
               httpOut);
    const uint16_t port = FixturePort(httpOut);
    std::vector<std::unique_ptr<updatertest::DownloadNode>> servers;
    std::vector<std::string> locateArgs{"python3", std::string(VOR_SOURCE_DIR) + "/tests/fixtures/updater_server.py",
                                        "--lifetime", "600"};
    // A node must be started before its port goes into the locate server's arguments, so the nodes
    // come first. Each becomes one --peer entry of number, port and 0; the numbers are 100, 101
    // and 102, apart from the downloader's 1.
    for (uint32_t i = 0; i < 3; ++i) {
        servers.push_back(std::make_unique<updatertest::DownloadNode>(100 + i));
        servers.back()->Share(file);
        servers.back()->Start();
        locateArgs.push_back("--peer");
        locateArgs.push_back(std::to_string(100 + i) + ":" + std::to_string(servers.back()->Port()) + ":0");
    }
    const std::string locateOut = folder.path() + "locate.txt";
    Child locate(locateArgs, locateOut);
    const uint16_t locatePort = FixturePort(locateOut);
    if (port == 0 || locatePort == 0) {
        state.SkipWithError("a server did not start");
        return;
    }
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/files/multi.bin";
    int round = 0;
    for (auto _ : state) {
        const std::string name = "multi" + std::to_string(round++) + ".bin";
        updatertest::DownloadNode node(1);
        node.locatePort = locatePort;
        node.manager.DownListFileName = folder.path() + "list/downlist.dat";
        node.manager.AutoStartOnActive = true;
        node.Start();
        const auto start = Clock::now();
        TTaskRecord record = RecordFor(folder.path(), name, kSize, hash, address);
        TDownTask* task = node.manager.AddTask(record);
        if (!task || !Finished(node, 1, 600) || task->CheckResult() != fcVerified) {
            state.SkipWithError("the download did not finish verified");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Runs after the time was recorded, so the comparison does not slow the reported figure.
        for (size_t s = 0; s < segments.size(); ++s) {
            if (!DigestEqual(task->Files().SegmentHash(static_cast<int64_t>(s)), segments[s])) {
                state.SkipWithError("a segment hash differs");
                return;
            }
        }
        std::filesystem::remove(record.savedFileName);
    }
    // kIsRate divides the megabytes by the measured time, here the manual one: one round of 104.9
    // MB in 2 s reports about 52.4.
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(kSize) * static_cast<double>(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(MultiSourceAssemble)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
