/*
 * Keeps a table of peers with the files going to and coming from them, agrees by NFT text messages
 * how a file travels, and moves it either as datagrams through a CP2pTranFile or over TCP through
 * a DirectTransferSession. A receive queues a link wait that the ticker steps until a p2p or tcp
 * arrange request goes out; the messages that follow lead both sides to StartItem. When the link
 * breaks, the receiving side stops its UDP object, waits for its thread to end and asks to go on
 * over TCP from the offset reached. The caller's polling drives the rest: it spots files without a
 * transport and gives a finished received file its final name. The send functions at the end run
 * on the UDP objects' threads, so the callback and the serial counters have their own locks.
 */
#include "CTransferManage.h"

#include "DirectTransferSession.h"
#include "NtFileBuilders.h"
#include "ReceivedFileWrite.h"
#include "ServerEvents.h"
#include "TimerSource.h"
#include "TransferTrace.h"

#include <QTimerEvent>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kTextSize = 10240;
constexpr std::int32_t kNftSerialWrap = 500000000;
// The manager constructed last, which Instance hands out; atomic, so it can be read from another
// thread than the one that sets it.
std::atomic<CTransferManage*> g_manager{ nullptr };

// The comparison is exact and case sensitive, and strcmp needs a text that is not null. Whatever
// matches none of the three gives TRANSFER_MODE_UNKNOWN, which the message handlers refuse.
int ModeOf(const char* text)
{
    if (std::strcmp(text, "p2p") == 0)
        return TRANSFER_MODE_P2P;
    if (std::strcmp(text, "swh") == 0)
        return TRANSFER_MODE_SWH;
    if (std::strcmp(text, "tcp") == 0)
        return TRANSFER_MODE_TCP;
    return TRANSFER_MODE_UNKNOWN;
}

// Every mode but p2p and swh comes out as "tcp", the unknown one included, so a caller has to sort
// out TRANSFER_MODE_UNKNOWN first, as OnSenderArrange does.
const char* ModeText(int mode)
{
    switch (mode) {
    case TRANSFER_MODE_P2P:
        return "p2p";
    case TRANSFER_MODE_SWH:
        return "swh";
    default:
        return "tcp";
    }
}

// StepSwitches holds a switch back until this is true, because FinishSwitch measures how far the
// thread wrote.
bool ThreadEnded(const CP2pTranFile& file)
{
    const int state = file.ThreadState();
    return state == 0 || state == 3;
}

// A missing file and an empty one both read as 0; for a switch after a lost link that means the
// relay starts at the beginning of the file.
std::uint32_t FileSizeOnDisk(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint32_t>(info.st_size);
}

// A file that was done (or failed) before the link went has nothing to switch.
bool P2pEnded(const TransferFileItem& item)
{
    // An item that has no UDP object counts as not ended, so a p2p file still waiting for its
    // transport is also marked when the link goes.
    return item.p2p && item.p2p->State() != P2P_STATE_RUNNING;
}

// Sending sessions get this as their state callback; their state is read by Poll instead.
void NoStateChange(int, void*) {}

// The session's end states that are no success. Refusals and unsent messages count too: the session
// never leaves them, and reading them as running would leave the caller polling for ever.
bool SessionFailed(int state)
{
    // Poll tests DTS_SENT and DTS_RECEIVED before it asks here, and everything in the default
    // branch reads as still running. A new end state has to be listed, or Poll would go on
    // answering 2 for it.
    switch (state) {
    case DTS_NO_RELAY:
    case DTS_CLOSED:
    case DTS_PEER_LATE:
    case DTS_CANCELLED:
    case DTS_CONTROL_UNSENT:
    case DTS_REFUSED:
    case DTS_PEER_NO_RELAY:
    case DTS_RELAY_SEND_FAILED:
    case DTS_WRITE_FAILED:
    case DTS_PEER_FAILED:
        return true;
    default:
        return false;
    }
}

} // namespace

// The manager's timer: link waits and switches waiting for a UDP object's thread advance on it.
class CTransferManage::Ticker final : public QObject {
public:
    explicit Ticker(CTransferManage& manager) : m_manager(manager) {}
    ~Ticker() override { Halt(); }

    // Calling it while the timer runs changes nothing, so each new wait or switch may call it
    // without asking first.
    void Run()
    {
        if (m_key == 0)
            m_key = CurrentTimerSource().StartTimer(*this, kTickMs);
    }

    // May be called repeatedly and from inside the timer's own event, which is how OnTick ends the
    // ticking when nothing is left to wait for.
    void Halt()
    {
        if (m_key != 0)
            CurrentTimerSource().StopTimer(*this, m_key);
        m_key = 0;
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        // After Halt the key is 0, so an event that still carries the stopped timer's id is
        // dropped here.
        if (event->timerId() == m_key)
            m_manager.OnTick();
    }

private:
    CTransferManage& m_manager;
    // 0 while no timer runs.
    int m_key = 0;
};

// The ticker is made here but stands still until a link wait or a switch starts it. Sessions send
// through SendDirectTransferMessage unless SetSessionSender puts another function in its place.
CTransferManage::CTransferManage() : m_sessionSender(SendDirectTransferMessage), m_ticker(std::make_unique<Ticker>(*this))
{
    g_manager = this;
}

CTransferManage::~CTransferManage()
{
    Stop();
    // The global pointer is cleared just when it still names this manager, so destroying an older
    // one leaves a newer one registered. The exchange writes the found value into its first
    // argument when they differ, hence the local copy.
    CTransferManage* self = this;
    g_manager.compare_exchange_strong(self, nullptr);
}

CTransferManage* CTransferManage::Instance()
{
    return g_manager;
}

// Also brings a stopped manager back into use. Stop has emptied the send callback, and Init does
// not restore it, so SetSendCallback has to be called again before datagrams can go out.
int CTransferManage::Init(std::uint32_t ownUid, const char* relayHost, int relayPort, TransferManageHost* host)
{
    m_ownUid = ownUid;
    SetRelayServer(relayHost, relayPort);
    m_host = host;
    m_stopped = false;
    return 1;
}

void CTransferManage::SetRelayServer(const char* host, int port)
{
    // A null host becomes an empty string and a long one is cut to 65 characters. Sending items
    // hold their own copy, taken when they are arranged or moved to TCP, so a change here reaches
    // them at the next such step.
    m_relayHost = host ? std::string(host).substr(0, 65) : std::string();
    m_relayPort = port;
}

void CTransferManage::SetSendCallback(TransferSendCallback callback)
{
    // Sending threads copy the callback under this lock and call the copy after releasing it. A
    // call begun with the previous callback may therefore still be running when this returns.
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_callback = std::move(callback);
}

void CTransferManage::SetSessionSender(std::function<int(const DirectTransferMessage&)> sender)
{
    m_sessionSender = std::move(sender);
}

void CTransferManage::Stop()
{
    // Held datagrams belong to a file that is about to be closed, so they are handed over while it
    // still exists.
    HandOverHeld(m_heldFile);
    ReceiveBatchForget(*this);
    m_stopped = true;
    m_ticker->Halt();
    m_linkWaits.clear();
    // Every transport is closed before the table is cleared: the UDP objects hold the address of
    // their peer's entry and pass it back when sending. DelayedDelete ends those calls, and after
    // that the entries may go.
    for (auto& [uid, entry] : m_peers) {
        for (auto& item : entry->outgoing)
            CloseTransport(*item);
        for (auto& item : entry->incoming)
            CloseTransport(*item);
    }
    m_peers.clear();
    SetSendCallback({});
}

// ---- Table ----

TransferPeerEntry* CTransferManage::FindEntry(std::uint32_t peerUid)
{
    const auto found = m_peers.find(peerUid);
    return found == m_peers.end() ? nullptr : found->second.get();
}

// Creates the entry on first use, where FindEntry gives null. The entry lives in its own
// allocation, so its address stays the same while peers are added, which the UDP objects rely on
// as their peerEntry.
TransferPeerEntry& CTransferManage::Entry(std::uint32_t peerUid)
{
    auto& slot = m_peers[peerUid];
    if (!slot) {
        slot = std::make_unique<TransferPeerEntry>();
        slot->peerUid = peerUid;
    }
    return *slot;
}

// Gives the first match in the order of adding. Of two items with the same serial, the later one
// is not found this way until the earlier is removed.
TransferFileItem* CTransferManage::FindIn(ItemList& list, std::int32_t serial)
{
    for (auto& item : list) {
        if (item->serial == serial)
            return item.get();
    }
    return nullptr;
}

TransferFileItem* CTransferManage::FindItem(std::uint32_t peerUid, std::int32_t serial, int sending)
{
    TransferPeerEntry* entry = FindEntry(peerUid);
    if (!entry)
        return nullptr;
    return FindIn(sending ? entry->outgoing : entry->incoming, serial);
}

// The datagram header holds only the low 16 bits of the serial: a running transport wins over an item
// whose serial merely shares them.
TransferFileItem* CTransferManage::FindByLowSerial(std::uint32_t peerUid, std::uint32_t low, int sending)
{
    TransferPeerEntry* entry = FindEntry(peerUid);
    if (!entry)
        return nullptr;
    TransferFileItem* found = nullptr;
    for (auto& item : sending ? entry->outgoing : entry->incoming) {
        // Serials 5 and 65541 (65536 + 5) both have the low half 5. If the item with serial 5 has
        // no UDP object and the other has one, the other is returned. If neither has one, the
        // first is returned, so FileFor can trace that this side is not ready.
        if ((static_cast<std::uint32_t>(item->serial) & 0xFFFFu) != low)
            continue;
        if (item->p2p)
            return item.get();
        if (!found)
            found = item.get();
    }
    return found;
}

std::string CTransferManage::NextTid()
{
    std::int32_t serial = 0;
    {
        // The UDP objects' threads draw ids too, through SendNftOk and SendNftError, so the
        // counter is raised and read under the lock.
        std::lock_guard<std::mutex> lock(m_serialLock);
        // The counter is raised before the test: after 499999999 it reaches the limit and the id
        // made is "NFT_0", so the limit itself is not used as a number.
        if (++m_nftSerial >= kNftSerialWrap)
            m_nftSerial = 0;
        serial = m_nftSerial;
    }
    char tid[32];
    std::snprintf(tid, sizeof tid, "%s_%d", "NFT", serial);
    return tid;
}

// Gives the next number of the peer's own counter, not the entry; each call uses one up and
// creates the entry if the peer is new.
std::int32_t CTransferManage::GetPeerEntry(std::uint32_t peerUid)
{
    TransferPeerEntry& entry = Entry(peerUid);
    std::lock_guard<std::mutex> lock(m_serialLock);
    return ++entry.peerSerial;
}

// ---- Sending NFT messages ----

int CTransferManage::SendText(const char* text)
{
    // Returns 0 after Stop and before Init has set a host; otherwise the host's own result, which
    // the callers read as sent when it is not 0.
    if (m_stopped || !m_host)
        return 0;
    return m_host->SendNftText(text);
}

// The asking form of "arrange", where SendArrange is the answer. The name may be null, as in the
// requests of the link wait, where the serial names the file. 0 when the text could not be built
// or sent.
int CTransferManage::SendArrangeGo(std::uint32_t peerUid, std::int32_t serial, const char* name, std::int32_t length,
                                   std::int32_t type, const char* mode)
{
    char text[kTextSize];
    if (!BuildNtFileArrange(NextTid().c_str(), m_ownUid, peerUid, serial, name, length, type, mode, text, sizeof text))
        return 0;
    return SendText(text);
}

int CTransferManage::SendArrange(std::uint32_t peerUid, const TransferFileItem& item, const char* mode)
{
    char text[kTextSize];
    if (!BuildNtFileArrangeAnswer(NextTid().c_str(), m_ownUid, peerUid, item.serial, mode,
                                  static_cast<std::int32_t>(item.length), item.type, text, sizeof text))
        return 0;
    return SendText(text);
}

// The status names the speaker's role in the file, "recv" or "send", so the peer looks the item up
// in its opposite list. The mode is fixed at "tcp": a file moves from UDP to the relay and not
// back.
int CTransferManage::SendChange(std::uint32_t peerUid, std::int32_t serial, int isRequest, std::uint32_t offset,
                                const char* status)
{
    char text[kTextSize];
    const std::string tid = NextTid();
    const int built = isRequest
        ? BuildNtFileChange(tid.c_str(), m_ownUid, peerUid, serial, "tcp", offset, status, text, sizeof text)
        : BuildNtFileChangeAnswer(tid.c_str(), m_ownUid, peerUid, serial, offset, "tcp", status, text, sizeof text);
    return built ? SendText(text) : 0;
}

// ---- Adding and removing ----

TransferFileItem* CTransferManage::AddSendFile(std::uint32_t peerUid, std::int32_t serial, const char* path,
                                               std::uint32_t resumeOffset, std::int32_t length, std::int32_t type)
{
    // The returned item belongs to the peer's entry: the pointer holds until the file is
    // cancelled, or until Stop.
    if (m_stopped || !path)
        return nullptr;
    const std::string name = PeerFileName(path);
    if (name.empty()) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "CTransferManage::AddSendFile,文件名不能发给对方");
        return nullptr;
    }
    auto item = std::make_unique<TransferFileItem>();
    item->peerUid = peerUid;
    item->serial = serial;
    item->path = path;
    item->name = name;
    item->resumeOffset = resumeOffset;
    item->sending = 1;
    item->type = type;
    item->pollTime = GetTickCount();
    // A length of 0 or less stands for "take it from the disk"; a file that cannot be found there
    // then gets the length 0.
    item->length = length < 1 ? FileSizeOnDisk(path) : static_cast<std::uint32_t>(length);
    TransferPeerEntry& entry = Entry(peerUid);
    TransferFileItem* added = item.get();
    entry.outgoing.push_back(std::move(item));
    entry.linkState = 1;
    TransferTrace(TRANSFER_TRACE_PROGRESS, "%s = [%d]", "CTransferManage::AddSendFile,增加一个发送文件", serial);
    // The item is entered before the request goes out, so an answer can find it. If the request
    // could not be sent, the item just appended is removed again and the caller gets null.
    if (!SendArrangeGo(peerUid, serial, name.c_str(), static_cast<std::int32_t>(added->length), type, "p2p")) {
        entry.outgoing.pop_back();
        return nullptr;
    }
    return added;
}

int CTransferManage::AddRecvFile(std::uint32_t peerUid, std::int32_t serial, const char* path, std::uint32_t length,
                                 std::uint32_t resumeOffset, std::int32_t type)
{
    if (m_stopped || !path || !*path)
        return 0;
    auto item = std::make_unique<TransferFileItem>();
    item->peerUid = peerUid;
    item->serial = serial;
    item->finalPath = path;
    // The data is written under the partial name; Commit moves it to finalPath once the transport
    // reports the whole file.
    item->path = PartialFilePath(path);
    // Done just for a file that is to be continued. The result is kept because Cancel has to hand
    // an adopted file back if it was not committed.
    if (resumeOffset > 0)
        item->adopted = AdoptFileToContinue(item->path, item->finalPath);
    item->name = PeerFileName(path);
    item->length = length;
    item->resumeOffset = resumeOffset;
    item->type = type;
    // Starts the time a file may stay without a transport; Poll fails it once kNoTransportMs has
    // run out.
    item->pollTime = GetTickCount();
    // A picture's sender holds it under its name until asked; other files are known by their serial.
    const std::string name = type == kPictureType ? item->name : std::string();
    TransferPeerEntry& entry = Entry(peerUid);
    entry.incoming.push_back(std::move(item));
    entry.linkState = 1;
    if (m_host)
        m_host->PingPeer(peerUid);
    TransferTrace(TRANSFER_TRACE_PROGRESS, "%s = [%d]", "CTransferManage::AddRecvFile(),增加一个接收文件", serial);
    m_linkWaits.push_back(LinkWait{ peerUid, serial, GetTickCount(), false });
    StartTicking();
    // The state is 1 from above unless something called during PingPeer set another through
    // SetPeerLink. A result of 0 does not take the item back, unlike in AddSendFile: the link wait
    // stays queued and sends a further request later.
    return SendArrangeGo(peerUid, serial, name.empty() ? nullptr : name.c_str(), static_cast<std::int32_t>(length),
                         type, entry.linkState == 1 ? "p2p" : "tcp");
}

void CTransferManage::CloseTransport(TransferFileItem& item)
{
    // Held datagrams go to the UDP object before its ownership passes to DelayedDelete, or the
    // batch would keep a pointer to a freed object.
    HandOverHeld(item.p2p.get());
    CP2pTranFile::DelayedDelete(std::move(item.p2p));
    if (item.session) {
        // A sending session was given the item's address along with its state callback. The
        // callback is emptied first because the item may be erased right after this, while the
        // session is deleted later.
        DirectTransferSetStateCallback(item.session.get(), {}, nullptr);
        DirectTransferDelayedDelete(std::move(item.session));
    }
}

int CTransferManage::Cancel(std::uint32_t peerUid, std::int32_t serial, int sending)
{
    TransferPeerEntry* entry = FindEntry(peerUid);
    if (!entry)
        return 0;
    ItemList& list = sending ? entry->outgoing : entry->incoming;
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item->serial == serial; });
    if (found == list.end())
        return 0;
    TransferFileItem& item = **found;
    CloseTransport(item);
    // Commit sets the flag at its first attempt, whether or not it succeeded, and from then on the
    // file is left where it is.
    if (item.adopted && !item.committed)
        ReturnAdoptedFile(item.path, item.finalPath);
    list.erase(found);
    if (!sending) {
        // A wait left behind would steer a new receive from the same peer with the same serial, as
        // StepLinkWait finds its item by just these two.
        std::erase_if(m_linkWaits,
                      [&](const LinkWait& wait) { return wait.peerUid == peerUid && wait.serial == serial; });
    }
    return 1;
}

int CTransferManage::CancelSendFile(std::uint32_t peerUid, std::int32_t serial)
{
    return Cancel(peerUid, serial, 1);
}

int CTransferManage::CancelRecvFile(std::uint32_t peerUid, std::int32_t serial)
{
    return Cancel(peerUid, serial, 0);
}

// ---- Polling ----

namespace {
bool Refresh(TransferFileItem& item);
} // namespace

// Answers -1 for an unknown file, 0 for done, 1 for failed and 2 for running or still waiting for
// a transport. Other work hangs on the call: it restarts the wait time while a transport exists
// and commits a finished received file, so a file that is not polled keeps its partial name.
int CTransferManage::Poll(std::uint32_t peerUid, std::int32_t serial, int sending)
{
    TransferFileItem* item = FindItem(peerUid, serial, sending);
    if (!item)
        return -1;
    const std::uint32_t now = GetTickCount();
    int state = 2;
    // While a switch is under way the stopped UDP object says nothing about the file's fate, so
    // such an item is judged by the time since pollTime instead.
    if (item->mode == TRANSFER_MODE_P2P && item->p2p && !item->switching) {
        item->pollTime = now;
        Refresh(*item);
        state = item->p2p->State();
        if (state == P2P_STATE_FAILED)
            TransferTrace(TRANSFER_TRACE_FAILURE, "error = %d.", item->error);
    } else if (item->mode == TRANSFER_MODE_TCP && item->session) {
        item->pollTime = now;
        Refresh(*item);
        const int session = DirectTransferGetState(item->session.get());
        if (session == DTS_SENT || session == DTS_RECEIVED)
            state = 0;
        else if (SessionFailed(session))
            state = 1;
    } else if (now - item->pollTime >= kNoTransportMs + 1) {
        // The difference is unsigned and so survives the tick counter's wrap: pollTime 0xFFFFFF00
        // and now 0x100 give 0x200, or 512 ms. pollTime was last set by a poll that found a
        // transport, or by a step of adding or switching the file.
        state = 1;
        // A file whose link broke and that no other road took on is told as the network's failure.
        item->stalled = item->switching || !item->switchReason.empty();
    }
    if (state == 0 && !item->sending)
        state = Commit(*item);
    // Kept for HasRunningFiles, which reads this value and does not poll.
    item->state = state;
    return state;
}

// A received file takes its final name only once it is whole: 0 when it did, 1 when it could not.
int CTransferManage::Commit(TransferFileItem& item)
{
    // The rename is tried once. Later polls find the flag set and answer from the kept
    // commitFailure, so a failed rename stays failed.
    if (!item.committed) {
        item.committed = true;
        item.commitFailure = CommitReceivedFile(item.path, item.finalPath);
        if (!item.commitFailure.empty())
            TransferTrace(TRANSFER_TRACE_FAILURE, "接收完的文件不能改为最终的文件名,%s", item.commitFailure.c_str());
    }
    return item.commitFailure.empty() ? 0 : 1;
}

// The answer is as fresh as each file's last poll: one that has ended since then still counts as
// running.
bool CTransferManage::HasRunningFiles(std::uint32_t peerUid)
{
    const TransferPeerEntry* entry = FindEntry(peerUid);
    if (!entry)
        return false;
    for (const auto* list : {&entry->outgoing, &entry->incoming}) {
        for (const auto& item : *list) {
            if (item->state == 2)
                return true;
        }
    }
    return false;
}

int CTransferManage::GetSendFileState(std::uint32_t peerUid, std::int32_t serial)
{
    return Poll(peerUid, serial, 1);
}

int CTransferManage::GetRecvFileState(std::uint32_t peerUid, std::int32_t serial)
{
    return Poll(peerUid, serial, 0);
}

namespace {

// Copies the transport's rate, bytes done and error into the item; false without a transport.
bool Refresh(TransferFileItem& item)
{
    // Without a transport the item keeps the numbers it had, and the false result lets each caller
    // choose its own answer for that case.
    if (item.mode == TRANSFER_MODE_P2P && item.p2p) {
        item.rate = item.p2p->Rate();
        item.bytesDone = item.p2p->BytesDone();
        item.error = item.p2p->Error();
    } else if (item.mode == TRANSFER_MODE_TCP && item.session) {
        item.rate = DirectTransferGetSpeed(item.session.get());
        item.bytesDone = DirectTransferGetBytesDone(item.session.get());
        const int state = DirectTransferGetState(item.session.get());
        // Two of the session's failures have an error code of their own; for the others the error
        // stays 0 while Poll reports the file as failed.
        item.error = state == DTS_WRITE_FAILED ? P2P_ERROR_WRITE : state == DTS_PEER_FAILED ? P2P_ERROR_PEER : 0;
    } else {
        return false;
    }
    // Must come after the branches above, which overwrite the error each time: a transport that
    // finished well knows nothing of a failed rename.
    if (!item.commitFailure.empty())
        item.error = P2P_ERROR_WRITE;
    return true;
}

} // namespace

int CTransferManage::GetSendFileSpeed(std::uint32_t peerUid, std::int32_t serial)
{
    TransferFileItem* item = FindItem(peerUid, serial, 1);
    // -1 covers both an unknown file and one without a transport. The bytes-done getters tell the
    // two apart, with -1 for the first and 0 for the second.
    return item && Refresh(*item) ? item->rate : -1;
}

int CTransferManage::GetRecvFileSpeed(std::uint32_t peerUid, std::int32_t serial)
{
    TransferFileItem* item = FindItem(peerUid, serial, 0);
    return item && Refresh(*item) ? item->rate : -1;
}

int CTransferManage::GetSendFileMode(std::uint32_t peerUid, std::int32_t serial)
{
    TransferFileItem* item = FindItem(peerUid, serial, 1);
    return item ? item->mode : -1;
}

int CTransferManage::GetRecvFileMode(std::uint32_t peerUid, std::int32_t serial)
{
    TransferFileItem* item = FindItem(peerUid, serial, 0);
    return item ? item->mode : -1;
}

std::int64_t CTransferManage::GetSendFileSize(std::uint32_t peerUid, std::int32_t serial)
{
    TransferFileItem* item = FindItem(peerUid, serial, 1);
    // Widened to 64 bits so that a length of 2 GiB or more stays positive and cannot be mistaken
    // for the -1 of an unknown file.
    return item ? static_cast<std::int64_t>(item->length) : -1;
}

std::int64_t CTransferManage::GetRecvFileSize(std::uint32_t peerUid, std::int32_t serial)
{
    TransferFileItem* item = FindItem(peerUid, serial, 0);
    return item ? static_cast<std::int64_t>(item->length) : -1;
}

std::int64_t CTransferManage::GetSendFileBytesDone(std::uint32_t peerUid, std::int32_t serial)
{
    TransferFileItem* item = FindItem(peerUid, serial, 1);
    if (!item)
        return -1;
    return Refresh(*item) ? static_cast<std::int64_t>(item->bytesDone) : 0;
}

std::int64_t CTransferManage::GetRecvFileBytesDone(std::uint32_t peerUid, std::int32_t serial)
{
    TransferFileItem* item = FindItem(peerUid, serial, 0);
    if (!item)
        return -1;
    return Refresh(*item) ? static_cast<std::int64_t>(item->bytesDone) : 0;
}

int CTransferManage::GetSendFileError(std::uint32_t peerUid, std::int32_t serial)
{
    TransferFileItem* item = FindItem(peerUid, serial, 1);
    if (!item)
        return -1;
    // Asked before the transport, because a stalled item may still hold its stopped UDP object,
    // whose own error would hide that the link was lost. An item without a transport that is not
    // stalled gives 3.
    if (item->stalled)
        return P2P_ERROR_TIMEOUT;
    return Refresh(*item) ? item->error : 3;
}

int CTransferManage::GetRecvFileError(std::uint32_t peerUid, std::int32_t serial)
{
    TransferFileItem* item = FindItem(peerUid, serial, 0);
    if (!item)
        return -1;
    if (item->stalled)
        return P2P_ERROR_TIMEOUT;
    return Refresh(*item) ? item->error : 3;
}

std::string CTransferManage::GetFileFailure(std::uint32_t peerUid, std::int32_t serial, int sending)
{
    TransferFileItem* item = FindItem(peerUid, serial, sending);
    if (!item)
        return {};
    // The rename comes after the transport has succeeded, so its reason is the one that counts.
    // The result is empty if there is neither a failed rename nor a transport to ask.
    if (!item->commitFailure.empty())
        return item->commitFailure;
    if (item->mode == TRANSFER_MODE_P2P && item->p2p)
        return item->p2p->Failure();
    if (item->mode == TRANSFER_MODE_TCP && item->session)
        return DirectTransferGetFailure(item->session.get());
    return {};
}

// ---- Peers ----

void CTransferManage::SetPeerLink(std::uint32_t peerUid, std::uint32_t address, std::uint32_t port, int state)
{
    TransferPeerEntry& entry = Entry(peerUid);
    entry.address = address;
    entry.port = port;
    entry.linkState = state;
}

void CTransferManage::SetPeerConnection(std::uint32_t peerUid, int connection)
{
    // Unknown peers are ignored. A value above 0 means the link is up, which is what StepLinkWait
    // tests; OnConnectionLost sets -1.
    if (TransferPeerEntry* entry = FindEntry(peerUid))
        entry->connection = connection;
}

// Without force nothing is sent if the peer's version is already known. The result tells whether a
// request went out, so 0 can also mean that none was needed.
int CTransferManage::SendVersion(std::uint32_t peerUid, int force)
{
    TransferPeerEntry* entry = FindEntry(peerUid);
    if (entry && entry->version.size() > 2 && !force)
        return 0;
    char text[kTextSize];
    if (!BuildNtFileVersion(NextTid().c_str(), m_ownUid, peerUid, kVersion, 1, text, sizeof text))
        return 0;
    return SendText(text) ? 1 : 0;
}

// 0 for the same version. -1 stands both for a version not known yet and for one the digit test
// turns down, so a caller that must tell these apart also asks KnowsPeerVersion. 1 for the
// remaining versions.
int CTransferManage::CheckPeerVersion(std::uint32_t peerUid)
{
    TransferPeerEntry* entry = FindEntry(peerUid);
    if (!entry || entry->version.size() < 2)
        return -1;
    if (entry->version == kVersion)
        return 0;
    // A position past the end, or one that holds no digit, counts as 0. With "V0.02", if that is
    // not kVersion itself, positions 1, 3 and 4 give 0, 0 and 2, so the result is -1; "V0.00"
    // gives 1.
    const auto digit = [&](std::size_t at) {
        const char c = at < entry->version.size() ? entry->version[at] : '\0';
        return c >= '0' && c <= '9' ? c - '0' : 0;
    };
    if (digit(1) > 0 || digit(3) > 0 || digit(4) >= 1)
        return -1;
    return 1;
}

bool CTransferManage::KnowsPeerVersion(std::uint32_t peerUid)
{
    const TransferPeerEntry* entry = FindEntry(peerUid);
    return entry && entry->version.size() >= 2;
}

// The peer then counts as unknown again, and SendVersion asks it even without force.
void CTransferManage::ClearPeerVersion(std::uint32_t peerUid)
{
    if (TransferPeerEntry* entry = FindEntry(peerUid))
        entry->version.clear();
}

int CTransferManage::SendNftMessage(std::uint32_t peerUid, const char* fileName)
{
    const std::string name = BareFileName(fileName ? fileName : "");
    char text[kTextSize];
    if (name.empty() || !BuildNtFileExist(NextTid().c_str(), m_ownUid, peerUid, name.c_str(), text, sizeof text))
        return 0;
    return SendText(text);
}

// ---- Received NFT messages ----

int CTransferManage::OnNftMessage(const NtFileRecord& record)
{
    // The result is 1 whatever the handlers return, also for an unknown subcommand, which is
    // passed over. isGo parts requests from answers: an "arrange" request reaches the side that
    // sends the file, its answer the side that receives it.
    if (m_stopped)
        return 1;
    const char* subcmd = record.subcmd;
    if (std::strcmp(subcmd, "arrange") == 0)
        record.isGo ? OnSenderArrange(record) : OnReceiverArrange(record);
    else if (std::strcmp(subcmd, "change") == 0)
        record.isGo ? OnChangeRequest(record) : OnChangeAnswer(record);
    else if (std::strcmp(subcmd, "begin") == 0)
        OnBegin(record);
    else if (std::strcmp(subcmd, "pOk") == 0)
        OnP2pOk(record);
    else if (std::strcmp(subcmd, "error") == 0)
        OnPeerError(record);
    else if (std::strcmp(subcmd, "version") == 0)
        OnVersion(record);
    return 1;
}

// The receiver's request is answered in the mode it asked for. For "tcp" the session starts at
// once; for "p2p" nothing starts here, as the sender waits for the receiver's "begin". A "swh"
// request is neither answered nor started.
int CTransferManage::OnSenderArrange(const NtFileRecord& record)
{
    TransferPeerEntry* entry = FindEntry(record.src);
    if (!entry) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "1.请求协议处理,不能获得此人的文件接收信息.");
        return -1;
    }
    TransferFileItem* item = FindIn(entry->outgoing, record.sn);
    if (!item) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "1.请求协议处理,不能查找到要发送文件的结点.");
        return -1;
    }
    const int mode = ModeOf(record.mode);
    if (mode == TRANSFER_MODE_UNKNOWN) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "1.请求协议处理,解析对方的传输模式失败.");
        return 0;
    }
    if (mode == TRANSFER_MODE_SWH)
        return 0;
    SendArrange(record.src, *item, ModeText(mode));
    // Copied before StartItem, because a sending session takes the relay's address from the item
    // and not from the manager.
    item->relayHost = m_relayHost;
    item->relayPort = m_relayPort;
    if (mode == TRANSFER_MODE_TCP)
        StartItem(*entry, *item, TRANSFER_MODE_TCP);
    else
        TransferTrace(TRANSFER_TRACE_PROGRESS, "%s", "1.请求协议处理,回应接收方.");
    return 1;
}

int CTransferManage::OnReceiverArrange(const NtFileRecord& record)
{
    TransferPeerEntry* entry = FindEntry(record.src);
    if (!entry) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "协议处理,不能获得此人的文件接收信息.");
        return -1;
    }
    TransferFileItem* item = FindIn(entry->incoming, record.sn);
    if (!item) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "协议处理,不查找到要接收文件的结点.");
        return -1;
    }
    const int mode = ModeOf(record.mode);
    if (mode == TRANSFER_MODE_UNKNOWN) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "协议处理,解析对方的传输模式失败.");
        return 0;
    }
    // A running switch decides the transport itself.
    if (item->switching)
        return 0;
    // The sender's length replaces the one given when the file was added. It has to be set before
    // StartItem, as both transports take the length when they start.
    item->length = record.total;
    StartItem(*entry, *item, mode);
    // The "begin" goes out after the receiving object was started: the sender starts on it, and
    // its first datagrams need an object here to take them. With a session already in place there
    // is nothing to announce.
    if (mode == TRANSFER_MODE_P2P && !item->session) {
        char text[kTextSize];
        if (BuildNtFileBegin(NextTid().c_str(), m_ownUid, record.src, item->serial, "p2p", text, sizeof text))
            SendText(text);
        TransferTrace(TRANSFER_TRACE_PROGRESS, "%s", "协议处理,通知了发送方，已经准备好接收了.");
    }
    return 1;
}

int CTransferManage::OnBegin(const NtFileRecord& record)
{
    TransferPeerEntry* entry = FindEntry(record.src);
    TransferFileItem* item = entry ? FindIn(entry->outgoing, record.sn) : nullptr;
    const int mode = ModeOf(record.mode);
    // A file that is being switched ignores a late "begin", which would otherwise start UDP again
    // on a link that was reported lost.
    if (!item || mode == TRANSFER_MODE_UNKNOWN || item->switching)
        return 0;
    StartItem(*entry, *item, mode);
    return 1;
}

int CTransferManage::OnP2pOk(const NtFileRecord& record)
{
    TransferFileItem* item = FindItem(record.src, record.sn, 1);
    // Once the file has moved to the relay a late "pOk" finds no UDP object and changes nothing.
    if (!item || item->mode != TRANSFER_MODE_P2P || !item->p2p)
        return 1;
    // The whole file arrived before the link went: nothing is left to switch.
    item->switching = false;
    item->p2p->Finish();
    return 1;
}

// The peer's side of a direct file failed ("recv": the receiver could not write it): this side fails too
// instead of running on.
int CTransferManage::OnPeerError(const NtFileRecord& record)
{
    const bool fromReceiver = std::strcmp(record.status, "recv") == 0;
    if (!fromReceiver && std::strcmp(record.status, "send") != 0)
        return 0;
    // The status tells the peer's role, so the item lies on the opposite side here: "recv" means a
    // file this side sends, "send" one it receives.
    TransferFileItem* item = FindItem(record.src, record.sn, fromReceiver ? 1 : 0);
    if (!item || item->mode != TRANSFER_MODE_P2P || !item->p2p)
        return 0;
    TransferTrace(TRANSFER_TRACE_FAILURE, "对方的文件传输出错,error = [%d].", record.error);
    item->p2p->PeerFailed();
    return 1;
}

int CTransferManage::OnVersion(const NtFileRecord& record)
{
    Entry(record.src).version = record.version;
    // Only a request is answered. If answers were answered too, the two sides would exchange
    // versions without end.
    if (!record.isGo)
        return 1;
    char text[kTextSize];
    if (BuildNtFileVersion(NextTid().c_str(), m_ownUid, record.src, kVersion, 0, text, sizeof text))
        SendText(text);
    return 1;
}

// ---- Transports ----

void CTransferManage::StartItem(TransferPeerEntry& entry, TransferFileItem& item, int mode)
{
    // Once on the relay an item stays there: a late "p2p" step (the link wait's answer) changes nothing.
    if (item.session)
        return;
    // The mode is set even if no transport comes of it. A repeated "p2p" step keeps the UDP object
    // that is already running, and "swh" starts nothing.
    item.mode = mode;
    if (mode == TRANSFER_MODE_P2P && !item.p2p)
        StartP2p(entry, item);
    if (mode != TRANSFER_MODE_TCP)
        return;
    // One transport at a time: a "tcp" answer ends the UDP object that never got a link.
    DropP2p(item);
    StartSession(item);
}

void CTransferManage::StartP2p(TransferPeerEntry& entry, TransferFileItem& item)
{
    // Identity, direction, offset and manager are all set before Start, as the thread works with
    // them from then on. If Start fails, the item stays in mode p2p without an object, and Poll
    // fails it once the wait for a transport is over.
    auto file = std::make_unique<CP2pTranFile>();
    file->SetIdentity(m_ownUid, item.peerUid, static_cast<std::uint32_t>(item.serial), item.path, item.length);
    file->SetDirection(item.sending ? P2P_DIRECTION_SEND : P2P_DIRECTION_RECV);
    file->SetStartOffset(item.resumeOffset);
    file->SetManager(this, &entry);
    if (file->Start() != 0) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s = [%d]", "UDP传输对象启动失败", item.serial);
        return;
    }
    // A running transport may now be the one a held file's key finds.
    HandOverHeld(m_heldFile);
    item.p2p = std::move(file);
}

void CTransferManage::StartSession(TransferFileItem& item)
{
    auto session = std::make_unique<DirectTransferSession>();
    if (!DirectTransferInit(session.get(), m_ownUid, item.peerUid, "utf", item.path.c_str())) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s = [%d]", "TCP传输会话创建失败", item.serial);
        return;
    }
    DirectTransferSetSender(session.get(), m_sessionSender);
    const int direction = item.sending ? DTS_DIRECTION_SEND : DTS_DIRECTION_RECV;
    // Just the sending side makes the random text that later control messages are matched by, and
    // it uses the relay address copied into its item. The receiving side takes the manager's
    // current address and is found by the file's serial at the handshake.
    if (item.sending) {
        DirectTransferMakeRandom(session.get(), nullptr, m_ownUid, item.peerUid);
        DirectTransferSetServer(session.get(), item.relayHost.c_str(), item.relayPort);
        DirectTransferSetStateCallback(session.get(), NoStateChange, &item);
    } else {
        DirectTransferSetServer(session.get(), m_relayHost.c_str(), m_relayPort);
    }
    DirectTransferSetFileSn(session.get(), item.serial);
    DirectTransferSetFile(session.get(), item.path.c_str(), item.length, item.resumeOffset, direction);
    DirectTransferSetResumeOffset(session.get(), item.resumeOffset);
    // The session moves into the item before the request goes out, since ProcessTcpTransPacket
    // looks for it there when an answer comes. The plain pointer is what is left to make the
    // request with.
    DirectTransferSession* started = session.get();
    item.session = std::move(session);
    if (item.sending)
        DirectTransferRequest(started);
}

void CTransferManage::DropP2p(TransferFileItem& item)
{
    HandOverHeld(item.p2p.get());
    CP2pTranFile::DelayedDelete(std::move(item.p2p));
}

// ---- Switching a p2p file to tcp ----

void CTransferManage::BeginSwitch(TransferFileItem& item, const char* reason)
{
    // Does not wait for the UDP object's thread: the ticker looks each time whether it has ended,
    // and FinishSwitch does the rest. The reason decides there whether a request or an answer goes
    // to the peer.
    item.switching = true;
    item.switchReason = reason;
    item.pollTime = GetTickCount();
    if (item.p2p)
        item.p2p->Stop();
    StartTicking();
}

void CTransferManage::OnConnectionLost(std::uint32_t peerUid)
{
    TransferPeerEntry* entry = FindEntry(peerUid);
    if (!entry)
        return;
    TransferTrace(TRANSFER_TRACE_PROGRESS, "%s", "上层给出消息,虚连接已经断开");
    entry->connection = -1;
    for (auto& item : entry->outgoing) {
        if (item->mode == TRANSFER_MODE_P2P && !item->switching && !P2pEnded(*item)) {
            // The sender waits for the receiver's request, which never comes when the receiver is gone:
            // as a switch under way the item reads failed once the wait for a transport runs out.
            item->switching = true;
            item->pollTime = GetTickCount();
            if (item->p2p)
                item->p2p->Stop();
        }
    }
    for (auto& item : entry->incoming) {
        if (item->mode == TRANSFER_MODE_P2P && !item->switching && !P2pEnded(*item))
            BeginSwitch(*item, "lost");
    }
    // Done at once, so a file whose thread has already ended, or that has no UDP object yet, need
    // not wait for the next tick.
    StepSwitches();
}

// Runs once the receiving object's thread has ended, so its file is complete up to what it wrote.
void CTransferManage::FinishSwitch(TransferPeerEntry& entry, TransferFileItem& item)
{
    const bool lost = item.switchReason == "lost";
    std::uint32_t offset = 0;
    // Read before DropP2p, which takes the object away. After a lost link the size on disk counts;
    // if the sender asked for the switch, it is the object's write position.
    if (item.p2p)
        offset = lost ? FileSizeOnDisk(item.path) : item.p2p->WritePosition();
    DropP2p(item);
    // Keeps the offset within the file: with a length of 1000 and 1200 bytes on disk, the relay
    // goes on at 1000.
    item.resumeOffset = std::min(offset, item.length);
    item.switching = false;
    item.pollTime = GetTickCount();
    if (lost) {
        // The item waits in mode p2p without a transport until the sender's answer starts the relay.
        TransferTrace(TRANSFER_TRACE_PROGRESS, "%s", "正在向对方发送请求转换到TCP的命令");
        // The sender answers with a "change" of status "send", and OnChangeAnswer starts the relay
        // on it. If no answer comes, Poll fails the item after kNoTransportMs and marks it
        // stalled, since switchReason is set.
        SendChange(entry.peerUid, item.serial, 1, item.resumeOffset, "recv");
        return;
    }
    item.mode = TRANSFER_MODE_TCP;
    SendChange(entry.peerUid, item.serial, 0, item.resumeOffset, "recv");
    StartItem(entry, item, TRANSFER_MODE_TCP);
}

// Looks at incoming files alone: an outgoing file's flag is cleared by the receiver's messages,
// not by the end of a thread.
void CTransferManage::StepSwitches()
{
    for (auto& [uid, entry] : m_peers) {
        for (auto& item : entry->incoming) {
            if (item->switching && (!item->p2p || ThreadEnded(*item->p2p)))
                FinishSwitch(*entry, *item);
        }
    }
}

int CTransferManage::OnChangeRequest(const NtFileRecord& record)
{
    TransferPeerEntry* entry = FindEntry(record.src);
    const int mode = ModeOf(record.mode);
    if (!entry || mode == TRANSFER_MODE_UNKNOWN) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "1.change请求协议处理,解析对方的传输模式失败.");
        return 0;
    }
    if (std::strcmp(record.status, "recv") == 0) {
        TransferFileItem* item = FindIn(entry->outgoing, record.sn);
        if (!item) {
            TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "2,change协议处理,不查找到要接收文件的结点.");
            return 0;
        }
        // A repeated request finds the item in mode tcp already and is passed over, so a running
        // session is not disturbed.
        if (mode != TRANSFER_MODE_TCP || item->mode != TRANSFER_MODE_P2P)
            return 1;
        item->switching = false;
        DropP2p(*item);
        item->resumeOffset = std::min(record.offset, item->length);
        item->mode = TRANSFER_MODE_TCP;
        item->pollTime = GetTickCount();
        // The answer goes out before this side starts its session: the receiver makes its own
        // session on the answer, and without one it cannot take the relay's handshake.
        SendChange(record.src, item->serial, 0, item->resumeOffset, "send");
        item->relayHost = m_relayHost;
        item->relayPort = m_relayPort;
        StartItem(*entry, *item, TRANSFER_MODE_TCP);
        return 1;
    }
    if (std::strcmp(record.status, "send") == 0) {
        TransferFileItem* item = FindIn(entry->incoming, record.sn);
        if (!item || mode != TRANSFER_MODE_TCP || item->mode != TRANSFER_MODE_P2P || item->switching)
            return 1;
        // The sender wants to change, but the receiver names the offset, as it knows what was
        // written. The answer follows from FinishSwitch, right away if the thread has ended and on
        // a later tick otherwise.
        BeginSwitch(*item, "send");
        StepSwitches();
        return 1;
    }
    return 0;
}

int CTransferManage::OnChangeAnswer(const NtFileRecord& record)
{
    TransferPeerEntry* entry = FindEntry(record.src);
    const int mode = ModeOf(record.mode);
    if (!entry || mode == TRANSFER_MODE_UNKNOWN) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "1.change应答协议处理,解析对方的传输模式失败.");
        return 0;
    }
    const bool fromSender = std::strcmp(record.status, "send") == 0;
    if (!fromSender && std::strcmp(record.status, "recv") != 0)
        return 0;
    TransferFileItem* item = FindIn(fromSender ? entry->incoming : entry->outgoing, record.sn);
    if (!item) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "2,change协议处理,不查找到要接收文件的结点.");
        return 0;
    }
    // Only a receiver's switch waits for its object's thread; a sender's flag only marks the wait.
    if (mode != TRANSFER_MODE_TCP || (fromSender && item->switching) || item->mode != TRANSFER_MODE_P2P)
        return 1;
    item->switching = false;
    DropP2p(*item);
    // The offset comes from the receiver. When the sender is the one answering, this side is the
    // receiver, and FinishSwitch has already set its resume offset.
    if (!fromSender) {
        item->resumeOffset = std::min(record.offset, item->length);
        item->relayHost = m_relayHost;
        item->relayPort = m_relayPort;
    }
    item->pollTime = GetTickCount();
    StartItem(*entry, *item, TRANSFER_MODE_TCP);
    return 1;
}

// ---- The receiver's link wait ----

void CTransferManage::StartTicking()
{
    if (!m_stopped)
        m_ticker->Run();
}

// True when the wait is over and can be dropped, either because the final "p2p" or "tcp" request
// was made or because the file is gone. Until then each tick asks whether the peer is reached,
// looks for a link and, with the peer reached but no link, requests one.
bool CTransferManage::StepLinkWait(LinkWait& wait)
{
    TransferFileItem* item = FindItem(wait.peerUid, wait.serial, 0);
    TransferPeerEntry* entry = FindEntry(wait.peerUid);
    if (!item || !entry)
        return true;
    TransferTrace(TRANSFER_TRACE_PROGRESS, "%s", "正在 CTransferManage::P2pRecvThreadProc");
    // Counted from the moment the file was added, so the time spent on reaching the peer and on
    // waiting for its link share one limit.
    if (GetTickCount() - wait.started > kLinkWaitMs) {
        SendArrangeGo(wait.peerUid, wait.serial, nullptr, static_cast<std::int32_t>(item->length), item->type, "tcp");
        TransferTrace(TRANSFER_TRACE_PROGRESS, "%s", "PTP已经超时===使用TCP发送，OK");
        return true;
    }
    const int reached = !wait.finished && m_host ? m_host->IsPeerReached(wait.peerUid) : 0;
    if (reached == 1)
        wait.finished = true;
    // A reached peer still needs its link: the link may already be up without anyone telling the entry.
    if (entry->connection <= 0) {
        // Copied under the lock and called without it: the mutex is not recursive, and a callback
        // that set a new callback would block on itself.
        TransferSendCallback callback;
        {
            std::lock_guard<std::mutex> lock(m_callbackLock);
            callback = m_callback;
        }
        TransferSendRecord query;
        query.peerUid = wait.peerUid;
        if (callback && callback(TRANSFER_EVENT_LINK_UP, query) > 0) {
            TransferTrace(TRANSFER_TRACE_PROGRESS, "%s", "虚连接已经存在===使用PTP发送，OK");
            entry->connection = 1;
            wait.finished = true;
        }
    }
    // A peer the reachability check gave up on gets no link: the relay need not wait for the limit.
    if (!wait.finished && reached == -1) {
        SendArrangeGo(wait.peerUid, wait.serial, nullptr, static_cast<std::int32_t>(item->length), item->type, "tcp");
        TransferTrace(TRANSFER_TRACE_PROGRESS, "%s", "对方不能直连===使用TCP发送，OK");
        return true;
    }
    if (!wait.finished)
        return false;
    if (entry->connection > 0) {
        SendArrangeGo(wait.peerUid, wait.serial, nullptr, static_cast<std::int32_t>(item->length), item->type, "p2p");
        return true;
    }
    // The peer is reached but has no link yet. The request is repeated on each tick until a link
    // shows or the limit sends the file to the relay.
    if (m_host)
        m_host->RequestPeerLink(wait.peerUid);
    return false;
}

void CTransferManage::OnTick()
{
    if (m_stopped)
        return;
    for (std::size_t i = 0; i < m_linkWaits.size();) {
        // Worked on as a copy, because the step calls the host and the callback, and these may
        // cancel files and so change the list. The entry is written back or erased only if the
        // same wait still stands at this place. If it was removed, the one that slid into its
        // place is stepped on the next tick.
        LinkWait wait = m_linkWaits[i];
        const bool done = StepLinkWait(wait);
        if (i < m_linkWaits.size() && m_linkWaits[i].peerUid == wait.peerUid && m_linkWaits[i].serial == wait.serial) {
            if (done) {
                m_linkWaits.erase(m_linkWaits.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            m_linkWaits[i] = wait;
        }
        ++i;
    }
    StepSwitches();
    bool switching = false;
    for (auto& [uid, entry] : m_peers) {
        for (auto& item : entry->incoming)
            switching = switching || item->switching;
    }
    // Switching files that are being sent do not keep the timer going, as they wait for a message.
    // The next link wait or switch starts it again.
    if (m_linkWaits.empty() && !switching)
        m_ticker->Halt();
}

// ---- Datagrams and relayed control ----

int CTransferManage::OnTransferDatagram(const char* bytes, int length, std::uint32_t peerUid)
{
    if (!bytes || length < P2P_HEADER_SIZE) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "transfer datagram of %d bytes from %u refused: shorter than its header",
                      length, peerUid);
        return 0;
    }
    const int role = static_cast<unsigned char>(bytes[0]);
    if (role != P2P_ROLE_SENDER && role != P2P_ROLE_RECEIVER) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "transfer datagram from %u refused: no such role %d", peerUid, role);
        return 0;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // The low half of the serial is little endian: bytes 5 and 1 give 5 + 256 = 261. The role is
    // the peer's, so a datagram from a receiver belongs to a file this side sends.
    const HeldKey key{peerUid, static_cast<std::uint32_t>(b[8]) | (static_cast<std::uint32_t>(b[9]) << 8),
                      role == P2P_ROLE_RECEIVER};
    // A run of datagrams for one file skips the table search as long as the key equals that of the
    // file being held.
    CP2pTranFile* file = m_heldFile && key == m_heldKey ? m_heldFile : FileFor(key, role);
    if (!file)
        return 0;
    // Every file takes its datagrams in their order: what is held goes before anything not held with it.
    const bool holding = ReceiveBatchHolds(bytes, length);
    // The held ones are handed over when this datagram cannot join them: it is not held itself, it
    // belongs to another file, or the batch is full.
    if (!holding || file != m_heldFile || m_heldCount == static_cast<int>(m_held.size()))
        HandOverHeld(m_heldFile);
    if (!holding || !ReceiveBatchDefer(*this))
        return file->OnDatagram(bytes, length);
    m_heldFile = file;
    m_heldKey = key;
    // The 1 returned for a held datagram means it was accepted into the batch; the file itself may
    // still refuse it when the batch is handed over.
    m_held[static_cast<std::size_t>(m_heldCount++)] = {bytes, length};
    return 1;
}

CP2pTranFile* CTransferManage::FileFor(const HeldKey& key, int role)
{
    TransferFileItem* item = FindByLowSerial(key.peerUid, key.low, key.sending);
    if (!item)
        return nullptr;
    if (!item->p2p) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s",
                      role == P2P_ROLE_SENDER ? "CTransferManage::ProcessP2pSendDatalen 接收方还没有准备好，"
                                              : "CTransferManage::ProcessP2pSendDatalen 发送方还没有准备好，");
        return nullptr;
    }
    return item->p2p.get();
}

void CTransferManage::FlushReceiveBatch()
{
    HandOverHeld(m_heldFile);
}

void CTransferManage::HandOverHeld(const CP2pTranFile* file)
{
    // Does nothing unless the file is the one being held, so callers pass whatever object they are
    // about to close, also a null one.
    if (!file || file != m_heldFile)
        return;
    CP2pTranFile* taking = m_heldFile;
    const int count = m_heldCount;
    // Cleared before the file gets the batch, so a call that comes back into the manager meanwhile
    // finds nothing held and cannot hand it over twice.
    m_heldFile = nullptr;
    m_heldCount = 0;
    taking->OnDatagrams(m_held.data(), count);
}

int CTransferManage::ProcessTcpTransPacket(const DirectTransferRecord& record)
{
    TransferPeerEntry* entry = FindEntry(record.src);
    if (!entry) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s = [%s]", "ProcessTcpTransPacket()", "FileTranListFind() is return NULL");
        return 0;
    }
    const auto byRandom = [&](ItemList& list) -> TransferFileItem* {
        for (auto& item : list) {
            std::string random;
            if (item->session && DirectTransferGetRandom(item->session.get(), &random) > 0
                && random == record.random)
                return item.get();
        }
        return nullptr;
    };
    TransferFileItem* item = nullptr;
    if (std::strcmp(record.subcmd, "GET") == 0) {
        item = byRandom(entry->outgoing);
    } else if (std::strcmp(record.subcmd, "PUT") == 0) {
        // The handshake is matched by the file's serial, because the receiving session was started
        // without a random text. Later steps are matched by that text.
        if (std::strcmp(record.step, "handshake") == 0)
            item = FindIn(entry->incoming, record.filesn);
        else
            item = byRandom(entry->incoming);
    } else if (std::strcmp(record.subcmd, "cancel") == 0) {
        // A cancel does not tell which side of a file it means, so the outgoing files are searched
        // first and then the incoming ones.
        item = byRandom(entry->outgoing);
        if (!item)
            item = byRandom(entry->incoming);
    }
    if (!item || !item->session) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s = [%s]", "ProcessTcpTransPacket()-->4", "return FALSE");
        return 0;
    }
    return DirectTransferOnControl(item->session.get(), record) ? 1 : 0;
}

// ---- Calls from the UDP objects' threads ----

int CTransferManage::SendTransferDatagram(void* peerEntry, std::uint32_t peerUid, std::uint32_t serial,
                                          const char* bytes, int length)
{
    // Goes through the batch function as a batch of one, so both ways share the callback and the
    // record; the length comes back as success and -1 as failure.
    const TransferDatagram one{bytes, length};
    return SendTransferDatagrams(peerEntry, peerUid, serial, &one, 1) == 1 ? length : -1;
}

int CTransferManage::SendTransferDatagrams(void* peerEntry, std::uint32_t peerUid, std::uint32_t serial,
                                           const TransferDatagram* datagrams, int count)
{
    // This is the address StartP2p gave to the object. It stays valid during the call because a
    // peer's transports are closed before its entry goes.
    auto* entry = static_cast<TransferPeerEntry*>(peerEntry);
    TransferSendCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        callback = m_callback;
    }
    if (!callback || !entry || count < 1)
        return 0;
    TransferSendRecord record;
    record.address = entry->address;
    record.port = entry->port;
    record.peerUid = peerUid;
    record.serial = serial;
    record.datagrams = datagrams;
    record.count = count;
    // A negative result of the callback counts as no datagram sent, as the caller expects the
    // number that went.
    return std::max(callback(TRANSFER_EVENT_DATAGRAM, record), 0);
}

// Runs on a UDP object's thread when the receiver has the whole file; at the peer it leads to
// OnP2pOk, which finishes the sending object.
void CTransferManage::SendNftOk(void*, std::uint32_t peerUid, std::uint32_t serial)
{
    char text[kTextSize];
    if (BuildNtFileP2pReady(NextTid().c_str(), m_ownUid, peerUid, static_cast<std::int32_t>(serial), text, sizeof text))
        SendText(text);
}

// The status is this side's role in the file; the peer's OnPeerError picks its opposite list by it
// and stops its own object.
void CTransferManage::SendNftError(void*, std::uint32_t peerUid, std::uint32_t serial, const char* status, int error)
{
    char text[kTextSize];
    if (BuildNtFileError(NextTid().c_str(), m_ownUid, peerUid, static_cast<std::int32_t>(serial), status, error, text,
                         sizeof text))
        SendText(text);
}
