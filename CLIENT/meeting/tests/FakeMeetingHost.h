/*
 * Stands in for the main window in conference tests and supplies ready-made rooms and member
 * records. Actions requested by the room become text lines in one log, in call order, which tests
 * search directly or through Count. Answers come from public fields that a test fills beforehand,
 * or are fixed numbers. OpenRoom builds a created dialog on such a host, and ListRecord makes the
 * record that announces a member to it.
 */
#pragma once

#include "MeetingHost.h"
#include "ServerEvents.h"
#include "VideoMeetDlg.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace meettest {

constexpr std::uint32_t kRoom = 801;
constexpr std::uint32_t kOwnUid = 10001;

// The main window as a room sees it: every call is written down.
class FakeMeetingHost : public IMeetingHost {
public:
    // A different uid lets a test play another local user; OwnUid is what the room learns of it.
    explicit FakeMeetingHost(std::uint32_t uid = kOwnUid) : m_uid(uid) {}

    std::uint32_t OwnUid() const override { return m_uid; }
    std::string OwnDisplayName() override { return ownName; }
    std::string UserDisplayName(std::uint32_t uid) override { return "user" + std::to_string(uid); }
    bool IsOnline() const override { return online; }
    // The three flags are written without separators, so local 0, send 1 and preview 0 for user
    // 10002 in room 801 read "add video 801 10002 010". The window and both rectangles are not
    // logged. The result is cameraWorks whoever the stream belongs to, so a test sets it to 0 to
    // give the room a zero result.
    int AddAvRelayStream(DWORD room, DWORD uid, HWND, const RECT&, const RECT&, DWORD local, DWORD send,
                         DWORD preview) override
    {
        Log("add video " + Args(room, uid) + " " + std::to_string(local) + std::to_string(send) +
            std::to_string(preview));
        return cameraWorks;
    }
    int AddAvRelaySource(DWORD room, DWORD uid, DWORD send) override
    {
        Log("add audio " + Args(room, uid) + " " + std::to_string(send));
        return 1;
    }
    int RemoveAvRelayStream(DWORD room, DWORD uid, DWORD local) override
    {
        Log("remove video " + Args(room, uid) + " " + std::to_string(local));
        return 1;
    }
    int RemoveAvRelaySource(DWORD room, DWORD uid, DWORD send) override
    {
        Log("remove audio " + Args(room, uid) + " " + std::to_string(send));
        return 1;
    }
    // Logs the left and top of the remote rectangle alone; a change of size, or of the local
    // rectangle, does not alter the line.
    void SetVideoRect(DWORD room, DWORD uid, const RECT&, const RECT& remote, DWORD local, HWND) override
    {
        Log("move video " + Args(room, uid) + " " + std::to_string(local) + " " + std::to_string(remote.left) + "," +
            std::to_string(remote.top));
    }
    // A uid without an entry reads as 0, and the lookup adds that entry. Reading does not reset
    // the count, so a test changes the value itself between two calls.
    DWORD TakeVideoBytes(DWORD, DWORD uid, DWORD) override { return videoBytes[uid]; }
    int LocalMcuPort() const override { return 0; }
    // Any port other than 0 counts as connected, and the call leaves no line in the log.
    int ConnectLocalMcu(int port) override { return port != 0; }
    std::uint32_t OpenMcuConnection(std::uint32_t, int port, int shortId, std::uint32_t room) override
    {
        Log("open link " + std::to_string(port) + " " + std::to_string(shortId) + " " + std::to_string(room));
        // The fixed results 7 here, 10 from SendMcuHello and 5 from SendMcuData differ from one
        // another, so a test can tell which call a value came from.
        return 7;
    }
    int SendMcuHello(std::uint32_t value) override
    {
        Log("hello " + std::to_string(value));
        return 10;
    }
    void CloseMcuConnection() override { Log("close local link"); }
    void CloseMcuLink(std::uint32_t room) override { Log("close link " + std::to_string(room)); }
    void ForgetMeetingWindow(std::uint32_t room, QWidget*) override { Log("forget " + std::to_string(room)); }
    void PostMainCommand(unsigned id) override { Log("main command " + std::to_string(id)); }
    void OpenAvWizard(QWidget*) override { Log("wizard"); }
    void OpenAudioSettings(QWidget*) override { Log("audio settings"); }
    std::vector<std::uint32_t> RunInviteDialog(QWidget*, int limit) override
    {
        Log("invite dialog " + std::to_string(limit));
        return invitees;
    }
    void StartPeerExchange(std::uint32_t uid) override { Log("peer exchange " + std::to_string(uid)); }
    // Leaves address and port untouched when the uid has no entry, so the caller must go by the
    // result. Neither outcome is logged.
    bool DirectAddressOf(std::uint32_t uid, DWORD& address, int& port) override
    {
        const auto found = directAddresses.find(uid);
        if (found == directAddresses.end())
            return false;
        address = found->second.first;
        port = found->second.second;
        return true;
    }
    DWORD SendMcuData(DWORD uid, int type, DWORD address, int port, int mode) override
    {
        Log("member link " + std::to_string(uid) + " " + std::to_string(type) + " " + std::to_string(address) + ":"
            + std::to_string(port) + " " + std::to_string(mode));
        return 5;
    }
    // Succeeds for uids a test has put into videoEntries, whatever the room. The remote rectangle
    // is the stored one, while the window 77 and the 1 by 1 local rectangle are fixed. A miss
    // writes no output and no log line.
    bool FindVideoEntry(DWORD room, DWORD uid, DWORD, HWND* window, RECT* localRect, RECT* remoteRect) override
    {
        if (!videoEntries.contains(uid))
            return false;
        *window = 77;
        *localRect = RECT{0, 0, 1, 1};
        *remoteRect = videoEntries[uid];
        Log("find video " + Args(room, uid));
        return true;
    }
    void SetVideoKeepAspect(DWORD room, DWORD uid, DWORD, DWORD keep) override
    {
        Log("keep aspect " + Args(room, uid) + " " + std::to_string(keep));
    }
    DWORD GetMicVolume(DWORD& minimum, DWORD& maximum) override
    {
        minimum = 0;
        maximum = 255;
        return 120;
    }
    // Reports an empty range, minimum and maximum both 0, with a position of 30 outside it, so the
    // room meets a speaker whose range has no width. The microphone gets the ordinary case of 120
    // within 0 to 255.
    DWORD GetSpeakerVolume(DWORD& minimum, DWORD& maximum) override
    {
        minimum = maximum = 0;
        return 30;
    }
    void SetMicVolume(DWORD position) override { Log("mic " + std::to_string(position)); }
    void SetSpeakerVolume(DWORD position) override { Log("speaker " + std::to_string(position)); }
    void OpenUserDetails(std::uint32_t uid) override { Log("details " + std::to_string(uid)); }

    void Log(const std::string& line) { log.push_back(line); }
    static std::string Args(DWORD room, DWORD uid) { return std::to_string(room) + " " + std::to_string(uid); }
    // Compares whole lines, so the text must match the logged format exactly, spaces included.
    int Count(const std::string& line) const { return static_cast<int>(std::count(log.begin(), log.end(), line)); }

    std::string ownName = "me";
    std::vector<std::string> log;
    std::vector<std::uint32_t> invitees;
    std::map<DWORD, DWORD> videoBytes;
    std::map<DWORD, RECT> videoEntries;
    std::map<std::uint32_t, std::pair<DWORD, int>> directAddresses;
    bool online = true;
    int cameraWorks = 1;

private:
    std::uint32_t m_uid;
};

// The window of room 801 as the main window opens it, or null when it could not be made. It owns itself
// afterwards: the test deletes it.
inline CVideoMeetDlg* OpenRoom(IMeetingHost& host, std::string gbkName = "room")
{
    // The room's identity and server address are filled in before Create runs. Until then the
    // unique_ptr holds the dialog, so a failed Create destroys it and the caller gets null.
    auto room = std::make_unique<CVideoMeetDlg>(host);
    room->roomId = kRoom;
    room->roomName = std::move(gbkName);
    room->roomSubject = "subject";
    std::strcpy(room->mcuAddress, "127.0.0.1");
    room->mcuPort = 4000;
    room->mcuVport = 33;
    if (!room->Create())
        return nullptr;
    return room.release();
}

// Builds a "list" record for one member, with isCompere as 1 for a host and 0 otherwise. Both
// address texts are "0". A test passes the record's head to the room as if the server had sent it.
inline MeetingMemberRecord ListRecord(std::uint32_t uid, bool host, std::uint32_t room = kRoom)
{
    MeetingMemberRecord record;
    std::strcpy(record.head.cmd, "list");
    record.head.mtid = room;
    record.uid = uid;
    record.isCompere = host ? 1 : 0;
    std::strcpy(record.exip, "0");
    std::strcpy(record.inip, "0");
    return record;
}

} // namespace meettest
