/*
 * Holds the entries of peer links and finds them by linear search, picks idle links for closing,
 * and has two helpers that open a listening connection and fill a conference member record. The
 * list only keeps records: connections are closed through VirConnClose, and an entry goes when its
 * owner removes it by connection id.
 */
#include "PeerConnList.h"

#include "GbkText.h"
#include "VirConnApi.h"

#include <algorithm>

PeerConnEntry& CPeerConnList::Add(const PeerConnEntry& entry)
{
    // Each entry has its own heap block, so pointers and references to it stay valid while the
    // vector grows or other entries are erased; they end when this entry is removed.
    m_entries.push_back(std::make_unique<PeerConnEntry>(entry));
    return *m_entries.back();
}

PeerConnEntry* CPeerConnList::FindByConnId(std::uint32_t connId) const
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->connId == connId; });
    return it == m_entries.end() ? nullptr : it->get();
}

PeerConnEntry* CPeerConnList::FindByUid(std::uint32_t uid, std::uint16_t kind) const
{
    // The kind is compared as a plain number: PEER_CONN_KIND_ANY matches entries that carry that
    // very value and is no wildcard.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const auto& e) { return e->uid == uid && e->kind == kind; });
    return it == m_entries.end() ? nullptr : it->get();
}

void CPeerConnList::RemoveByConnId(std::uint32_t connId)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->connId == connId; });
    if (it != m_entries.end())
        m_entries.erase(it);
}

void CPeerConnList::RemoveAll()
{
    m_entries.clear();
}

std::uint32_t CPeerConnList::TakeIdleLink(const std::function<bool(std::uint32_t uid)>& busy)
{
    constexpr std::uint32_t kIdleTicksBeforeClose = 2;
    std::uint32_t idle = 0;
    for (const auto& entry : m_entries) {
        if (entry->uid == 0 || entry->conferenceLink)
            continue;
        // A link that is not greeted or is busy starts over, so the idle ticks must come in a row:
        // idle, busy, idle counts 1, 0, 1 and closes nothing.
        if (!entry->connected || busy(entry->uid)) {
            entry->idleTicks = 0;
            continue;
        }
        // The count comes first in the condition so that it advances for later links even after
        // one was chosen. Two links idle since the same tick both reach 2; the first added is
        // returned, and the other can be returned on the next tick once the first is gone.
        if (++entry->idleTicks >= kIdleTicksBeforeClose && idle == 0)
            idle = entry->connId;
    }
    return idle;
}

void CPeerConnList::CloseAll()
{
    // Ids first: the close events reach the owner at once and may take entries out of this list.
    std::vector<std::uint32_t> ids;
    for (const auto& entry : m_entries) {
        if (entry->connId != 0)
            ids.push_back(entry->connId);
    }
    for (std::uint32_t id : ids)
        VirConnClose(id, 0);
}

std::uint32_t OpenPeerListener(PeerUdpHolder* holder, VirConnCallback callback, int shortId, int* status)
{
    int result = PEER_LISTENER_OK;
    const std::uint32_t id = VirConnCreate(holder, std::move(callback), VIR_CONN_KIND_UDP);
    if (id == 0)
        result = PEER_LISTENER_NOT_CREATED;
    else if (VirConnBind(id, shortId) != 1 || VirConnListen(id, 5) != 0)
        result = PEER_LISTENER_NOT_BOUND;
    if (status)
        *status = result;
    return result == PEER_LISTENER_OK ? id : 0;
}

MeetMemberRecord& MeetMemberRecordInit(MeetMemberRecord& record, std::uint32_t meetId, std::uint32_t pageKind,
                                       std::uint32_t uid, const char* name, std::uint32_t flag)
{
    // The reset clears the page pointer too, so a record that is used again must get its page
    // after this call.
    record = MeetMemberRecord{};
    record.meetId = meetId;
    record.pageKind = pageKind;
    record.uid = uid;
    GbkSafeCopy(record.name, sizeof record.name, name ? name : "");
    record.flag = flag;
    return record;
}
