/*
 * Passes a chat window's questions about a file on to the transfer engine, picking the engine's
 * send or receive call by the direction flag. The wrapper keeps no file state of its own, so each
 * answer is the engine's current one. Queue entries are the exception: they live in the picture
 * queue, apart from the engine.
 */
#include "ChatFileTransfers.h"

#include "CTransferManage.h"
#include "ChatPictureQueue.h"

#include <optional>

int CEngineFileTransfers::State(std::uint32_t peer, std::int32_t serial, bool sending)
{
    return sending ? m_engine.GetSendFileState(peer, serial) : m_engine.GetRecvFileState(peer, serial);
}

int CEngineFileTransfers::Speed(std::uint32_t peer, std::int32_t serial, bool sending)
{
    return sending ? m_engine.GetSendFileSpeed(peer, serial) : m_engine.GetRecvFileSpeed(peer, serial);
}

int CEngineFileTransfers::Mode(std::uint32_t peer, std::int32_t serial, bool sending)
{
    return sending ? m_engine.GetSendFileMode(peer, serial) : m_engine.GetRecvFileMode(peer, serial);
}

std::int64_t CEngineFileTransfers::Size(std::uint32_t peer, std::int32_t serial, bool sending)
{
    return sending ? m_engine.GetSendFileSize(peer, serial) : m_engine.GetRecvFileSize(peer, serial);
}

std::int64_t CEngineFileTransfers::BytesDone(std::uint32_t peer, std::int32_t serial, bool sending)
{
    return sending ? m_engine.GetSendFileBytesDone(peer, serial) : m_engine.GetRecvFileBytesDone(peer, serial);
}

int CEngineFileTransfers::Error(std::uint32_t peer, std::int32_t serial, bool sending)
{
    return sending ? m_engine.GetSendFileError(peer, serial) : m_engine.GetRecvFileError(peer, serial);
}

std::string CEngineFileTransfers::FailureReason(std::uint32_t peer, std::int32_t serial, bool sending)
{
    return m_engine.GetFileFailure(peer, serial, sending ? 1 : 0);
}

void CEngineFileTransfers::Cancel(std::uint32_t peer, std::int32_t serial, bool sending)
{
    if (sending)
        m_engine.CancelSendFile(peer, serial);
    else
        m_engine.CancelRecvFile(peer, serial);
}

void CEngineFileTransfers::DropQueued(std::uint32_t peer, std::int32_t serial, bool sending)
{
    // The queue can be absent while an engine exists; there is then no entry to drop. Cancel does
    // not touch the queue, so a caller that wants both has to make both calls.
    IChatPictureQueue* queue = ChatPictureQueue();
    if (queue == nullptr)
        return;
    if (sending)
        queue->RemoveOutgoing(peer, serial);
    else
        queue->RemoveIncoming(peer, serial);
}

std::int32_t CEngineFileTransfers::NextPeerSerial(std::uint32_t peer)
{
    return m_engine.GetPeerEntry(peer);
}

IChatFileTransfers* ProgramFileTransfers()
{
    // Remade for whichever engine is current: logging in again makes a new one.
    static std::optional<CEngineFileTransfers> transfers;
    static CTransferManage* current = nullptr;
    CTransferManage* engine = CTransferManage::Instance();
    if (engine == nullptr)
        return nullptr;
    if (engine != current) {
        // The wrapper holds its engine by reference, which cannot be pointed elsewhere, so a new
        // engine needs a newly built wrapper. While there is no engine the old wrapper stays
        // stored, but callers get null instead of it.
        transfers.emplace(*engine);
        current = engine;
    }
    return &*transfers;
}
