/*
 * Tracks for each uid whether a direct path can be reached, by repeated attempts that the owner
 * window carries out. PingPeer starts a round, the entry's timer repeats the attempt, and a round
 * without success ends in a "pTimeout" notice; status records from the peer restart rounds or
 * settle the state. Start ends the pinging once a marker for the peer is known. Requests go out
 * through SendMessage, so the owner runs, and may call back into this object, before they return.
 */
#include "PeerPing.h"

#include "CommandMessage.h"
#include "PeerTrace.h"
#include "RelayControlBuilders.h"
#include "ServerEvents.h"
#include "TickTimer.h"
#include "TimerSource.h"
#include "WindowTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

CPeerPing* g_instance = nullptr;

bool Is(const char* text, const char* word)
{
    return std::strcmp(text, word) == 0;
}

} // namespace

CPeerPing::CPeerPing(std::uint32_t ownUid, HWND owner) : m_ownUid(ownUid), m_owner(owner)
{
    g_instance = this;
}

CPeerPing::~CPeerPing()
{
    // If a newer object has already taken the place, the older one's end must not clear it.
    if (g_instance == this)
        g_instance = nullptr;
}

CPeerPing* CPeerPing::Instance()
{
    return g_instance;
}

CPeerPing::Entry* CPeerPing::Find(std::uint32_t uid) const
{
    // Entries marked as removed are passed over, so a uid can get a new entry while its old one
    // still waits for Purge.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [uid](const auto& e) { return e->uid == uid && !e->removed; });
    return it == m_entries.end() ? nullptr : it->get();
}

CPeerPing::Entry& CPeerPing::GetOrCreate(std::uint32_t uid)
{
    if (Entry* entry = Find(uid))
        return *entry;
    auto entry = std::make_unique<Entry>();
    entry->uid = uid;
    // The timer remembers the uid and not the entry, so a tick looks the entry up again and does
    // nothing when it was removed.
    entry->timer = std::make_unique<CTickTimer>([this, uid] { OnTick(uid); });
    m_entries.push_back(std::move(entry));
    return *m_entries.back();
}

void CPeerPing::TryDirect(std::uint32_t uid)
{
    SendMessage(m_owner, WM_PEER_PING_REQUEST, PEER_PING_TRY_DIRECT, static_cast<LPARAM>(uid));
}

void CPeerPing::SendNotice(std::uint32_t uid, const char* status)
{
    char sequence[16];
    std::snprintf(sequence, sizeof sequence, "%d", ++m_sequence);
    char msg[CMD_MSG_BUFFER_SIZE];
    if (!BuildNewPtpStatus(sequence, m_ownUid, uid, status, msg, sizeof msg)) {
        PeerTrace(PEER_TRACE_FAILURE, "reachability notice \"%s\" could not be built", status);
        return;
    }
    // The owner gets a pointer to this local buffer, which is gone after the call: it must use or
    // copy the text before it returns.
    SendMessage(m_owner, WM_PEER_PING_REQUEST, PEER_PING_SEND_NOTICE, reinterpret_cast<LPARAM>(msg));
}

void CPeerPing::StopTimer(Entry& entry)
{
    entry.timer->Stop();
}

void CPeerPing::PingPeer(std::uint32_t uid)
{
    Entry& entry = GetOrCreate(uid);
    // A ping already running keeps its timer and sends no second notice; it only gets its full
    // number of tries and rounds back.
    if (entry.state == PEER_PING_PINGING) {
        entry.rounds = 0;
        entry.tries = 1;
        return;
    }
    // The attempt made below counts as the first, so a round makes PEER_PING_TRIES attempts in
    // all. If that were 3, they would come at 0, 1 and 2 periods, and the tick at 3 periods would
    // send "pTimeout".
    entry.tries = 1;
    entry.successTime = 0;
    entry.marker = 0;
    entry.state = PEER_PING_PINGING;
    TryDirect(uid);
    // The owner may have dropped the peer meanwhile.
    Entry* still = Find(uid);
    if (!still)
        return;
    still->timer->Restart(PEER_PING_PERIOD_MS);
    still->rounds = 0;
    SendNotice(uid, "ping");
}

int CPeerPing::HasAddress(std::uint32_t uid)
{
    // Asking creates the entry when there is none.
    return GetOrCreate(uid).marker != 0 ? 1 : 0;
}

void CPeerPing::Start(std::uint32_t uid, std::uint32_t marker)
{
    Entry& entry = GetOrCreate(uid);
    // A marker of 0 only makes sure the entry exists; a ping under way goes on.
    if (marker == 0)
        return;
    entry.marker = marker;
    StopTimer(entry);
    entry.successTime = GetTickCount();
    entry.state = PEER_PING_REACHED;
    entry.tries = 0;
}

void CPeerPing::RestartRound(Entry& entry)
{
    const std::uint32_t uid = entry.uid;
    entry.tries = 1;
    entry.marker = 0;
    entry.state = PEER_PING_PINGING;
    ++entry.rounds;
    entry.timer->Restart(PEER_PING_PERIOD_MS);
    // This comes last because the owner may remove the entry during the call; nothing here or in
    // the caller uses the entry afterwards.
    TryDirect(uid);
}

int CPeerPing::OnNewPtpStatus(const PeerStatusRecord& record)
{
    Entry& entry = GetOrCreate(record.src);
    if (Is(record.status, "ping")) {
        entry.state = PEER_PING_PINGING;
    } else if (Is(record.status, "pTimeout")) {
        // PingPeer sets rounds to 0 and each restart adds 1, so PEER_PING_ROUNDS restarts are
        // granted; the next "pTimeout" settles on failure and tells the peer.
        if (entry.rounds < PEER_PING_ROUNDS) {
            RestartRound(entry);
            return 1;
        }
        entry.state = PEER_PING_FAILED;
        entry.marker = 0;
        entry.rounds = 0;
        entry.tries = 0;
        StopTimer(entry);
        SendNotice(record.src, "pFailed");
    } else if (Is(record.status, "pFailed")) {
        entry.state = PEER_PING_FAILED;
        entry.marker = 0;
        entry.rounds = 0;
        StopTimer(entry);
    } else if (Is(record.status, "pOK")) {
        // The marker is left as it was, so a peer can count as reached here while HasAddress still
        // returns 0.
        entry.state = PEER_PING_REACHED;
        entry.rounds = 0;
        entry.tries = 0;
        StopTimer(entry);
    } else {
        PeerTrace(PEER_TRACE_FAILURE, "reachability status \"%s\" from %u ignored", record.status, record.src);
        return 0;
    }
    return 1;
}

void CPeerPing::OnTick(std::uint32_t uid)
{
    Entry* entry = Find(uid);
    if (!entry)
        return;
    // A known marker means the peer was reached, so the timer has no more work.
    if (entry->marker != 0) {
        StopTimer(*entry);
        return;
    }
    // While this is above 0, Remove and RemoveAll only mark entries, so the ticking entry and its
    // timer still exist when the owner's call returns. Purge then waits for the count to fall back
    // to 0.
    ++m_ticking;
    if (entry->tries >= PEER_PING_TRIES) {
        StopTimer(*entry);
        SendNotice(uid, "pTimeout");
    } else {
        ++entry->tries;
        TryDirect(uid);
    }
    if (--m_ticking == 0)
        Purge();
}

void CPeerPing::Remove(std::uint32_t uid)
{
    Entry* entry = Find(uid);
    if (!entry)
        return;
    StopTimer(*entry);
    entry->removed = true;
    if (m_ticking == 0)
        Purge();
}

void CPeerPing::RemoveAll()
{
    for (const auto& entry : m_entries) {
        // Marked entries may stay in the list for a while, so their timers are stopped at once.
        StopTimer(*entry);
        entry->removed = true;
    }
    if (m_ticking == 0)
        Purge();
}

void CPeerPing::Purge()
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->removed; }),
                    m_entries.end());
}

bool CPeerPing::IsDone(std::uint32_t uid) const
{
    const Entry* entry = Find(uid);
    // A uid without an entry counts as done, so a caller waiting on a removed peer does not wait
    // forever.
    return !entry || entry->state != PEER_PING_PINGING;
}

int CPeerPing::State(std::uint32_t uid) const
{
    const Entry* entry = Find(uid);
    return entry ? entry->state : -1;
}
