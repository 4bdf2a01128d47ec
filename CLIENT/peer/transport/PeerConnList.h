#pragma once

#include "PeerUdpChannel.h"
#include "VirtualConn.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// The kind of every link of the main window ("any" for FindByUid).
constexpr std::uint16_t PEER_CONN_KIND_ANY = 0xFFFF;
constexpr int PEER_CONN_VIRTUAL_PORT = 21;

// One peer's virtual connection, filled by the owner; the list reads the first four fields.
struct PeerConnEntry {
    std::uint32_t connId = 0;
    // 0 until the peer's hello names it on a link the peer opened.
    std::uint32_t uid = 0;
    // Set once the hello or its answer came.
    std::uint32_t connected = 0;
    std::uint16_t kind = PEER_CONN_KIND_ANY;
    // 1 only on the link to the conference server, which passes on other members' media.
    std::uint32_t conferenceLink = 0;
    std::uint32_t virtualPort = PEER_CONN_VIRTUAL_PORT;
    // Housekeeping ticks in a row that found the greeted link with nothing to carry.
    std::uint32_t idleTicks = 0;
};

// The virtual connections that reach peers, in the order they were added. The list owns its entries.
// User-interface thread only.
class CPeerConnList {
public:
    CPeerConnList() = default;
    CPeerConnList(const CPeerConnList&) = delete;
    CPeerConnList& operator=(const CPeerConnList&) = delete;

    PeerConnEntry& Add(const PeerConnEntry& entry);
    PeerConnEntry* FindByConnId(std::uint32_t connId) const;
    // The first entry of the uid whose kind is kind (callers pass PEER_CONN_KIND_ANY).
    PeerConnEntry* FindByUid(std::uint32_t uid, std::uint16_t kind) const;
    void RemoveByConnId(std::uint32_t connId);
    void RemoveAll();
    // Closes the connection of every entry (VirConnClose); the entries stay until their owner removes
    // them on the close events, which may come while this runs.
    void CloseAll();
    const std::vector<std::unique_ptr<PeerConnEntry>>& Entries() const { return m_entries; }
    // One tick of the idle-link housekeeping; busy tells whether a peer still needs its link. A link
    // being made is never idle, and a greeted one is given up only when the tick before found it idle
    // too, so that a link just asked for lives to carry what it was asked for. The id of the first peer
    // link idle that long (at most one a tick), or 0.
    std::uint32_t TakeIdleLink(const std::function<bool(std::uint32_t uid)>& busy);

private:
    std::vector<std::unique_ptr<PeerConnEntry>> m_entries;
};

constexpr int PEER_LISTENER_OK = 0;
constexpr int PEER_LISTENER_NOT_CREATED = -1;
constexpr int PEER_LISTENER_NOT_BOUND = -2;

// A kind-2 connection bound to shortId and listening; its id, or 0 with status -1 (not created) or -2
// (not bound or not listening; the connection stays as it is).
std::uint32_t OpenPeerListener(PeerUdpHolder* holder, VirConnCallback callback, int shortId, int* status);

constexpr int MEET_PAGE_WHITEBOARD = 0;
constexpr int MEET_PAGE_SCREEN = 1;

// What a conference window keeps for each of its whiteboard and screen pages.
struct MeetMemberRecord {
    std::uint32_t meetId = 0;
    std::uint32_t pageKind = MEET_PAGE_WHITEBOARD;
    std::uint32_t uid = 0;
    char name[64] = {};
    std::uint32_t flag = 0;
    QWidget* page = nullptr;
};

// Fills the record (the name cut to 63 bytes without splitting a character) and returns it.
MeetMemberRecord& MeetMemberRecordInit(MeetMemberRecord& record, std::uint32_t meetId, std::uint32_t pageKind,
                                       std::uint32_t uid, const char* name, std::uint32_t flag);
