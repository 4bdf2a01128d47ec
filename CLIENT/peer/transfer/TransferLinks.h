#pragma once

#include "CTransferManage.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

// The direct links file transfers travel on: which peers' links are connected, and the transfer manager's
// send callback over them, which puts a batch of datagrams on the link in one call. The lock is taken once
// a batch. Any thread.
class CTransferLinks {
public:
    // The link to the peer came up on connId; a connId of 0 means it went.
    void Set(std::uint32_t peerUid, std::uint32_t connId);
    void Clear();
    // The connected link to the peer, or 0.
    std::uint32_t ConnectedLinkOf(std::uint32_t peerUid);
    // The manager's send callback: event 2 puts the datagrams on the peer's connected link (how many went,
    // -1 without a link), event 5 tells whether that link is up (1) or not (0).
    int OnTransferSend(int event, const TransferSendRecord& record);

private:
    std::mutex m_lock;
    std::unordered_map<std::uint32_t, std::uint32_t> m_links;
};
