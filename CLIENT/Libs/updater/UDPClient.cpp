/*
 * Exchanges messages over one or several UDP sockets and pairs replies with the requests waiting
 * for them. Each socket's listener thread puts datagrams into pooled nodes and queues them; worker
 * threads check them, join fragments, and either complete a pending request or call the read
 * handler and send back its answer. Raw frames skip the queue and are handled on the listener
 * thread. m_pendingLock guards the waiting requests, and m_socketsLock keeps sockets alive during
 * a send. Start and stop order matters, because listeners use the queue and workers use the socket
 * list.
 */
#include "UDPClient.h"

#include "NetUtils.h"
#include "Queues.h"
#include "UiPump.h"
#include "UpdaterLog.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <unistd.h>

namespace updater {
namespace {

DropLog g_notMessage("updater: dropped a datagram that is not a message");
DropLog g_badCheck("updater: dropped a datagram that failed its check");
DropLog g_badFragment("updater: dropped a datagram with an impossible fragment");
DropLog g_unmatchedReply("updater: dropped a reply that no request waits for");
DropLog g_badRaw("updater: dropped a raw data datagram that failed its check");

// A node starts with the socket index at byte 0, the address at 4, the port at 8 and the size at
// 10; the datagram follows at byte 12.
constexpr int kNodeHeader = 12;

uint32_t RandomWord()
{
    uint32_t value = 0;
    // Repeats until all four bytes arrive, so an interrupted call cannot leave a partly filled
    // value.
    while (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    }
    return value;
}

void PutNodeHeader(uint8_t* node, uint32_t socketIndex, uint32_t address, uint16_t port, uint16_t size)
{
    // Copied byte by byte because a node is a plain byte buffer. The fields stay in this process,
    // so they need no fixed byte order.
    std::memcpy(node, &socketIndex, 4);
    std::memcpy(node + 4, &address, 4);
    std::memcpy(node + 8, &port, 2);
    std::memcpy(node + 10, &size, 2);
}

void GetNodeHeader(const uint8_t* node, uint32_t& socketIndex, uint32_t& address, uint16_t& port, uint16_t& size)
{
    std::memcpy(&socketIndex, node, 4);
    std::memcpy(&address, node + 4, 4);
    std::memcpy(&port, node + 8, 2);
    std::memcpy(&size, node + 10, 2);
}

} // namespace

// ---- TUDPWorkThread

TUDPWorkThread::TUDPWorkThread(TUDPClient& client)
    : m_client(client)
    , m_reply(kMaxMessageSize)
{
}

void TUDPWorkThread::Run()
{
    while (!m_terminated) {
        uint8_t* node = nullptr;
        if (!m_client.m_queue->GetData(node)) {
            // A node can be queued between the empty GetData and this wait, and its notification
            // is then missed. The short timeout limits that delay to 5 ms.
            m_client.WaitForNode(std::chrono::milliseconds(5));
            continue;
        }
        try {
            m_client.ProcessNode(*this, node);
        } catch (const std::exception& e) {
            qCWarning(lcUpdater, "udp worker: message handler failed: %s", e.what());
        }
        // Reached after a failed handler too; otherwise each failure would take one node out of
        // the pool for good.
        if (!m_client.m_queue->FreeBuffer(node))
            m_client.ReportError("FreeMem error");
        ++m_client.m_datagramsProcessed;
    }
}

// ---- TUDPClient

TUDPClient::TUDPClient()
    : m_userId(10 + RandomWord() % 4999990)
    , m_reassembly(std::make_unique<TReassemblyList>())
{
}

TUDPClient::~TUDPClient()
{
    Close();
    std::lock_guard guard(m_pendingLock);
    m_pending.clear();
}

void TUDPClient::SetDefaultPort(int port)
{
    // Ignored while open, since the sockets have already been bound from the old value.
    if (!m_active)
        m_defaultPort = port;
}

void TUDPClient::SetTickSource(TickSource ticks)
{
    // Workers use the reassembly list while the client is open, so it may be replaced only when
    // closed.
    if (!m_active)
        m_reassembly = std::make_unique<TReassemblyList>(std::move(ticks));
}

void TUDPClient::SetActive(bool active)
{
    SwitchActive(active, m_active, [this] { Open(); }, [this] { Close(); });
}

std::vector<uint32_t> TUDPClient::LocalAddresses()
{
    std::vector<uint32_t> addresses = m_addressSource ? m_addressSource() : HostAddresses();
    if (addresses.size() > kMaxLocalAddresses)
        addresses.resize(kMaxLocalAddresses);
    return addresses;
}

void TUDPClient::OpenSocket(uint32_t address, int index)
{
    auto socket = std::make_unique<TUDP>();
    socket->SetDefaultIP(address);
    socket->SetEventIndex(index);
    // A server must be found on its configured port, so a taken port is an error there, while a
    // client may move up to the next free one.
    socket->SetAutoIncPort(!m_serverMode);
    socket->SetDefaultPort(static_cast<uint16_t>(m_defaultPort));
    // Taken before the socket is added, so it equals the socket's place in m_sockets, which
    // Dispatch uses to find it again. The event index passed in starts at 1 instead.
    const auto socketIndex = static_cast<uint32_t>(m_sockets.size());
    socket->SetOnUDPRead([this, socketIndex](TUDP& s) { OnSocketRead(s, socketIndex); });
    TUDP* raw = socket.get();
    // The list owns the socket before it opens, so if activation throws, Close still finds and
    // destroys it.
    m_sockets.push_back(std::move(socket));
    raw->SetActive(true);
}

void TUDPClient::Open()
{
    m_dropped = m_badCheck = m_bytesReceived = m_bytesSent = 0;
    m_failedSends = m_datagramsReceived = m_datagramsSent = m_datagramsProcessed = 0;
    // Must exist before any socket opens, because a listener may ask for a node straight away.
    m_queue = std::make_unique<TStaticBufferQueue>(kNodeSize, std::max(m_maxBufferCount, 1));
    {
        std::unique_lock guard(m_socketsLock);
        std::vector<uint32_t> addresses;
        if (m_usedMulIPBind) {
            addresses = LocalAddresses();
            // With fewer than two addresses there is nothing to choose between, so one socket on
            // m_bindAddress is used. The setting stays off for later opens too.
            if (addresses.size() < 2)
                m_usedMulIPBind = false;
        }
        if (m_usedMulIPBind) {
            for (size_t i = 0; i < addresses.size(); ++i)
                OpenSocket(addresses[i], static_cast<int>(i + 1));
        } else {
            OpenSocket(m_bindAddress, 1);
        }
        // Binding may have moved the port up, so the first socket's actual choice is taken over.
        m_defaultPort = m_sockets.front()->DefaultPort();
    }
    // Sends are refused until this is set, which happens only once the socket list is complete.
    m_active = true;
    for (int i = 0; i < std::max(m_workThreadCount, 1); ++i) {
        auto worker = std::unique_ptr<TUDPWorkThread>(new TUDPWorkThread(*this));
        TUDPWorkThread* raw = worker.get();
        raw->m_thread = std::thread([raw] { raw->Run(); });
        m_workers.push_back(std::move(worker));
    }
    if (m_usedMulIPBind) {
        m_refreshStop = false;
        m_refresh = std::thread([this] { RefreshLoop(); });
    }
}

// Stops the refresh thread and the workers first, then the sockets, and only then frees what their
// threads used. Setting m_active to false also ends the wait of every running Request.
void TUDPClient::Close()
{
    m_active = false;
    m_replied.notify_all();
    {
        std::lock_guard guard(m_refreshLock);
        // Changed under the lock so that the refresh thread cannot miss the wake-up between
        // testing the flag and starting to wait.
        m_refreshStop = true;
    }
    m_refreshWake.notify_all();
    if (m_refresh.joinable())
        m_refresh.join();
    // All workers are told to stop before the first join, so they finish side by side and not one
    // after another.
    for (auto& worker : m_workers)
        worker->m_terminated = true;
    m_nodeReady.notify_all();
    for (auto& worker : m_workers) {
        if (worker->m_thread.joinable())
            worker->m_thread.join();
    }
    m_workers.clear();
    {
        // The exclusive lock waits for running sends to finish. Destroying the sockets then joins
        // their listener threads.
        std::unique_lock guard(m_socketsLock);
        m_sockets.clear();
    }
    // Listeners take nodes from the queue until their sockets are gone, so it cannot be freed
    // earlier.
    m_queue.reset();
    m_reassembly->Clear();
}

void TUDPClient::RefreshLoop()
{
    std::unique_lock guard(m_refreshLock);
    int waits = 0;
    while (!m_refreshStop && !StopRequested()) {
        // The wait is cut into pieces because the external stop flag gives no notification; the
        // filters are looked at only after kRefreshWaits of them.
        m_refreshWake.wait_for(guard, std::chrono::milliseconds(kRefreshWaitMs));
        if (m_refreshStop || StopRequested())
            return;
        if (++waits < kRefreshWaits)
            continue;
        waits = 0;
        // Needs no m_socketsLock: the list is filled before this thread starts and cleared after
        // it is joined.
        for (auto& socket : m_sockets)
            socket->RefreshPeerFilter();
    }
}

bool TUDPClient::StopRequested() const
{
    return m_stopFlag && m_stopFlag->load();
}

void TUDPClient::ReportError(const std::string& message)
{
    qCWarning(lcUpdater, "udp client: %s", message.c_str());
    if (m_onError)
        m_onError(*this, message);
}

bool TUDPClient::WaitForNode(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(m_nodeLock);
    // There is no condition to test here, so a spurious wake-up also returns true. The caller has
    // to look at the queue again either way.
    return m_nodeReady.wait_for(guard, timeout) == std::cv_status::no_timeout;
}

TUDP* TUDPClient::DefaultSocket()
{
    std::shared_lock guard(m_socketsLock);
    // The pointer stays valid only until Close clears the list, since the lock ends with this
    // call.
    return m_sockets.empty() ? nullptr : m_sockets.front().get();
}

void TUDPClient::OnSocketRead(TUDP& socket, uint32_t index)
{
    uint8_t* node = nullptr;
    int size = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    // With no free node the datagram is still read and thrown away; left in the socket, it would
    // make the listener's poll return again without pause.
    if (!m_queue->AllocBuffer(node)) {
        uint8_t scratch[kNodeDataSize];
        socket.ReceiveFrom(scratch, kNodeDataSize, size, address, port);
        ++m_dropped;
        return;
    }
    const bool read = socket.ReceiveFrom(node + kNodeHeader, kNodeDataSize, size, address, port);
    // Size 0 also covers datagrams that ReceiveFrom discarded, and it protects the look at data[0]
    // below.
    if (!read || size == 0) {
        if (!m_queue->FreeBuffer(node))
            ReportError("FreeMem error");
        return;
    }
    m_bytesReceived += static_cast<uint64_t>(size);
    ++m_datagramsReceived;
    const uint8_t* data = node + kNodeHeader;
    // The handler gets a pointer into the node, which is freed right after the call, so it must
    // copy whatever it wants to keep.
    if (data[0] == kFrameRaw) {
        if (!VerifyRawDatagram(data, static_cast<size_t>(size)))
            g_badRaw.Note();
        else if (m_onFtpData)
            m_onFtpData(socket, data + kRawHeaderSize, size - static_cast<int>(kRawHeaderSize), address, port);
        m_queue->FreeBuffer(node);
        return;
    }
    PutNodeHeader(node, index, address, port, static_cast<uint16_t>(size));
    // Lets ChooseSocket answer this peer through the socket that has heard from it.
    if (m_usedMulIPBind)
        socket.RememberPeer(address);
    // A node the queue did not accept still belongs to this method and must go back to the pool.
    if (!m_queue->PutData(node)) {
        m_queue->FreeBuffer(node);
        ReportError("UDPRead: InsertNode faild!");
        return;
    }
    m_nodeReady.notify_one();
}

void TUDPClient::ProcessNode(TUDPWorkThread& worker, const uint8_t* node)
{
    uint32_t socketIndex = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    uint16_t size = 0;
    GetNodeHeader(node, socketIndex, address, port, size);
    uint8_t datagram[kNodeDataSize];
    // The limit keeps the copy inside the stack buffer whatever size the node header holds.
    std::memcpy(datagram, node + kNodeHeader, std::min<size_t>(size, kNodeDataSize));
    DatagramHeader header;
    const DatagramError error = OpenMessageDatagram(datagram, std::min<size_t>(size, kNodeDataSize), header);
    switch (error) {
    case DatagramError::None: break;
    case DatagramError::CheckFailed:
        ++m_badCheck;
        g_badCheck.Note();
        return;
    case DatagramError::BadFragment: g_badFragment.Note(); return;
    default: g_notMessage.Note(); return;
    }
    const uint8_t* data = datagram + kDatagramHeaderSize;
    // The subtraction would wrap for a size below the header's, so it must stay behind the check
    // by OpenMessageDatagram.
    const size_t dataSize = size - kDatagramHeaderSize;
    if (header.fragmentCount == 1) {
        Dispatch(worker, header, data, dataSize, address, port, socketIndex);
        return;
    }
    std::vector<uint8_t> message;
    // Only the fragment that completes the message leads to a dispatch; until then the worker
    // moves on to the next node.
    if (m_reassembly->AddFragment(address, port, header, data, dataSize, message) == TReassemblyList::Result::Complete)
        Dispatch(worker, header, message.data(), message.size(), address, port, socketIndex);
}

void TUDPClient::MatchReply(const DatagramHeader& header, const uint8_t* data, size_t size, uint32_t address,
                            uint16_t port)
{
    std::lock_guard guard(m_pendingLock);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        PendingRequest& p = **it;
        // A reply counts only from the address and port the request went to.
        if (p.messageNumber != header.messageNumber || p.address != address || p.port != port)
            continue;
        // A reply longer than the caller's buffer is cut: 1500 bytes into a capacity of 1024 give
        // a replySize of 1024.
        const auto copied = static_cast<int32_t>(std::min<size_t>(size, static_cast<size_t>(p.capacity)));
        if (copied > 0)
            std::memcpy(p.buffer, data, static_cast<size_t>(copied));
        p.replySize = copied;
        p.replied = true;
        // Copying, marking and removing happen under one lock, so Request sees the whole reply or
        // none, and a repeated reply no longer finds an entry.
        m_pending.erase(it);
        // All requests share one condition variable, so each waiter is woken and checks its own
        // entry.
        m_replied.notify_all();
        return;
    }
    g_unmatchedReply.Note();
}

void TUDPClient::Dispatch(TUDPWorkThread& worker, const DatagramHeader& header, const uint8_t* data, size_t size,
                          uint32_t address, uint16_t port, uint32_t socketIndex)
{
    // An answer carries the kind, user id and number of its request, so a request-kind message
    // with our own id is a reply to us. Number 0 is excluded because it stands for no number.
    if ((header.kind & kKindRequest) && header.userId == m_userId && header.messageNumber > 0) {
        MatchReply(header, data, size, address, port);
        return;
    }
    if (!m_onRead)
        return;
    // Read without m_socketsLock, because the list does not change while workers run.
    TUDP* socket = socketIndex < m_sockets.size() ? m_sockets[socketIndex].get() : nullptr;
    TRecvData received;
    received.data = data;
    received.size = static_cast<int32_t>(size);
    // Each worker has its own reply buffer, so handlers on different workers do not overwrite each
    // other's answers. The handler writes there and sets replySize; zero or less sends nothing.
    received.replyBuffer = worker.m_reply.data();
    received.replyCapacity = static_cast<int32_t>(worker.m_reply.size());
    received.senderUserId = header.userId;
    received.messageNumber = header.messageNumber;
    received.senderAddress = address;
    received.senderPort = port;
    received.kind = header.kind;
    received.socket = socket;
    m_onRead(worker, received);
    if (received.replySize <= 0)
        return;
    const size_t replySize = std::min<size_t>(static_cast<size_t>(received.replySize), worker.m_reply.size());
    // Repeating kind, user id and number is what lets the requester match the answer. It leaves
    // through the socket the request came in on, as the requester checks address and port.
    SendMessage(header.kind, header.userId, header.messageNumber, worker.m_reply.data(), replySize, address, port,
                socket);
}

// The caller must hold m_socketsLock, as SendMessage and SendDatagram do. With several sockets the
// first one that knows the peer wins, and an unknown peer gets the first socket if it is active.
TUDP* TUDPClient::ChooseSocket(uint32_t address)
{
    if (m_sockets.empty())
        return nullptr;
    if (m_usedMulIPBind) {
        for (auto& socket : m_sockets) {
            if (socket->IsKnownPeer(address))
                return socket.get();
        }
    }
    TUDP* first = m_sockets.front().get();
    return first->Active() ? first : nullptr;
}

bool TUDPClient::SendRaw(TUDP* socket, uint32_t address, uint16_t port, const uint8_t* bytes, size_t count)
{
    // Refused before the counters, so an unusable target does not count as a failed send.
    if (address == 0 || port == 0)
        return false;
    TUDP* via = socket ? socket : ChooseSocket(address);
    if (!via || !via->SendTo(address, port, bytes, static_cast<int>(count))) {
        ++m_failedSends;
        return false;
    }
    ++m_datagramsSent;
    m_bytesSent += count;
    return true;
}

bool TUDPClient::SendMessage(uint8_t kind, uint32_t userId, uint32_t messageNumber, const uint8_t* data, size_t size,
                             uint32_t address, uint16_t port, TUDP* socket)
{
    const auto datagrams = BuildMessageDatagrams(kind, userId, messageNumber, data, size);
    if (datagrams.empty())
        return false;
    // Shared, so that several threads can send at once while Close still has to wait before
    // destroying the sockets.
    std::shared_lock guard(m_socketsLock);
    if (!m_active)
        return false;
    for (const auto& d : datagrams) {
        // Gives up at the first failure, since a message lacking one fragment cannot be completed.
        if (!SendRaw(socket, address, port, d.data(), d.size()))
            return false;
    }
    return true;
}

// Takes m_pendingLock itself, so it must not be called with that lock held.
uint32_t TUDPClient::NextMessageNumber()
{
    // Random rather than counted, so that a reply cannot be forged by guessing the next number.
    std::lock_guard guard(m_pendingLock);
    for (;;) {
        const uint32_t number = RandomWord();
        // Zero is kept free because Request takes it as a wish for a new number and Dispatch does
        // not treat it as a reply.
        if (number == 0)
            continue;
        const bool taken = std::any_of(m_pending.begin(), m_pending.end(),
                                       [number](const auto& p) { return p->messageNumber == number; });
        if (!taken)
            return number;
    }
}

bool TUDPClient::SendTo(uint32_t address, uint16_t port, const uint8_t* data, int32_t size)
{
    if (size <= 0)
        return false;
    const auto length = static_cast<size_t>(size);
    // Fragments need a number that tells their message from others during reassembly; a message in
    // a single datagram goes out with 0.
    const uint32_t number = FragmentCountFor(length) > 1 ? NextMessageNumber() : 0;
    return SendMessage(0, m_userId, number, data, length, address, port, nullptr);
}

bool TUDPClient::SendDatagram(uint32_t address, uint16_t port, TUDP* socket, const uint8_t* bytes, int32_t count)
{
    if (!bytes || count <= 0)
        return false;
    std::shared_lock guard(m_socketsLock);
    if (!m_active)
        return false;
    // Compares the pointer without following it, so one that is no longer in the list is refused.
    if (socket && std::none_of(m_sockets.begin(), m_sockets.end(), [socket](auto& s) { return s.get() == socket; }))
        return false;
    return SendRaw(socket, address, port, bytes, static_cast<size_t>(count));
}

// Sends a request and blocks until its reply, the timeout, a close or a stop. The reply is written
// into replyBuffer by a worker thread, so the buffer must stay valid until this returns.
bool TUDPClient::Request(uint32_t address, uint16_t port, const uint8_t* sendData, int32_t sendSize,
                         uint8_t* replyBuffer, int32_t replyCapacity, int32_t& replySize, uint32_t userId,
                         uint32_t messageNumber, uint32_t timeoutMs)
{
    replySize = 0;
    if (!m_active || sendSize <= 0 || (!replyBuffer && replyCapacity > 0))
        return false;
    auto pending = std::make_shared<PendingRequest>();
    pending->messageNumber = messageNumber ? messageNumber : NextMessageNumber();
    pending->address = address;
    pending->port = port;
    pending->buffer = replyBuffer;
    pending->capacity = std::max(replyCapacity, 0);
    const auto forget = [&] {
        std::lock_guard guard(m_pendingLock);
        m_pending.remove(pending);
    };
    {
        std::lock_guard guard(m_pendingLock);
        // Registered before sending, because a worker may receive the reply before SendMessage has
        // even returned.
        m_pending.push_back(pending);
    }
    if (!SendMessage(kKindRequest, userId ? userId : m_userId.load(), pending->messageNumber, sendData,
                     static_cast<size_t>(sendSize), address, port, nullptr)) {
        forget();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool uiThread = OnUiThread();
    const auto finished = [&] {
        // Evaluated with m_pendingLock held, since a worker sets replied under that lock.
        return pending->replied || !m_active || StopRequested() || std::chrono::steady_clock::now() >= deadline;
    };
    std::unique_lock guard(m_pendingLock);
    while (!finished()) {
        if (uiThread) {
            // The lock is released while events run, so that workers can store the reply and an
            // event handler can start a request of its own.
            guard.unlock();
            PumpUiEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            guard.lock();
        } else {
            // Waits in short steps because neither the deadline nor the external stop flag sends a
            // notification.
            m_replied.wait_for(guard, std::chrono::milliseconds(10));
        }
    }
    // Once off the list no late reply can touch the caller's buffer.
    m_pending.remove(pending);
    // Tests the reply and not the reason for leaving the loop, so one that arrives just as the
    // time runs out still counts.
    if (!pending->replied)
        return false;
    replySize = pending->replySize;
    return true;
}

// Copies the counters one by one while traffic goes on, so they need not belong to the same
// instant. Raw frames count as received but not as processed, so those two totals can differ for
// good.
TUDPClientCounters TUDPClient::Counters() const
{
    TUDPClientCounters c;
    c.dropped = m_dropped;
    c.badCheck = m_badCheck;
    c.bytesReceived = m_bytesReceived;
    c.bytesSent = m_bytesSent;
    c.failedSends = m_failedSends;
    c.datagramsReceived = m_datagramsReceived;
    c.datagramsSent = m_datagramsSent;
    c.datagramsProcessed = m_datagramsProcessed;
    return c;
}

} // namespace updater
