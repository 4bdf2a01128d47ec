#pragma once

#include "WinTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class CTickTimer;
struct PeerStatusRecord;

// The reachability check's requests to its owner window, sent synchronously. wParam PEER_PING_TRY_DIRECT
// with lParam the peer's uid: try the direct path now. wParam PEER_PING_SEND_NOTICE with lParam a
// finished "SWH" message text: send it to the server. (A message id of its own: the left tab strip's
// selection message has the number the original used.)
constexpr UINT WM_PEER_PING_REQUEST = WM_USER + 7000;
constexpr WPARAM PEER_PING_TRY_DIRECT = 1;
constexpr WPARAM PEER_PING_SEND_NOTICE = 2;

constexpr int PEER_PING_IDLE = 0;
constexpr int PEER_PING_PINGING = 1;
constexpr int PEER_PING_FAILED = 2;
constexpr int PEER_PING_REACHED = 3;

constexpr unsigned PEER_PING_PERIOD_MS = 500;
// Direct attempts per round (the first one and four on the timer).
constexpr int PEER_PING_TRIES = 5;
// Rounds restarted on the peer's "pTimeout" before the check gives up with "pFailed".
constexpr int PEER_PING_ROUNDS = 2;

// Finds out whether a peer can be reached directly before a direct transfer or media link is tried:
// asks the owner to punch a hole, tells the peer through the server that it pings ("ping"), retries on a
// 500 ms timer and, when nothing gets through, exchanges "pTimeout" and "pFailed" with the peer so that
// the peer tries from its side. One object per process (Instance()); user-interface thread only.
class CPeerPing {
public:
    CPeerPing(std::uint32_t ownUid, HWND owner);
    ~CPeerPing();
    CPeerPing(const CPeerPing&) = delete;
    CPeerPing& operator=(const CPeerPing&) = delete;

    // The process's object, or null.
    static CPeerPing* Instance();

    void PingPeer(std::uint32_t uid);
    // 1 when the peer is marked reached, else 0 (an entry is made for a peer never seen).
    int HasAddress(std::uint32_t uid);
    // A non-zero marker marks the peer reached; 0 does nothing.
    void Start(std::uint32_t uid, std::uint32_t marker);
    // A "newptp" status from the peer: 1, or 0 for an unknown status text.
    int OnNewPtpStatus(const PeerStatusRecord& record);
    void Remove(std::uint32_t uid);
    void RemoveAll();
    // True when the peer has no entry or is not being pinged.
    bool IsDone(std::uint32_t uid) const;
    // The peer's state, or -1 without an entry.
    int State(std::uint32_t uid) const;

private:
    struct Entry {
        std::uint32_t uid = 0;
        std::uint32_t marker = 0;
        int tries = 0;
        std::uint32_t successTime = 0;
        int state = PEER_PING_IDLE;
        int rounds = 0;
        bool removed = false;
        std::unique_ptr<CTickTimer> timer;
    };

    Entry* Find(std::uint32_t uid) const;
    Entry& GetOrCreate(std::uint32_t uid);
    void OnTick(std::uint32_t uid);
    void TryDirect(std::uint32_t uid);
    void SendNotice(std::uint32_t uid, const char* status);
    void RestartRound(Entry& entry);
    void StopTimer(Entry& entry);
    void Purge();

    std::uint32_t m_ownUid;
    HWND m_owner;
    int m_sequence = 0;
    // Entries removed while one of their timers runs go once it has returned.
    int m_ticking = 0;
    std::vector<std::unique_ptr<Entry>> m_entries;
};
