/*
 * Joins a signed-in user's file transfers, chat pictures and call media to the direct links
 * between peers and to the relay server. Start builds the transfer manager and the picture queue
 * on top of it, Stop takes them down from the top, and handlers that need the manager check
 * whether it is there. Incoming records and packets are sorted by command or message and passed to
 * the manager, the media relay or the file exchange tasks. Sends from transfer threads are moved
 * to the window thread.
 */
#include "PeerServices.h"

#include "BinaryDatagram.h"
#include "CAvRelay.h"
#include "ChatPictureQueue.h"
#include "ComponentLine.h"
#include "DirectTransferSession.h"
#include "FexTable.h"
#include "PeerPing.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "VirConnApi.h"

#include <QLoggingCategory>
#include <QThread>

#include <cstring>

Q_LOGGING_CATEGORY(lcTransferServices, "vorlan.main.transfers")

namespace {

constexpr std::uint32_t kSerialWrap = 900000000;
constexpr int kListenerShortId = 6;
// The type and serial words that every file exchange packet starts with.
constexpr int kFexMinimumPacket = 8;

} // namespace

CPeerServices::CPeerServices(IPeerServicesHost& host) : CPeerChannelServices(host), m_host(host) {}

CPeerServices::~CPeerServices()
{
    // Stopped here, while the members it uses still exist; after an earlier Stop the pointers are
    // null and those steps are skipped.
    Stop();
}

void CPeerServices::InitMediaHub(HWND owner)
{
    m_media.Init(owner);
}

void CPeerServices::SetEchoCancel(bool on)
{
    if (CAvRelay* hub = m_media.Hub())
        hub->SetEchoCancel(on);
}

void CPeerServices::DeleteMediaHub()
{
    m_media.Delete();
}

void CPeerServices::Start(std::uint32_t loginUid, HWND owner)
{
    CPeerChannelServices::Start(loginUid, owner);
    m_media.SetOwnUid(loginUid);
    m_avRelay.SetOwner(loginUid, RequestWindow());
    m_media.SetRelay(&m_avRelay);
    // A manager that is already there stays, with its queue and callbacks; only the uid and the
    // relay wiring above are renewed.
    if (m_transfers)
        return;
    m_transfers = std::make_unique<CTransferManage>();
    m_transfers->Init(loginUid, m_relayHost.c_str(), m_relayPort, this);
    m_transfers->SetSendCallback(
        [this](int event, const TransferSendRecord& record) { return m_transferLinks.OnTransferSend(event, record); });
    // The message is copied into the closure because a send from a transfer thread runs later,
    // when the caller's reference may be gone.
    m_transfers->SetSessionSender([this](const DirectTransferMessage& message) {
        return SendOnWindowThread([message] { return SendDirectTransferMessage(message); });
    });
    m_transferSink = std::make_unique<CTransferLinkSink>(Links(), *m_transfers);
    m_pictureTransfers = std::make_unique<CTransferManagePictures>(*m_transfers);
    m_pictures = std::make_unique<CChatPictureQueue>(m_pictureTransfers.get());
    m_pictures->SetLoginUser(loginUid);
    // Made reachable last, once it has its manager and user; Stop withdraws it before anything is
    // destroyed.
    SetChatPictureQueue(m_pictures.get());
}

void CPeerServices::Stop()
{
    if (m_pictures) {
        SetChatPictureQueue(nullptr);
        m_pictures->ClearScreenCache();
        m_pictures.reset();
        m_pictureTransfers.reset();
    }
    m_transferSink.reset();
    if (m_transfers) {
        m_transfers->Stop();
        m_transfers.reset();
    }
    // Cleared only after the manager has stopped, since its send callback works through this
    // table.
    m_transferLinks.Clear();
    // The texts that waited for their pictures and the media relay sessions were the signed-out user's.
    ForgetReceivedPictures();
    m_avRelay.CloseAllSessions();
    CPeerChannelServices::Stop();
}

void CPeerServices::SetRelayServer(const char* address, int port)
{
    // Kept as well as passed on, so the call works before or after Start; a null address is stored
    // as an empty string.
    m_relayHost = address ? address : "";
    m_relayPort = port;
    m_avRelay.SetRelayServer(m_relayHost.c_str(), m_relayPort);
    if (m_transfers)
        m_transfers->SetRelayServer(m_relayHost.c_str(), m_relayPort);
}

void CPeerServices::FexInit(std::uint32_t loginUid)
{
    ::FexInit(loginUid);
}

void CPeerServices::FexShutdown()
{
    ::FexShutdown();
}

void CPeerServices::ClearPeerLink(std::uint32_t uid)
{
    if (m_transfers)
        m_transfers->SetPeerLink(uid, 0, 0, 0);
}

void CPeerServices::CloseIdlePeerLinks()
{
    if (!m_pictures || m_host.ConferenceRunning())
        return;
    // The predicate names the links that must stay: those with a chat window, waiting pictures or
    // running files. A result of 0 means no link is to be closed.
    const std::uint32_t idle = Links().List().TakeIdleLink([this](std::uint32_t uid) {
        return m_host.HasChatWindow(uid) || !m_pictures->IsIdle(uid) || (m_transfers && m_transfers->HasRunningFiles(uid));
    });
    // The close reports back through the link's events: the transfer engine and the windows hear of it.
    if (idle != 0)
        VirConnClose(idle, 1);
}

std::uint32_t CPeerServices::NextSerial()
{
    // The lock keeps two threads from drawing the same number. Serials run from 1 to 900000001:
    // 900000000 is not above the limit and still counts up, the call after that resets to 0 and
    // returns 1, so 0 is never handed out.
    std::lock_guard<std::mutex> lock(m_serialLock);
    if (m_serial > kSerialWrap)
        m_serial = 0;
    return ++m_serial;
}

int CPeerServices::OnNtFile(const NtFileRecord& record)
{
    // The queue starts a waiting picture's send before the manager answers the request for it.
    if (m_pictures)
        m_pictures->OnTransferMessage(record);
    return m_transfers ? m_transfers->OnNftMessage(record) : 0;
}

int CPeerServices::OpenMediaRelay(std::uint32_t peerUid)
{
    const int result = m_avRelay.OpenSession(peerUid);
    m_media.UseRelaySession(peerUid);
    return result;
}

int CPeerServices::UseMediaRelay(std::uint32_t peerUid, bool open, std::function<void(std::uint32_t)> onClosed)
{
    if (open)
        OpenMediaRelay(peerUid);
    else
        m_media.UseRelaySession(peerUid);
    m_avRelay.SetStateCallback(
        peerUid, [onClosed = std::move(onClosed)](std::uint32_t peer, void*) {
            if (onClosed)
                onClosed(peer);
        },
        nullptr);
    return 1;
}

LRESULT CPeerServices::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_AVTCP_NOTIFY)
        return CPeerChannelServices::OnWindowMessage(msg, wParam, lParam);
    // lParam is a pointer to text for this event and a peer uid for the others, so the cast
    // depends on wParam being checked first.
    if (wParam == AVTCP_SEND_TO_SERVER)
        SendNftText(reinterpret_cast<const char*>(lParam));
    else
        m_host.OnMediaRelayEvent(static_cast<std::uint32_t>(lParam), static_cast<int>(wParam));
    return 0;
}

int CPeerServices::OnDirectTransfer(const DirectTransferRecord& record)
{
    if (std::strcmp(record.cmd, "avtcp") == 0) {
        const int handled = m_avRelay.OnRelayCommand(record);
        m_media.UseRelaySession(record.src);
        return handled;
    }
    return m_transfers ? m_transfers->ProcessTcpTransPacket(record) : 0;
}

int CPeerServices::OnFileExchange(const char* packet, int length, std::uint32_t address, int port)
{
    if (!packet || length < kFexMinimumPacket) {
        qCWarning(lcTransferServices) << "file exchange datagram of" << length << "bytes dropped";
        return 0;
    }
    // The task that expects this address and port takes it, whatever uid the packet names.
    return FexOnDirectPacket(packet, length, address, port);
}

int CPeerServices::OnRelayedFileExchange(std::uint32_t src, const char* packet, int length)
{
    if (!packet || length < kFexMinimumPacket) {
        qCWarning(lcTransferServices) << "relayed file exchange packet of" << length << "bytes dropped";
        return 0;
    }
    // The server vouched for src: the packet goes to the relayed task of that peer, whatever it claims.
    return FexOnRelayedPacket(src, packet, length);
}

void CPeerServices::OnFileExchangeAnswer(std::uint32_t peerUid, int passedOn)
{
    FexSignalTask(0, peerUid, 1, passedOn ? 1 : 0);
}

void CPeerServices::OnPeerLinkChanged(std::uint32_t uid, int state)
{
    const PeerConnEntry* entry = Links().List().FindByUid(uid, PEER_CONN_KIND_ANY);
    // Any state but 1, or a link missing from the list, is stored as 0. The table changes before
    // the manager hears, so a send it starts at once finds the new link.
    m_transferLinks.Set(uid, state == 1 && entry ? entry->connId : 0);
    if (!m_transfers)
        return;
    if (state == 1)
        m_transfers->SetPeerConnection(uid, 1);
    else
        m_transfers->OnConnectionLost(uid);
}

void CPeerServices::OnPeerConfirmed(std::uint32_t uid, std::uint32_t address, int port)
{
    CPeerChannelServices::OnPeerConfirmed(uid, address, port);
    if (m_transfers)
        m_transfers->SetPeerLink(uid, address, static_cast<std::uint32_t>(port), 1);
}

// A send made on the window thread returns its own result; from another thread the 1 only means
// queued, and the outcome is not reported back. The thread meant is the one that constructed this
// object, as m_sendContext belongs to it.
int CPeerServices::SendOnWindowThread(std::function<int()> send)
{
    // The server connection belongs to the window thread; the transfer threads' reports wait their turn.
    if (QThread::currentThread() == m_sendContext.thread())
        return send();
    QMetaObject::invokeMethod(&m_sendContext, [send = std::move(send)] { send(); }, Qt::QueuedConnection);
    return 1;
}

int CPeerServices::SendNftText(const char* text)
{
    if (!text)
        return 0;
    // Copied because the caller's text may be gone when the queued send runs.
    return SendOnWindowThread([copy = std::string(text)] { return SendComponentLine(copy.c_str()) > 0 ? 1 : 0; });
}

void CPeerServices::RequestPeerLink(std::uint32_t peerUid)
{
    std::uint32_t address = 0;
    int port = 0;
    if (!m_host.PeerAddress(peerUid, address, port))
        return;
    if (!Links().ConnectPeerLink(peerUid, address, port, kListenerShortId))
        qCInfo(lcTransferServices) << "no direct link to" << peerUid << "could be opened";
}

int CPeerServices::IsPeerReached(std::uint32_t peerUid)
{
    if (!Ping())
        return 0;
    // Three answers: -1 after a failed check, otherwise whether an address is known; 0 also stands
    // for having no ping object.
    return Ping()->State(peerUid) == PEER_PING_FAILED ? -1 : Ping()->HasAddress(peerUid);
}

void CPeerServices::PingPeer(std::uint32_t peerUid)
{
    if (Ping())
        Ping()->PingPeer(peerUid);
}
