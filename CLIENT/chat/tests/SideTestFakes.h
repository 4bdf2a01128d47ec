/*
 * Lets tests of the side page set what the page will be told and read back what it did.
 * FakeTransfers answers from a table of files, FakeOwner writes each notice and record down as
 * text and hands out the pointers a test has put in, and FakeMedia logs calls and remembers one
 * display entry. State is public: a test fills it before it acts on the page and reads the lists
 * afterwards. FakeOwner does not own the objects it points to, so the test has to keep them alive
 * as long as the page may ask for them.
 */
#pragma once

// The side page's neighbours as fakes: a chat window that records what it is told and a transfer engine
// whose files the tests move by hand.

#include "ChatFileTransfers.h"
#include "ChatMediaHost.h"
#include "ChatSideOwner.h"
#include "FileRequestList.h"
#include "GbkText.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace sidetest {

// A file that is not in the table answers -1, except for its speed, which is 0, and its reason,
// which is empty.
class FakeTransfers : public IChatFileTransfers {
public:
    // A file made through Of() starts with these values until the test changes them.
    struct File {
        int state = 2;
        int speed = -1;
        int mode = 0;
        std::int64_t size = 0;
        std::int64_t done = 0;
        int error = 0;
        std::string reason;
    };
    using Key = std::tuple<std::uint32_t, std::int32_t, bool>;

    // Creates the file when it is missing, so this is for setting one up, not for asking whether
    // it exists. The reference stays good while other files are added, and ends when Cancel()
    // erases this one.
    File& Of(std::uint32_t peer, std::int32_t serial, bool sending) { return files[Key(peer, serial, sending)]; }

    int State(std::uint32_t p, std::int32_t s, bool d) override { return Find(p, s, d) ? Find(p, s, d)->state : -1; }
    int Speed(std::uint32_t p, std::int32_t s, bool d) override { return Find(p, s, d) ? Find(p, s, d)->speed : 0; }
    int Mode(std::uint32_t p, std::int32_t s, bool d) override { return Find(p, s, d) ? Find(p, s, d)->mode : -1; }
    std::int64_t Size(std::uint32_t p, std::int32_t s, bool d) override { return Find(p, s, d) ? Find(p, s, d)->size : -1; }
    std::int64_t BytesDone(std::uint32_t p, std::int32_t s, bool d) override
    {
        return Find(p, s, d) ? Find(p, s, d)->done : -1;
    }
    int Error(std::uint32_t p, std::int32_t s, bool d) override { return Find(p, s, d) ? Find(p, s, d)->error : -1; }
    std::string FailureReason(std::uint32_t p, std::int32_t s, bool d) override
    {
        return Find(p, s, d) ? Find(p, s, d)->reason : std::string();
    }
    void Cancel(std::uint32_t p, std::int32_t s, bool d) override
    {
        // After this the file is unknown, and State() gives -1. The key stays in cancelled, so a
        // test can still tell a cancelled file from one that never was.
        cancelled.push_back(Key(p, s, d));
        files.erase(Key(p, s, d));
    }
    // Just noted: unlike Cancel(), it leaves the file in the table.
    void DropQueued(std::uint32_t p, std::int32_t s, bool d) override { dropped.push_back(Key(p, s, d)); }
    // One count for all peers, starting at 41, so a test can tell the next serial beforehand.
    std::int32_t NextPeerSerial(std::uint32_t) override { return nextPeerSerial++; }

    std::map<Key, File> files;
    std::vector<Key> cancelled;
    std::vector<Key> dropped;
    std::int32_t nextPeerSerial = 41;

private:
    File* Find(std::uint32_t p, std::int32_t s, bool d)
    {
        // Uses find() and not the map's [], so that a question from the page does not add the file
        // it asks about.
        auto it = files.find(Key(p, s, d));
        return it != files.end() ? &it->second : nullptr;
    }
};

// Notices and records in UTF-8, as the tests read them.
class FakeOwner : public IChatSideOwner {
public:
    int IsConversationBusy() override { return busy; }
    void OnFileItemEnded(std::uint32_t serial, int sending, const char* path, int code) override
    {
        // Serial, sending, path and code with spaces between: serial 7, sending 1, path a.txt and
        // code 0 give "7 1 a.txt 0". The path is turned from GBK to UTF-8, so tests can compare it
        // with plain literals.
        ended.push_back(std::to_string(serial) + " " + std::to_string(sending) + " " + GbkToUtf8(path) + " "
                        + std::to_string(code));
    }
    void ShowNotice(const char* text) override { notices.push_back(GbkToUtf8(text)); }
    int AddLocalRecord(const char* content, int kind) override
    {
        // The kind comes first, then the text; the 1 returned is the same for each record.
        records.push_back(std::to_string(kind) + " " + GbkToUtf8(content));
        return 1;
    }
    void OfferOpenLinks(const char* path) override { opened.push_back(GbkToUtf8(path)); }
    // This pointer and the next two are null until the test sets them, so a page may be given an
    // owner without transfers or media.
    CFileRequestList* FileRequests() override { return requests; }
    IChatFileTransfers* FileTransfers() override { return transfers; }
    IChatMediaHost* MediaHost() override { return media; }
    void AnswerShare(int kind, int accept) override { answers.push_back(std::to_string(kind) + " " + std::to_string(accept)); }
    void StopShare(int kind) override { stops.push_back(kind); }
    void OnCallEnded() override { ++callsEnded; }
    // Notes the pointer without taking the widget over; its deletion is left to others.
    void KeepVideoWindow(std::uint32_t id, QWidget* window) override { videoWindows.emplace_back(id, window); }
    bool IsBroadcastWindow() const override { return broadcast; }
    std::uint32_t OwnUid() const override { return 10001; }
    HWND OwnerHwnd() const override { return 0; }

    int busy = 0;
    bool broadcast = false;
    CFileRequestList* requests = nullptr;
    IChatFileTransfers* transfers = nullptr;
    IChatMediaHost* media = nullptr;
    std::vector<std::string> ended;
    std::vector<std::string> notices;
    std::vector<std::string> records;
    std::vector<std::string> opened;
    std::vector<std::string> answers;
    std::vector<int> stops;
    int callsEnded = 0;
    std::vector<std::pair<std::uint32_t, QWidget*>> videoWindows;
};

// The media hub as the pages use it: what they add and remove, and one display entry to lend.
class FakeMedia : public IChatMediaHost {
public:
    int AddAvRelayStream(DWORD room, DWORD peer, HWND window, const RECT&, const RECT& remote, DWORD local, DWORD,
                         DWORD) override
    {
        // Logged as room, peer and local: room 0, peer 10002 and local 1 read "add video 0 10002
        // 1". An entry can be looked up afterwards if local was 0; any other value turns hasEntry
        // off, though window and rectangle are stored either way.
        calls.push_back("add video " + Key(room, peer, local));
        entryWindow = window;
        entryRect = remote;
        hasEntry = local == 0;
        return 1;
    }
    int RemoveAvRelayStream(DWORD room, DWORD peer, DWORD local) override
    {
        // Goes into the log alone; hasEntry keeps its value, and a test that wants the entry gone
        // clears it.
        calls.push_back("remove video " + Key(room, peer, local));
        return 1;
    }
    int AddAvRelaySource(DWORD room, DWORD peer, DWORD send) override
    {
        calls.push_back("add audio " + Key(room, peer, send));
        return 1;
    }
    int RemoveAvRelaySource(DWORD room, DWORD peer, DWORD send) override
    {
        calls.push_back("remove audio " + Key(room, peer, send));
        return 1;
    }
    int AudioDeviceTrouble() override { return audioTrouble; }
    bool FindVideoEntry(DWORD, DWORD, DWORD, HWND* window, RECT* local, RECT* remote) override
    {
        // There is one entry, whatever room and peer are asked for, and both rectangles come from
        // the one stored. Without it the caller's variables stay untouched.
        if (!hasEntry)
            return false;
        *window = entryWindow;
        *local = entryRect;
        *remote = entryRect;
        return true;
    }
    void SetVideoRect(DWORD, DWORD, const RECT&, const RECT& remote, DWORD, HWND window) override
    {
        // A window of 0 means that just the rectangle changes and the entry keeps its window.
        if (window != 0)
            entryWindow = window;
        entryRect = remote;
    }
    DWORD GetMicVolume(DWORD& minimum, DWORD& maximum) override
    {
        minimum = 0;
        maximum = 65535;
        return 30000;
    }
    DWORD GetSpeakerVolume(DWORD& minimum, DWORD& maximum) override
    {
        // An empty range, 0 to 0, in contrast to the microphone's 0 to 65535, so the pages meet
        // both a device with a usable range and one without.
        minimum = 0;
        maximum = 0;
        return 0;
    }
    int SetMicVolume(DWORD position) override
    {
        mic = position;
        return 1;
    }
    int SetSpeakerVolume(DWORD position) override
    {
        speaker = position;
        return 1;
    }
    void CloseMediaRelay(DWORD peer) override { calls.push_back("close relay " + std::to_string(peer)); }

    // The third number is local for video calls and send for audio calls, as the callers pass it.
    static std::string Key(DWORD room, DWORD peer, DWORD value)
    {
        return std::to_string(room) + " " + std::to_string(peer) + " " + std::to_string(value);
    }

    std::vector<std::string> calls;
    // IChatMediaHost's bits of the sound devices the talks lack.
    int audioTrouble = 0;
    bool hasEntry = false;
    HWND entryWindow = 0;
    RECT entryRect{};
    DWORD mic = 0;
    DWORD speaker = 0;
};

} // namespace sidetest
