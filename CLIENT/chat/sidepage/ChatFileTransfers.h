#pragma once

#include <cstdint>
#include <string>

// The file transfer engine as a chat window's file items see it: each file by its peer, its serial and
// its direction. The program's engine is behind ProgramFileTransfers; tests hand the pages one of their own.
class IChatFileTransfers {
public:
    virtual ~IChatFileTransfers() = default;

    // 0 done, 1 or -1 failed, other values still running.
    virtual int State(std::uint32_t peer, std::int32_t serial, bool sending) = 0;
    // Bytes a second; may be negative before the first second.
    virtual int Speed(std::uint32_t peer, std::int32_t serial, bool sending) = 0;
    // 1 over the direct UDP link, 3 over TCP, other values not settled yet.
    virtual int Mode(std::uint32_t peer, std::int32_t serial, bool sending) = 0;
    virtual std::int64_t Size(std::uint32_t peer, std::int32_t serial, bool sending) = 0;
    virtual std::int64_t BytesDone(std::uint32_t peer, std::int32_t serial, bool sending) = 0;
    virtual int Error(std::uint32_t peer, std::int32_t serial, bool sending) = 0;
    // Why the file could not be made, written or read here (UTF-8), or empty.
    virtual std::string FailureReason(std::uint32_t peer, std::int32_t serial, bool sending)
    {
        (void)peer;
        (void)serial;
        (void)sending;
        return {};
    }
    // Ends the file at the engine and forgets it.
    virtual void Cancel(std::uint32_t peer, std::int32_t serial, bool sending) = 0;
    // Drops the file's entry from the program's queue of pictures and files.
    virtual void DropQueued(std::uint32_t peer, std::int32_t serial, bool sending) = 0;
    // The peer's next transfer number for an accepted file; -1 without an engine.
    virtual std::int32_t NextPeerSerial(std::uint32_t peer) = 0;
};

class CTransferManage;

// A transfer engine and the program's picture queue.
class CEngineFileTransfers final : public IChatFileTransfers {
public:
    explicit CEngineFileTransfers(CTransferManage& engine) : m_engine(engine) {}

    int State(std::uint32_t peer, std::int32_t serial, bool sending) override;
    int Speed(std::uint32_t peer, std::int32_t serial, bool sending) override;
    int Mode(std::uint32_t peer, std::int32_t serial, bool sending) override;
    std::int64_t Size(std::uint32_t peer, std::int32_t serial, bool sending) override;
    std::int64_t BytesDone(std::uint32_t peer, std::int32_t serial, bool sending) override;
    int Error(std::uint32_t peer, std::int32_t serial, bool sending) override;
    std::string FailureReason(std::uint32_t peer, std::int32_t serial, bool sending) override;
    void Cancel(std::uint32_t peer, std::int32_t serial, bool sending) override;
    void DropQueued(std::uint32_t peer, std::int32_t serial, bool sending) override;
    std::int32_t NextPeerSerial(std::uint32_t peer) override;

private:
    CTransferManage& m_engine;
};

// The process's transfer engine and picture queue; null while there is no engine (before login).
IChatFileTransfers* ProgramFileTransfers();
