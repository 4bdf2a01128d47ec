// One signed-in side of the file transfer benchmark, in a process of its own as a user's program is: the
// peer UDP channel on 127.0.0.1 with its listener, the direct link to the other side, and the transfer
// manager whose send callback and datagrams go the way the program's peer services wire them
// (CTransferLinks, CTransferLinkSink on CPeerLinks). bench/PeerTransferBench.cpp runs two and passes
// the "NTFile" messages between them as the server would.
//
// Arguments: own uid, peer uid, file serial, file path, file length, "send" or "recv", and for the sender
// the share of its datagrams to drop once the transfer starts. Prints "PORT <channel port>", "LINK <state>",
// "NFT <message>" for every message to pass on, "DONE" when the receiver has the whole file and "CPU
// <seconds>" (process time since GO) at QUIT. Takes on standard input: PEER <port>, NFT <message>, GO, QUIT.

#include "CTransferManage.h"
#include "PeerAddressBook.h"
#include "PeerLinks.h"
#include "PeerUdpChannel.h"
#include "PeerUdpSocket.h"
#include "RelayedPeerHandlers.h"
#include "ServerEvents.h"
#include "TransferLinkSink.h"
#include "TransferLinks.h"
#include "TransferReaper.h"
#include "WindowTable.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::mutex g_printLock;

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_printLock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Options {
    std::uint32_t uid = 0;
    std::uint32_t peer = 0;
    std::int32_t serial = 0;
    std::string path;
    std::uint32_t length = 0;
    bool sending = false;
    double loss = 0;
};

// The side: what the main window and its peer services do for transfers, nothing more.
class CTransferPeer final : public IWindowReceiver, public IPeerLinkOwner, public TransferManageHost {
public:
    explicit CTransferPeer(const Options& options) : m_options(options) {}

    ~CTransferPeer() override
    {
        m_sink.reset();
        m_manager.Stop();
        m_links.Forget();
        UdpChannelStop(PeerChannelHolder());
        while (!ReapIdle())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    int Start()
    {
        SetUdpChannelBinding(htonl(INADDR_LOOPBACK), 0);
        int port = 0;
        if (!UdpChannelStart(PeerChannelHolder(), &port, m_registration.hwnd(), m_options.uid))
            return 0;
        int status = 0;
        m_links.Listen(PeerChannelHolder(), &status);
        m_manager.Init(m_options.uid, "127.0.0.1", 1, this);
        m_manager.SetSendCallback([this](int event, const TransferSendRecord& record) {
            return m_transferLinks.OnTransferSend(event, record);
        });
        m_sink = std::make_unique<CTransferLinkSink>(m_links, m_manager);
        return status == PEER_LISTENER_OK ? port : 0;
    }

    void Command(const std::string& line)
    {
        const std::size_t blank = line.find(' ');
        const std::string verb = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (verb == "PEER")
            MeetPeer(std::atoi(rest.c_str()));
        else if (verb == "NFT")
            Relayed(rest);
        else if (verb == "GO")
            Go();
        else if (verb == "QUIT")
            Quit();
    }

    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }

    bool IsKnownPeer(std::uint32_t uid) override { return uid == m_options.peer; }

    void OnPeerLinkState(std::uint32_t uid, int state) override
    {
        const PeerConnEntry* entry = m_links.List().FindByUid(uid, PEER_CONN_KIND_ANY);
        m_transferLinks.Set(uid, state == 1 && entry ? entry->connId : 0);
        if (state == 1)
            m_manager.SetPeerConnection(uid, 1);
        else
            m_manager.OnConnectionLost(uid);
        Print("LINK " + std::to_string(state));
    }

    // The transfer datagrams go to the manager through its sink; nothing else comes on the link.
    void OnPeerLinkData(std::uint32_t, const PeerLinkDatagram&) override {}

    int SendNftText(const char* text) override
    {
        std::string line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        NtFileRecord record;
        const bool done = ReadNtFileRecord(line.c_str(), record) && std::strcmp(record.subcmd, "pOk") == 0;
        Print("NFT " + line);
        if (done && !m_options.sending)
            Print("DONE");
        return 1;
    }

    void RequestPeerLink(std::uint32_t uid) override
    {
        if (m_peerPort != 0)
            m_links.ConnectPeerLink(uid, htonl(INADDR_LOOPBACK), m_peerPort, PEER_LISTEN_SHORT_ID);
    }

    int IsPeerReached(std::uint32_t) override { return m_peerPort != 0 ? 1 : 0; }
    void PingPeer(std::uint32_t) override {}

private:
    void MeetPeer(int port)
    {
        m_peerPort = port;
        AnnouncePeerAddress(m_options.peer, htonl(INADDR_LOOPBACK), port);
        m_manager.SetPeerLink(m_options.peer, htonl(INADDR_LOOPBACK), static_cast<std::uint32_t>(port), 1);
        if (m_options.sending)
            m_links.ConnectPeerLink(m_options.peer, htonl(INADDR_LOOPBACK), port, PEER_LISTEN_SHORT_ID);
    }

    void Relayed(const std::string& text)
    {
        NtFileRecord record;
        if (ReadNtFileRecord(text.c_str(), record))
            m_manager.OnNftMessage(record);
    }

    void Go()
    {
        m_started = ProcessSeconds();
        if (!m_options.sending) {
            m_manager.AddRecvFile(m_options.peer, m_options.serial, m_options.path.c_str(), m_options.length, 0, 0);
            return;
        }
        SetPeerUdpSendLoss(m_options.loss, 47);
        m_manager.AddSendFile(m_options.peer, m_options.serial, m_options.path.c_str(), 0,
                              static_cast<std::int32_t>(m_options.length), 0);
    }

    // A received file takes its name when polled, as the window that shows it polls; its "pOk" went a
    // moment before its state changed.
    void Quit()
    {
        SetPeerUdpSendLoss(0, 0);
        const double cpu = ProcessSeconds() - m_started;
        for (int i = 0; !m_options.sending && i < 5000; ++i) {
            if (m_manager.GetRecvFileState(m_options.peer, m_options.serial) != 2)
                break;
            QThread::msleep(1);
        }
        Print("CPU " + std::to_string(cpu));
        QCoreApplication::quit();
    }

    Options m_options;
    int m_peerPort = 0;
    double m_started = 0;
    CTransferLinks m_transferLinks;
    CTransferManage m_manager;
    CPeerLinks m_links{*this};
    std::unique_ptr<CTransferLinkSink> m_sink;
    QObject m_object;
    CWindowRegistration m_registration{*this, m_object};
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 7)
        return 2;
    Options options;
    options.uid = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    options.peer = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    options.serial = std::atoi(argv[3]);
    options.path = argv[4];
    options.length = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10));
    options.sending = std::strcmp(argv[6], "send") == 0;
    options.loss = argc > 7 ? std::atof(argv[7]) : 0.0;

    CTransferPeer peer(options);
    const int port = peer.Start();
    Print("PORT " + std::to_string(port));
    if (port == 0)
        return 1;

    // Standard input read by hand: a stream's buffer would hide lines from the notifier.
    std::string pending;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char buffer[65536];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            peer.Command(line);
        }
    });
    return QCoreApplication::exec();
}
