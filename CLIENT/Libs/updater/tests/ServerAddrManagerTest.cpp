/*
 * Checks the list of servers: its file of fixed size, the parsing of "group:host:port" entries and
 * the choice of a server by key and group. Entries are written into a command stream and passed to
 * Update(), which resolves the hosts through a function given by the test, replaces the list and
 * saves it. Tests then look at the result through FindServer(), through the file's bytes or
 * through a second manager opened on the same path.
 */
#include "ServerAddrManager.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>

using namespace updater;

namespace {

// A file that is missing or cannot be opened gives an empty vector, so callers check the size
// before they index.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// inet_addr() returns network byte order, the form in which FindServer() reports addresses.
uint32_t Addr(const char* dotted)
{
    return inet_addr(dotted);
}

// Entries as command 6 carries them: texts with a 16-bit length.
std::vector<uint8_t> Entries(const std::vector<std::string>& texts)
{
    // Room for the largest list used here; the vector is cut to the bytes really written once the
    // stream knows its position.
    std::vector<uint8_t> bytes(4096);
    TCmdStream out;
    out.SetWriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    for (const std::string& t : texts)
        out.WriteText(t);
    bytes.resize(static_cast<size_t>(out.Position()));
    return bytes;
}

// The entry count travels beside the stream, not in it. The stream reads from the local buffer,
// which therefore has to live until Update() returns.
void Apply(TServerAddrManager& list, uint16_t version, const std::vector<std::string>& texts)
{
    const std::vector<uint8_t> bytes = Entries(texts);
    TCmdStream in;
    in.SetReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    list.Update(version, static_cast<uint16_t>(texts.size()), in);
}

// Each test gets a new object and so an empty folder of its own; managers made within one test
// share the file.
class ServerList : public ::testing::Test {
protected:
    std::string Path() const { return dir.filePath("bootstap.dat").toStdString(); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ServerList, MissingFileStartsEmptyVersionOneAndIsWritten)
{
    TServerAddrManager list(Path());
    EXPECT_EQ(list.ListVersion(), 1);
    EXPECT_EQ(list.ServerCount(0), 0u);
    const std::vector<uint8_t> bytes = ReadAll(Path());
    ASSERT_EQ(bytes.size(), 3702u);
    // The file begins with its own length as 16 bits, low byte first; the version's low byte is at
    // offset 4.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 3702);
    EXPECT_EQ(bytes[4], 1);
}

TEST_F(ServerList, BadFilesAreReplacedEmptyFileIsLeftAlone)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint16_t version;
        size_t sizeAfter;
    };
    // Right length on disk but 3701 in the size field: 0x0E75 is one less than 0x0E76, which is
    // 3702.
    std::vector<uint8_t> wrongSizeField(3702, 0);
    wrongSizeField[0] = 0x75; // 3701
    wrongSizeField[1] = 0x0E;
    // Here the field agrees with the real length, 3703, so only the wrong length itself can cause
    // the refusal.
    std::vector<uint8_t> tooLong(3703, 0);
    tooLong[0] = 0x77;
    tooLong[1] = 0x0E;
    // An empty file gives version 0 and stays empty; the other three give version 1 and are
    // rewritten at full length.
    const Case cases[] = {
        { "empty", {}, 0, 0 },
        { "3703 bytes", tooLong, 1, 3702 },
        { "size field differs", wrongSizeField, 1, 3702 },
        { "short", std::vector<uint8_t>(100, 0), 1, 3702 },
    };
    for (const Case& c : cases) {
        WriteAll(Path(), c.bytes);
        TServerAddrManager list(Path());
        EXPECT_EQ(list.ListVersion(), c.version) << c.name;
        EXPECT_EQ(ReadAll(Path()).size(), c.sizeAfter) << c.name;
        uint16_t port = 0;
        uint32_t address = 0;
        EXPECT_FALSE(list.FindServer(5, 0, port, address)) << c.name;
    }
}

TEST_F(ServerList, FileRoundTripsByteForByte)
{
    std::vector<uint8_t> bytes(3702, 0);
    bytes[0] = 0x76;
    bytes[1] = 0x0E;
    bytes[4] = 9; // version
    // Slots of 176 bytes start at offset 6: (3702 - 6) / 176 = 21 slots. The varying pattern would
    // show a field that was moved, dropped or normalised on the way.
    for (size_t i = 6; i < bytes.size(); ++i) {
        const size_t inSlot = (i - 6) % 176;
        if (inSlot == 2 || inSlot == 3)
            continue; // the slot's padding is always written as 0
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    WriteAll(Path(), bytes);
    {
        TServerAddrManager list(Path());
        EXPECT_EQ(list.ListVersion(), 9);
        // With the old file gone, the bytes compared below can only come from a new save.
        std::remove(Path().c_str());
        ASSERT_TRUE(list.SaveList());
    }
    EXPECT_EQ(ReadAll(Path()), bytes);
}

TEST_F(ServerList, FindServer)
{
    TServerAddrManager list(Path(), [](const std::string& host) { return inet_addr(host.c_str()); });
    Apply(list, 4, { "0:10.0.0.1:6001", "0:10.0.0.2:6002", "0:10.0.0.3:6003", "3:10.0.3.1:7000" });
    struct Case {
        int32_t key;
        uint32_t group;
        bool found;
        const char* address;
        uint16_t port;
    };
    // The key modulo the number of servers in the group picks the entry, so one key keeps getting
    // the same server while the list is unchanged. Groups run from 0 to 20, which makes 21 the
    // first one out of range.
    const Case cases[] = {
        { 123457, 0, true, "10.0.0.2", 6002 }, // 123457 mod 3 = 1
        { 3, 0, true, "10.0.0.1", 6001 },
        { -5, 0, true, "10.0.0.1", 6001 }, // negative keys count as 0
        { 77, 3, true, "10.0.3.1", 7000 },
        { 1, 1, false, "", 0 }, // empty slot
        { 1, 21, false, "", 0 },
    };
    for (const Case& c : cases) {
        uint16_t port = 0;
        uint32_t address = 0;
        EXPECT_EQ(list.FindServer(c.key, c.group, port, address), c.found) << c.key << " " << c.group;
        if (c.found) {
            EXPECT_EQ(address, Addr(c.address)) << c.key;
            EXPECT_EQ(port, c.port) << c.key;
        }
    }
    EXPECT_EQ(list.ServerCount(0), 3u);
    EXPECT_EQ(list.ServerCount(21), 0u);
    // A second manager reads the file, which shows that Update() saved the list without a call to
    // SaveList().
    TServerAddrManager reread(Path());
    EXPECT_EQ(reread.ListVersion(), 4);
    EXPECT_EQ(reread.ServerCount(0), 3u);
}

TEST_F(ServerList, UpdateParsesEntriesAndLimitsSlots)
{
    TServerAddrManager list(Path(), [](const std::string& host) { return host == "boot.example" ? Addr("1.2.3.4") : 0u; });
    // Spaces and quotes around the parts are dropped, and a group that is not a number counts as
    // 0.
    std::vector<std::string> texts{ "1 : boot.example : 80", "\"2\":\"unknown\":81", "x:1.1.1.1:82" };
    for (int i = 0; i < 25; ++i)
        texts.push_back("4:9.9.9.9:" + std::to_string(1000 + i));
    Apply(list, 2, texts);
    uint16_t port = 0;
    uint32_t address = 0;
    ASSERT_TRUE(list.FindServer(0, 1, port, address));
    EXPECT_EQ(address, Addr("1.2.3.4"));
    EXPECT_EQ(port, 80);
    ASSERT_TRUE(list.FindServer(0, 2, port, address));
    EXPECT_EQ(address, 0u); // unresolved host: kept without an address
    ASSERT_TRUE(list.FindServer(0, 0, port, address)); // "x" is group 0
    EXPECT_EQ(port, 82);
    // A group holds 21 servers. The last four of the 25 are dropped without refusing the list,
    // unlike a malformed entry.
    EXPECT_EQ(list.ServerCount(4), 21u);
    ASSERT_TRUE(list.FindServer(20, 4, port, address));
    // Key 20 modulo 21 is 20, the last entry kept: port 1000 + 20.
    EXPECT_EQ(port, 1020);
}

TEST_F(ServerList, AListWithABadEntryIsRefusedWholeAndTheOldOneStays)
{
    TServerAddrManager list(Path(), [](const std::string& host) { return inet_addr(host.c_str()); });
    Apply(list, 3, { "0:10.0.0.1:1" });
    const std::vector<uint8_t> saved = ReadAll(Path());

    // In the first list two good entries come before the bad one, so storing entries while parsing
    // would show up as a changed list.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             { "0:10.0.0.5:5", "0:10.0.0.6:6", "25:10.0.0.7:7", "0:10.0.0.8:8" },
             { "0:10.0.0.5:5", "0:only-two-parts" },
             { "-1:10.0.0.5:5" },
         }) {
        // The lists have 4, 2 and 1 entries, so the size tells which one failed.
        SCOPED_TRACE(bad.size());
        Apply(list, 8, bad);
        uint16_t port = 0;
        uint32_t address = 0;
        ASSERT_TRUE(list.FindServer(0, 0, port, address));
        EXPECT_EQ(address, Addr("10.0.0.1"));
        EXPECT_EQ(list.ServerCount(0), 1u);
        EXPECT_EQ(list.ListVersion(), 3);
        // The file must stay as it was too, or the next start would load a different list.
        EXPECT_EQ(ReadAll(Path()), saved);
    }

    Apply(list, 10, {});
    EXPECT_EQ(list.ListVersion(), 3); // a count of 0 changes nothing
}

TEST_F(ServerList, NamesAreResolvedWhileTheOldListStillServes)
{
    // Declared before the futures and so destroyed after them: a future from std::async waits for
    // its thread, and that thread still uses the list.
    std::unique_ptr<TServerAddrManager> list;
    bool servedDuringResolve = false;
    // Outlive the update, so a lookup held up by a lock never blocks the update itself.
    std::vector<std::future<bool>> lookups;
    list = std::make_unique<TServerAddrManager>(Path(), [&](const std::string& host) {
        // A slow name lookup: another thread asks the list meanwhile and gets the old entry at once.
        lookups.push_back(std::async(std::launch::async, [&] {
            uint16_t port = 0;
            uint32_t address = 0;
            return list->FindServer(0, 0, port, address) && port == 1;
        }));
        // The wait has a limit because a list locked during the resolve could not answer until
        // this function returns; the flag then stays false instead of the test hanging.
        if (lookups.back().wait_for(std::chrono::seconds(2)) == std::future_status::ready)
            servedDuringResolve = lookups.back().get();
        return inet_addr(host.c_str());
    });
    Apply(*list, 3, { "0:10.0.0.1:1" });
    // Only the second update counts, since during the first one there was no older entry on port 1
    // to serve.
    servedDuringResolve = false;
    Apply(*list, 4, { "0:10.0.0.2:2" });
    EXPECT_TRUE(servedDuringResolve);
    uint16_t port = 0;
    uint32_t address = 0;
    ASSERT_TRUE(list->FindServer(0, 0, port, address));
    EXPECT_EQ(port, 2);
}
