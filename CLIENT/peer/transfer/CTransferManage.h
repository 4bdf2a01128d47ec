#pragma once

#include "CP2pTranFile.h"
#include "ReceiveBatch.h"
#include "TransferFileNames.h"

#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct DirectTransferSession;
struct DirectTransferRecord;
struct DirectTransferMessage;
struct NtFileRecord;

enum TransferMode { TRANSFER_MODE_UNKNOWN = -1, TRANSFER_MODE_P2P = 1, TRANSFER_MODE_SWH = 2, TRANSFER_MODE_TCP = 3 };

// The send callback's events: 2 puts transfer datagrams on the peer's virtual connection in their order
// (record filled; the result is how many went, stopping at the first that could not), 5 asks whether
// that connection is up (only peerUid set; above 0 means up).
constexpr int TRANSFER_EVENT_DATAGRAM = 2;
constexpr int TRANSFER_EVENT_LINK_UP = 5;

struct TransferSendRecord {
    std::uint32_t address = 0;
    std::uint32_t port = 0;
    std::uint32_t peerUid = 0;
    std::uint32_t serial = 0;
    const TransferDatagram* datagrams = nullptr;
    int count = 0;
};

using TransferSendCallback = std::function<int(int event, const TransferSendRecord& record)>;

// What the manager asks of the program. SendNftText may be called from any thread (the transfer objects'
// threads report "pOk" and "error"): the program hands the text to its main connection on its own thread.
class TransferManageHost {
public:
    virtual ~TransferManageHost() = default;
    // One "SWH" "NTFile" message for the server to relay: non-zero when it was taken.
    virtual int SendNftText(const char* text) = 0;
    // Bring up the direct peer link (virtual connection) to the user, when the user is known.
    virtual void RequestPeerLink(std::uint32_t peerUid) = 0;
    // Whether the reachability check has marked the peer reached (it starts a check when none runs): 1
    // reached, -1 when the check gave up on the peer, else 0.
    virtual int IsPeerReached(std::uint32_t peerUid) = 0;
    // Starts the reachability check of the peer.
    virtual void PingPeer(std::uint32_t peerUid) = 0;
};

struct TransferPeerEntry;

// One file in one direction. Owned by its peer entry's list.
struct TransferFileItem {
    std::uint32_t peerUid = 0;
    std::uint32_t length = 0;
    std::uint32_t resumeOffset = 0;
    // What the transports read or write: a received file's part until it is whole.
    std::string path;
    // Where a received file goes once whole; empty for a sent one.
    std::string finalPath;
    // Why a whole received file could not take its final name (UTF-8), or empty.
    std::string commitFailure;
    bool committed = false;
    // The part is the file the user chose to continue, moved aside until whole.
    bool adopted = false;
    std::string name;
    int state = 2;
    int rate = 0;
    std::uint32_t bytesDone = 0;
    int error = 0;
    std::int32_t serial = -1;
    std::string relayHost;
    int relayPort = 0;
    int sending = 0;
    std::uint32_t pollTime = 0;
    std::int32_t type = 0;
    // Set while a switch to TCP waits for the UDP object's thread to end.
    bool switching = false;
    // The switch never found another road: the file failed for the network's sake.
    bool stalled = false;
    // The status of the switch under way: "lost" (the link broke here) or "send" (the sender asked).
    std::string switchReason;
    std::unique_ptr<CP2pTranFile> p2p;
    std::unique_ptr<DirectTransferSession> session;
    int mode = 0;
};

struct TransferPeerEntry {
    int linkState = 0;
    std::atomic<std::uint32_t> address{ 0 };
    std::atomic<std::uint32_t> port{ 0 };
    int connection = -1;
    std::uint32_t peerUid = 0;
    std::int32_t peerSerial = 0;
    std::vector<std::unique_ptr<TransferFileItem>> outgoing;
    std::vector<std::unique_ptr<TransferFileItem>> incoming;
    std::string version;
};

// The engine that moves files between two signed-in users: it agrees with the peer on the transport
// in relayed "NTFile" messages, runs the file over the peer's virtual connection ("p2p") or the TCP
// file relay ("tcp"), moves a running "p2p" file to "tcp" with its resume offset when the direct link
// breaks, and answers the callers' polling until they cancel the item. Everything but the transfer
// objects' callbacks runs on the thread that made the manager; waits (the receiver's link wait, the
// end of a UDP object's thread before a switch) run on its timer, never blocking that thread.
class CTransferManage final : public P2pTransferHost, private IReceiveBatchFlush {
public:
    static constexpr const char* kVersion = "v0.01";
    static constexpr std::uint32_t kLinkWaitMs = 15000;
    static constexpr std::uint32_t kNoTransportMs = 25000;
    static constexpr unsigned kTickMs = 150;
    // The type of a chat picture's transfer.
    static constexpr std::int32_t kPictureType = 1;

    CTransferManage();
    ~CTransferManage() override;
    CTransferManage(const CTransferManage&) = delete;
    CTransferManage& operator=(const CTransferManage&) = delete;

    // The process-wide manager, or null.
    static CTransferManage* Instance();

    int Init(std::uint32_t ownUid, const char* relayHost, int relayPort, TransferManageHost* host);
    void SetSendCallback(TransferSendCallback callback);
    // The file relay that items negotiated from now on use (the server names it after the login).
    void SetRelayServer(const char* host, int port);
    const std::string& RelayHost() const { return m_relayHost; }
    int RelayPort() const { return m_relayPort; }
    // Closes every transport and frees every entry; no call reaches the host afterwards.
    void Stop();

    // Paths are this machine's (UTF-8); the name the peer is told is their bare name in GBK, and a file
    // whose name GBK cannot carry is not sent (null).
    TransferFileItem* AddSendFile(std::uint32_t peerUid, std::int32_t serial, const char* path,
                                  std::uint32_t resumeOffset, std::int32_t length, std::int32_t type);
    int AddRecvFile(std::uint32_t peerUid, std::int32_t serial, const char* path, std::uint32_t length,
                    std::uint32_t resumeOffset, std::int32_t type);
    int CancelSendFile(std::uint32_t peerUid, std::int32_t serial);
    int CancelRecvFile(std::uint32_t peerUid, std::int32_t serial);

    int GetSendFileState(std::uint32_t peerUid, std::int32_t serial);
    int GetRecvFileState(std::uint32_t peerUid, std::int32_t serial);
    int GetSendFileSpeed(std::uint32_t peerUid, std::int32_t serial);
    int GetRecvFileSpeed(std::uint32_t peerUid, std::int32_t serial);
    int GetSendFileMode(std::uint32_t peerUid, std::int32_t serial);
    int GetRecvFileMode(std::uint32_t peerUid, std::int32_t serial);
    std::int64_t GetSendFileSize(std::uint32_t peerUid, std::int32_t serial);
    std::int64_t GetRecvFileSize(std::uint32_t peerUid, std::int32_t serial);
    std::int64_t GetSendFileBytesDone(std::uint32_t peerUid, std::int32_t serial);
    std::int64_t GetRecvFileBytesDone(std::uint32_t peerUid, std::int32_t serial);
    int GetSendFileError(std::uint32_t peerUid, std::int32_t serial);
    int GetRecvFileError(std::uint32_t peerUid, std::int32_t serial);
    // Why the file could not be written on this side (UTF-8), or empty.
    std::string GetFileFailure(std::uint32_t peerUid, std::int32_t serial, int sending);

    void SetPeerLink(std::uint32_t peerUid, std::uint32_t address, std::uint32_t port, int state);
    void SetPeerConnection(std::uint32_t peerUid, int connection);
    void OnConnectionLost(std::uint32_t peerUid);
    // Whether a file to or from the peer is still on its way (state 2).
    bool HasRunningFiles(std::uint32_t peerUid);
    std::int32_t GetPeerEntry(std::uint32_t peerUid);
    int SendVersion(std::uint32_t peerUid, int force);
    int CheckPeerVersion(std::uint32_t peerUid);
    // Whether the peer has told its version yet.
    bool KnowsPeerVersion(std::uint32_t peerUid);
    void ClearPeerVersion(std::uint32_t peerUid);
    // Tells the peer that the picture of that name (GBK, as its text named it) is here already.
    int SendNftMessage(std::uint32_t peerUid, const char* fileName);

    int OnNftMessage(const NtFileRecord& record);
    // Inside a receive batch of the channel (ReceiveBatch.h) the datagrams in a row for one file are held
    // and handed over together at its end, or before anything else reaches that file; 1 for one held.
    int OnTransferDatagram(const char* bytes, int length, std::uint32_t peerUid);
    int ProcessTcpTransPacket(const DirectTransferRecord& record);

    // The tid of the next NFT message: "NFT_<n>", n from 1 up to 499999999, then 0 again.
    std::string NextTid();
    // Replaces how the "tcp" sessions send their relayed control messages (the main connection by default).
    void SetSessionSender(std::function<int(const DirectTransferMessage&)> sender);

    // P2pTransferHost, called from the UDP objects' threads.
    int SendTransferDatagram(void* peerEntry, std::uint32_t peerUid, std::uint32_t serial, const char* bytes,
                             int length) override;
    int SendTransferDatagrams(void* peerEntry, std::uint32_t peerUid, std::uint32_t serial,
                              const TransferDatagram* datagrams, int count) override;
    void SendNftOk(void* peerEntry, std::uint32_t peerUid, std::uint32_t serial) override;
    void SendNftError(void* peerEntry, std::uint32_t peerUid, std::uint32_t serial, const char* status,
                      int error) override;

private:
    class Ticker;
    struct LinkWait {
        std::uint32_t peerUid = 0;
        std::int32_t serial = 0;
        std::uint32_t started = 0;
        bool finished = false;
    };
    using ItemList = std::vector<std::unique_ptr<TransferFileItem>>;

    TransferPeerEntry* FindEntry(std::uint32_t peerUid);
    TransferPeerEntry& Entry(std::uint32_t peerUid);
    TransferFileItem* FindItem(std::uint32_t peerUid, std::int32_t serial, int sending);
    static TransferFileItem* FindIn(ItemList& list, std::int32_t serial);
    TransferFileItem* FindByLowSerial(std::uint32_t peerUid, std::uint32_t low, int sending);
    // What finds a datagram's file: its peer, the serial's low bits, whether this side sends. A file goes
    // away, or a transport starts, only after the datagrams held were handed over.
    struct HeldKey {
        std::uint32_t peerUid = 0;
        std::uint32_t low = 0;
        bool sending = false;
        bool operator==(const HeldKey&) const = default;
    };
    // The running transport of the key's item, or null (traced when the item has none yet).
    CP2pTranFile* FileFor(const HeldKey& key, int role);
    int Cancel(std::uint32_t peerUid, std::int32_t serial, int sending);
    void CloseTransport(TransferFileItem& item);
    int Poll(std::uint32_t peerUid, std::int32_t serial, int sending);
    static int Commit(TransferFileItem& item);

    int SendText(const char* text);
    int SendArrange(std::uint32_t peerUid, const TransferFileItem& item, const char* mode);
    int SendArrangeGo(std::uint32_t peerUid, std::int32_t serial, const char* name, std::int32_t length,
                      std::int32_t type, const char* mode);
    int SendChange(std::uint32_t peerUid, std::int32_t serial, int isRequest, std::uint32_t offset,
                   const char* status);

    int OnSenderArrange(const NtFileRecord& record);
    int OnReceiverArrange(const NtFileRecord& record);
    int OnBegin(const NtFileRecord& record);
    int OnP2pOk(const NtFileRecord& record);
    int OnPeerError(const NtFileRecord& record);
    int OnChangeRequest(const NtFileRecord& record);
    int OnChangeAnswer(const NtFileRecord& record);
    int OnVersion(const NtFileRecord& record);
    void StartItem(TransferPeerEntry& entry, TransferFileItem& item, int mode);
    void StartP2p(TransferPeerEntry& entry, TransferFileItem& item);
    void StartSession(TransferFileItem& item);
    void DropP2p(TransferFileItem& item);
    void BeginSwitch(TransferFileItem& item, const char* reason);
    void FinishSwitch(TransferPeerEntry& entry, TransferFileItem& item);

    // The datagrams held for one file are handed over; HandOverHeld(file) only when they are that file's.
    void FlushReceiveBatch() override;
    void HandOverHeld(const CP2pTranFile* file);

    void StartTicking();
    void OnTick();
    bool StepLinkWait(LinkWait& wait);
    void StepSwitches();

    std::uint32_t m_ownUid = 0;
    TransferManageHost* m_host = nullptr;
    std::string m_relayHost;
    int m_relayPort = 0;
    std::atomic<bool> m_stopped{ false };

    // Guards the serial counters only, so the UDP objects' threads never wait for the table.
    std::mutex m_serialLock;
    std::int32_t m_nftSerial = 0;

    // The send callback, read by the UDP objects' threads; cleared by Stop under the lock.
    std::mutex m_callbackLock;
    TransferSendCallback m_callback;

    std::function<int(const DirectTransferMessage&)> m_sessionSender;
    std::unordered_map<std::uint32_t, std::unique_ptr<TransferPeerEntry>> m_peers;
    std::vector<LinkWait> m_linkWaits;
    // The datagrams in a row for one file, held until the channel's batch ends (window thread); and the key
    // that found that file, which finds it again without a search while it is held.
    CP2pTranFile* m_heldFile = nullptr;
    HeldKey m_heldKey;
    std::array<TransferDatagram, 256> m_held;
    int m_heldCount = 0;
    std::unique_ptr<Ticker> m_ticker;
};
