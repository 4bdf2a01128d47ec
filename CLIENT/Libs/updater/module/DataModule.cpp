/*
 * Joins the UDP socket, the server session, the shared-file list and the download tasks into one
 * updater client. The constructor links them by callbacks and starts the keep-alive thread, which
 * opens the socket, logs in and then keeps the session alive. Incoming datagrams are dispatched by
 * command number to the session, the share list or the tasks; a finished download comes back to be
 * reported, shared and, for an update, passed to the owner's handler. m_closing is the stop flag
 * shared by these parts, and m_handlerLock guards the owner's handlers and the signature file
 * name.
 */
#include "DataModule.h"

#include "DownTask.h"
#include "DownloadReport.h"
#include "Ed2kLink.h"
#include "FieldCodec.h"
#include "FileUtils.h"
#include "GbkText.h"
#include "NetUtils.h"
#include "ServerAddrManager.h"
#include "ShareFilesManager.h"
#include "SysInfo.h"
#include "SysOpt.h"
#include "TempFileList.h"
#include "TempFileTimer.h"
#include "UpdaterLog.h"
#include "WebNames.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <arpa/inet.h>

namespace updater {
namespace {

constexpr uint32_t kKeepAliveMs = 20000;
constexpr uint32_t kKeepAliveBehindNatMs = 60000;
constexpr uint32_t kWaitStepMs = 500;
constexpr int64_t kShareAgeHours = 12;
constexpr int32_t kMinUpSpeed = 40;
constexpr int32_t kMinUpTasks = 2;
constexpr uint32_t kReportGroup = 4;
constexpr uint8_t kKindUpdate = 1;
constexpr uint8_t kKindNamed = 2;

DropLog g_shortQueryReply("shop query reply of 5 bytes or less; answered empty");

std::string AddressToDotted(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    // The value is already in network byte order, as s_addr needs it: on a little-endian machine
    // 0x0100007F gives 127.0.0.1.
    in.s_addr = address;
    return ::inet_ntop(AF_INET, &in, text, sizeof text) ? text : "";
}

// Days since 1899-12-30 of a time in seconds since 1970.
double UnixToDateTime(int64_t seconds)
{
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, so 43200 seconds gives 25569.5,
    // noon on the first day.
    return 25569.0 + static_cast<double>(seconds) / 86400.0;
}

TSessionInfo SessionInfoOf(const ClientSession& s)
{
    TSessionInfo info;
    info.userId = s.UserId;
    info.publicAddress = s.PublicAddress;
    info.publicPort = s.PublicPort;
    info.localAddress = s.LocalAddress;
    info.localPort = s.LocalPort;
    info.netMask = s.NetMask;
    info.serverAddress = s.ServerAddress;
    info.serverPort = s.ServerPort;
    info.clientVersion = s.ClientVersion;
    info.natType = s.NatType;
    return info;
}

// Downloads come only from the web and file servers the download code speaks to.
bool TakenAddress(const std::string& address)
{
    const std::string lower = LowerAscii(address);
    for (const char* scheme : {"http://", "https://", "ftp://"}) {
        if (lower.rfind(scheme, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

TKeepLiveThread::TKeepLiveThread(TDM& dm)
    : m_dm(dm)
    , m_thread([this] { Run(); })
{
}

TKeepLiveThread::~TKeepLiveThread()
{
    // The flag and the wake-up must come before the join, which otherwise waits for a loop that
    // has not been told to stop. A login or start in progress is still waited for.
    Terminate();
    if (m_thread.joinable())
        m_thread.join();
}

void TKeepLiveThread::Terminate()
{
    {
        // Setting the flag under the lock means a waiter that has just tested it cannot miss the
        // notification and sleep out its full time.
        std::lock_guard guard(m_lock);
        m_terminated = true;
    }
    m_wake.notify_all();
}

void TKeepLiveThread::Wait(uint32_t ms)
{
    std::unique_lock lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_terminated || m_dm.Closing(); });
}

void TKeepLiveThread::Run()
{
    // An exception that left the thread function would end the whole process, so it is logged here
    // and only the keep-alive stops.
    try {
        m_dm.StartClientSession();
        // Read once, after the start: a NAT type learned later does not change the interval of
        // this thread.
        const uint32_t interval = m_dm.Session().Session().NatType < 2 ? kKeepAliveMs : kKeepAliveBehindNatMs;
        while (!m_terminated && !m_dm.Closing()) {
            TSessionCommands& session = m_dm.Session();
            // A login is tried only with a user id and while offline; the keep-alive is sent on
            // each pass whatever came of it.
            if (session.Session().UserId != 0 && !session.Online() && !session.LoginToServer())
                session.NoteFailedLogin();
            session.SendKeepAlive();
            // Closing sets its flag without waking this thread, so the interval is slept in steps:
            // 20000 ms is 40 steps of 500, and closing is noticed after one step at most.
            for (uint32_t waited = 0; waited < interval && !m_terminated && !m_dm.Closing(); waited += kWaitStepMs)
                Wait(std::min(kWaitStepMs, interval - waited));
        }
    } catch (const std::exception& e) {
        qCWarning(lcUpdater, "keep-alive ended: %s", e.what());
    }
    m_running = false;
}

TDM::TDM(TDataModuleSetup setup)
    : m_setup(std::move(setup))
{
    // File names are appended directly to this folder below, so its trailing separator has to be
    // in place first.
    m_setup.appFolder = IncludeTrailingBackslash(m_setup.appFolder);
    m_options = std::make_unique<TSysOpt>(m_setup.appFolder, "SysOpt.ini");
    m_servers = std::make_unique<TServerAddrManager>(m_setup.appFolder + "bootstap.dat");
    TMD4Digest clientId{};
    TSysInfo().ComputeClientId(clientId);
    m_session = std::make_unique<TSessionCommands>(m_udp, *m_options, *m_servers, clientId);
    m_session->SetRegistrationResolver([this] {
        const uint32_t address = ResolveRegistration(true);
        return address == 0 ? std::string() : AddressToDotted(address);
    });
    m_session->SetOnApplySession([this](const ClientSession& s) { ApplySession(s); });
    // m_share does not exist yet; the callback looks it up when called, so the session must not
    // ask for a republish before the list is created below.
    m_session->SetOnRepublish([this] { m_share->RequestRepublish(false); });
    m_session->SetOnNewVersion([this] {
        std::lock_guard guard(m_handlerLock);
        if (m_onNewVersion)
            m_onNewVersion();
    });
    m_share = std::make_unique<TShareFilesManager>(m_setup.appFolder + "SysLog.dat");
    m_tempFiles = std::make_unique<TTempFileList>(m_setup.appFolder + "TempFile.dat");
    // Starting values: StartClientSession replaces the port when the options hold one, and
    // StartGuarded replaces the id once GetClientUserId returns one that is not 0.
    m_udp.SetUserID(1497538);
    m_udp.SetDefaultPort(5500);
    if (m_setup.bindAddress != 0)
        m_udp.SetBindAddress(m_setup.bindAddress);
    if (m_setup.localAddresses)
        m_udp.SetLocalAddressSource(m_setup.localAddresses);
    WireUdp();
    WireTasks();
    m_tempTimer = std::make_unique<TTempFileTimer>([this] { ClearTempFileTimerTimer(); });
    // Created last because its thread runs at once and uses the session, the share list, the tasks
    // and the wired callbacks.
    m_keepAlive = std::make_unique<TKeepLiveThread>(*this);
}

TDM::~TDM()
{
    // Set first, so that requests return empty, finished downloads are ignored and the keep-alive
    // loop ends while the parts are taken down. The logout follows while the socket is still open,
    // and only after a completed start.
    m_closing = true;
    m_session->SetClosing(true);
    if (m_started)
        m_session->LogoutFromServer();
    m_tempTimer.reset();
    // This joins the thread before the parts are switched off; the thread might otherwise still be
    // in StartClientSession, switching them on again.
    m_keepAlive.reset();
    m_share->SetActive(false);
    m_tasks.SetActive(false);
    m_udp.SetActive(false);
    m_share.reset();
    m_options->Save();
}

uint32_t TDM::ResolveRegistration(bool secondToo)
{
    // The configured hosts come first and the stored boot address is used only when there are
    // none. The first host that resolves wins: with three hosts, secondToo tries up to three, and
    // without it only the first is tried. The result is 0 when none resolves.
    std::vector<std::string> hosts = m_setup.registrationHosts;
    if (hosts.empty())
        hosts.push_back(m_options->BootIP());
    const size_t tries = secondToo ? hosts.size() : 1;
    for (size_t i = 0; i < tries && i < hosts.size(); ++i) {
        const uint32_t address = DottedToAddress(ResolveHost(hosts[i]));
        if (address != 0)
            return address;
    }
    return 0;
}

// Runs on the keep-alive thread. The order matters: the share list gets its host functions before
// it is activated, and the socket opens before the tasks that send through it. If the socket fails
// to open, m_started stays false, so no logout is sent at closing and the temporary files are left
// alone.
void TDM::StartClientSession()
{
    // Only the first host is tried here, and Request gives up as long as this address is 0.
    m_registrationAddress = ResolveRegistration(false);
    uint32_t publicAddress = 0;
    uint32_t localAddress = 0;
    bool isPrivate = true;
    if (m_setup.localAddresses)
        LocalAddressesOf(m_setup.localAddresses(), publicAddress, localAddress, isPrivate);
    else
        GetLocalAddresses(publicAddress, localAddress, isPrivate);
    uint32_t mask = 0;
    GetNetMask(mask);
    // The port is passed as 0 because the socket is not bound yet; SetLocalPort supplies it below.
    m_session->InitSession(localAddress, 0, mask);

    TShareFilesHost host;
    // These functions read the session at each call, so the share list sees a user id or login
    // that arrives after this point.
    host.ownUserId = [this] { return m_session->Session().UserId; };
    host.online = [this] { return m_session->Online(); };
    host.sessionNumber = [this] { return m_session->SessionNumber(); };
    host.serverTime = [this] { return UnixToDateTime(m_session->ServerTime()); };
    host.findServer = [this](int32_t key, uint32_t group, uint16_t& port, uint32_t& address) {
        return m_servers->FindServer(key, group, port, address);
    };
    host.serverCount = [this](uint32_t group) { return m_servers->ServerCount(group); };
    host.send = [this](uint32_t address, uint16_t port, const uint8_t* body, int32_t size) {
        return m_udp.SendTo(address, port, body, size);
    };
    host.closing = &m_closing;
    m_share->SetHost(std::move(host));
    m_share->SetAgeLimitHours(kShareAgeHours);
    m_share->SetActive(true);

    // The task manager takes its file names in GBK, unlike the option and list files opened in the
    // constructor.
    m_tasks.DownListFileName = Utf8ToGbk(m_setup.appFolder + "downlist.dat");
    m_tasks.EnableBTType = true;
    if (m_options->LocalDefaultPort() != 0)
        m_udp.SetDefaultPort(m_options->LocalDefaultPort());
    m_udp.SetStopFlag(&m_closing);
    m_udp.SetUsedMulIPBind(m_options->MultiIPBind());
    try {
        m_udp.SetActive(true);
    } catch (const std::exception& e) {
        qCWarning(lcUpdater, "the updater's UDP socket did not open: %s", e.what());
        return;
    }
    const uint16_t port = m_udp.DefaultSocket() ? m_udp.DefaultSocket()->BoundPort() : 0;
    m_session->SetLocalPort(port);
    // The port really bound is kept in the options, so that the next start asks for the same one.
    m_options->SetLocalDefaultPort(port);
    m_tasks.SetActive(true);
    ApplySession(m_session->Session());
    StartGuarded();
    m_started = true;
}

// Nothing here may stop the start: the keep-alive loop tries the login again on every pass.
void TDM::StartGuarded()
{
    try {
        const uint32_t registration = ResolveRegistration(true);
        if (registration != 0) {
            // The stored address becomes the host to resolve on a later start when the setup names
            // no registration hosts.
            m_options->SetBootIP(AddressToDotted(registration));
            m_options->SaveBootIP();
        }
        const uint32_t userId = m_session->GetClientUserId(false);
        if (userId != 0) {
            // The id goes to the socket and the session separately, and ApplySession then carries
            // it to the tasks.
            m_udp.SetUserID(userId);
            m_session->SetUserId(userId);
            ApplySession(m_session->Session());
        }
        m_session->RequestServerList();
        if (!m_closing && !m_session->LoginToServer())
            m_session->NoteFailedLogin();
    } catch (const std::exception& e) {
        qCWarning(lcUpdater, "the updater's session did not start: %s", e.what());
    }
}

void TDM::ApplySession(const ClientSession& session)
{
    // The changes below are made on a copy, so the tasks get the filled-in address while the
    // session keeps its own.
    ClientSession s = session;
    // All ones is treated as no address: without a local address the public one stands in,
    // together with its port.
    if (s.LocalAddress == 0xFFFFFFFF && s.PublicAddress != 0xFFFFFFFF) {
        s.LocalAddress = s.PublicAddress;
        s.LocalPort = s.PublicPort;
    }
    if (m_options->ProxyEnabled() && m_udp.DefaultSocket()) {
        m_udp.DefaultSocket()->SetProxyServer(m_options->ProxyIP(), m_options->ProxyPort(), m_options->ProxyUserName(),
                                              m_options->ProxyPassWord());
        m_udp.DefaultSocket()->SetProxyEnabled(true);
    }
    m_tasks.SetSession(SessionInfoOf(s), m_session->SessionNumber());
    // A limit from 1 to 39 is raised to 40, while 0 and negative values pass unchanged. The task
    // count below has no such exception, so 0 becomes 2.
    if (m_options->MaxUpSpeed() > 0 && m_options->MaxUpSpeed() < kMinUpSpeed)
        m_options->SetMaxUpSpeed(kMinUpSpeed);
    if (m_options->MaxUpTaskNum() < kMinUpTasks)
        m_options->SetMaxUpTaskNum(kMinUpTasks);
    // The limits set in WireTasks hold until this point; from here the options decide, apart from
    // the source count.
    m_tasks.MaxUpBandwide = m_options->MaxUpSpeed();
    m_tasks.MaxUpFileCount = m_options->MaxUpTaskNum();
    m_tasks.MaxDownBandwide = m_options->MaxDownSpeed();
    m_tasks.MaxDownTaskCount = m_options->MaxDownTaskNum();
    m_tasks.MaxSourceCount = 10;
}

void TDM::WireUdp()
{
    m_udp.SetOnUDPClientRead([this](TUDPWorkThread&, TRecvData& data) { OnUdpRead(data); });
    m_udp.SetOnUDPClientFTPData([this](TUDP&, const uint8_t* buffer, int32_t length, uint32_t address,
                                       uint16_t port) { m_tasks.AddIncomingData(buffer, length, address, port); });
}

void TDM::OnUdpRead(TRecvData& data)
{
    if (data.size < 4)
        return;
    // The command is the first two bytes, low byte first: 16 followed by 0 is command 16.
    const uint16_t command = static_cast<uint16_t>(data.data[0] | data.data[1] << 8);
    switch (command) {
    case 5:
    case 8:
    case 12:
    case 107:
        m_session->HandleMessage(data);
        return;
    case TShareFilesManager::kCmdPublishReply:
        m_share->HandleLocateFile(data.data, data.size, data.senderAddress, data.senderPort);
        return;
    case 16:
        // A command 16 shorter than 303 bytes is dropped here and does not reach the task manager.
        if (data.size >= 303)
            m_tasks.HandlePeerCommand(command, data.senderPort, data.senderAddress, data.size, data.data);
        return;
    case 17:
    case 18:
    case 19:
    case 21:
    case 23:
    case 25:
        m_tasks.HandlePeerCommand(command, data.senderPort, data.senderAddress, data.size, data.data);
        return;
    default:
        return;
    }
}

// Sets the limits in force before a session is applied and routes the task manager's questions to
// the share list, the server list and the socket. BT stays off until StartClientSession turns it
// on.
void TDM::WireTasks()
{
    m_tasks.MaxDownTaskCount = 5;
    m_tasks.MaxSourceCount = 5;
    m_tasks.MaxSeaFileCount = 5;
    m_tasks.MaxUpFileCount = 3;
    m_tasks.MaxDownBandwide = -1;
    m_tasks.MaxUpBandwide = -1;
    m_tasks.ReadyReadBlockSize = 128;
    m_tasks.DeleteOnCompleted = true;
    m_tasks.EnableBTType = false;
    m_tasks.OnAddDownTask = [this](TTaskManager&, TDownTask& task) {
        // A signature is added with kind 0, so only the package itself is announced as added.
        if (task.Record().kind != kKindUpdate)
            return;
        std::lock_guard guard(m_handlerLock);
        if (m_onUpdateAdded)
            m_onUpdateAdded();
    };
    m_tasks.OnDownFinish = [this](TTaskManager&, TDownTask& task) { DownloadFinished(task); };
    m_tasks.OnLocateFile = [this](TTaskManager&, const TMD4Digest& hash, std::string& name, int64_t& size) {
        m_share->LocateFile(hash, name, size);
    };
    m_tasks.OnIMLocalFile = [this](TTaskManager&, std::string& name, int64_t& size, bool& result) {
        result = m_share->LocateByName(name, size);
    };
    m_tasks.OnGetCmdAddr = [this](TTaskManager&, uint32_t selector, uint16_t group, uint32_t& address,
                                  uint16_t& port, bool& result) {
        result = m_servers->FindServer(static_cast<int32_t>(selector), group, port, address);
    };
    m_tasks.OnDeleteTempFile = [this](TTaskManager&, const std::string& name) { m_tempFiles->Add(name); };
    m_tasks.OnUDPSendBuffer = [this](TTaskManager&, uint32_t address, uint16_t port, const uint8_t* buffer,
                                     int32_t length, bool encrypt, bool& result) {
        result = encrypt ? m_udp.SendTo(address, port, buffer, length)
                         : m_udp.SendDatagram(address, port, nullptr, buffer, length);
    };
    m_tasks.OnUpBTSource = [this](TTaskManager&, const TMD4Digest& hash, bool& result) {
        result = m_share->AnnounceSource(hash);
    };
    m_tasks.OnIsServerAddress = [this](uint32_t address, uint16_t port) { return IsServerAddress(address, port); };
}

bool TDM::IsServerAddress(uint32_t address, uint16_t port)
{
    const ClientSession s = m_session->Session();
    // The login server must match in address and port. The registration address matches on any
    // port, since Request takes the port from the server list according to the kind of request.
    return (address == s.ServerAddress && port == s.ServerPort) || address == m_registrationAddress;
}

void TDM::DownloadFinished(TDownTask& task)
{
    // Tasks the closing program stops report here after the session is gone: nothing to publish then.
    if (m_closing)
        return;
    const TTaskRecord record = task.Record();
    if (record.kind == kKindNamed)
        return;
    // Only a download with a web address is reported; one started from an ed2k link has none and
    // is just shared.
    if (!record.webAddress.empty())
        SendDownloadReport(record);
    m_share->AddShareFile(record.savedFileName, &record.fileHash, record.fileSize);
    std::lock_guard guard(m_handlerLock);
    // The package is known by its kind and the signature by its file name. Both pass, so the
    // handler can be called twice for one update and has to tell them apart by the name it is
    // given.
    if (record.kind != kKindUpdate && record.savedFileName != m_signatureFile)
        return;
    if (m_onUpdateFinished)
        m_onUpdateFinished(record.savedFileName);
}

void TDM::SendDownloadReport(const TTaskRecord& record)
{
    uint16_t port = 0;
    uint32_t address = 0;
    // The user id selects the server within the group; when none is found the report is dropped,
    // and the download is still shared.
    if (!m_servers->FindServer(static_cast<int32_t>(m_session->Session().UserId), kReportGroup, port, address))
        return;
    const std::vector<uint8_t> body = BuildDownloadReport(record, DiskPathOf(record.savedFileName));
    if (!body.empty())
        m_udp.SendTo(address, port, body.data(), static_cast<int32_t>(body.size()));
}

void TDM::ClearTempFileTimerTimer()
{
    // Until the start has completed, the listed files stay where they are.
    if (m_started)
        m_tempFiles->Clear();
}

bool TDM::AddSignatureTask(const std::string& webAddress, const std::string& savedFileName)
{
    {
        std::lock_guard guard(m_handlerLock);
        // Recorded before the task is added, because the download may finish before AddDownTask
        // returns. The name is compared as text with the task's trimmed one, so it must carry no
        // surrounding blanks.
        m_signatureFile = savedFileName;
    }
    return AddDownTask(webAddress, 0, "", 0, 0, savedFileName, "");
}

void TDM::SetOnNewVersion(std::function<void()> handler)
{
    // Handlers are called under this same lock, so once the setter returns, the former handler is
    // neither running on another thread nor called again.
    std::lock_guard guard(m_handlerLock);
    m_onNewVersion = std::move(handler);
}

void TDM::SetOnUpdateAdded(std::function<void()> handler)
{
    std::lock_guard guard(m_handlerLock);
    m_onUpdateAdded = std::move(handler);
}

void TDM::SetOnUpdateFinished(std::function<void(const std::string&)> handler)
{
    std::lock_guard guard(m_handlerLock);
    m_onUpdateFinished = std::move(handler);
}

std::string TDM::Request(int kind, const std::string& text, uint32_t timeoutMs)
{
    // Indexed by kind: 0 uses server group 7, 1 uses 8 and 2 uses 6. Any failure, from a kind out
    // of range to a missing reply, comes back as an empty text.
    static constexpr uint32_t kGroups[] = {7, 8, 6};
    if (kind < 0 || kind > 2 || !m_udp.Active() || m_closing)
        return {};
    uint16_t port = 0;
    uint32_t unused = 0;
    const uint32_t address = m_registrationAddress;
    // Only the port is taken from the server list; the request itself goes to the registration
    // address.
    if (address == 0
        || !m_servers->FindServer(static_cast<int32_t>(m_session->Session().UserId), kGroups[kind], port, unused))
        return {};
    std::vector<uint8_t> reply(kReplyCapacity);
    int32_t replySize = 0;
    if (!m_udp.Request(address, port, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                       reply.data(), kReplyCapacity, replySize, 0, 0, timeoutMs))
        return {};
    // Built by length, not up to a zero byte, because the reply can hold binary bytes.
    return std::string(reinterpret_cast<const char*>(reply.data()), static_cast<size_t>(replySize));
}

bool TDM::RequestFields(int kind, const std::string& text, std::vector<std::string>& list)
{
    list.clear();
    const std::string answer = Request(kind, text, kTextRequestMs);
    if (answer.empty())
        return false;
    // The first four bytes are kept undecoded as the first entry. An answer of exactly four bytes
    // thus gives a list of one and still returns true, so callers must check the size before
    // reading further entries.
    list.push_back(answer.substr(0, 4));
    std::vector<std::string> fields;
    DecodeFields(answer.size() > 4 ? std::string_view(answer).substr(4) : std::string_view(), fields, false, 0);
    list.insert(list.end(), fields.begin(), fields.end());
    return true;
}

void TDM::QueryServer(const char* text, char* reply)
{
    if (!reply)
        return;
    // Set before the request, so each early return leaves an empty text.
    reply[0] = '\0';
    const std::string body = EncodeInt32Text(52) + EncodeField(EncodeInt32Text(551) + (text ? text : ""));
    const std::string answer = Request(0, body, kTextRequestMs);
    if (answer.size() <= 5) {
        if (!answer.empty())
            g_shortQueryReply.Note();
        return;
    }
    // Skips the four leading bytes and decodes just the first field after them.
    std::string rest = answer.substr(4);
    std::string field;
    DecodeField(rest, field);
    // A longer field is cut; the caller's buffer needs kQueryReplyBytes + 1 bytes to leave room
    // for the closing zero.
    const size_t length = std::min(field.size(), kQueryReplyBytes);
    std::memcpy(reply, field.data(), length);
    reply[length] = '\0';
}

bool TDM::AddDownTask(const std::string& webAddress, int64_t fileSize, const std::string& hashText, uint8_t kind,
                      uint8_t hostValue, const std::string& savedFileName, const std::string& referrer)
{
    const std::string address = TrimmedText(webAddress);
    if (LowerAscii(address).rfind("ed2k://", 0) == 0) {
        const auto link = TEd2kLinkManager::ParseLink(address);
        if (!link || link->Kind() != TEd2kFileLink::kFile)
            return false;
        // The link's own name, size and hash replace the arguments. The name comes back in as
        // webAddress and, having no "://", leaves the record without a web address.
        return AddDownTask(link->Name(), link->Size(), link->Hash(), kind, hostValue, savedFileName, referrer);
    }
    TTaskRecord record;
    record.fileSize = fileSize;
    HexToDigest(hashText, record.fileHash);
    // Without a usable hash text the record is flagged, so that the empty digest is not taken for
    // the file's real hash.
    record.hashUnknown = DigestIsEmpty(record.fileHash) ? 1 : 0;
    record.kind = kind;
    record.hostValue = hostValue;
    record.referrer = referrer;
    if (!address.empty() && address.find("://") != std::string::npos) {
        if (!TakenAddress(address)) {
            qCWarning(lcUpdater, "download address with an unknown scheme refused");
            return false;
        }
        record.webAddress = address;
    }
    // The package has a fixed place, and the caller's savedFileName is ignored for it.
    if (kind == kKindUpdate) {
        record.fileName = "UpdateVorlan.zip";
        record.savedFileName = Utf8ToGbk(m_setup.appFolder) + "Update/UpdateVorlan.zip";
    } else {
        record.savedFileName = TrimmedText(savedFileName);
        // The name is what follows the last slash: "a/b.sig" gives "b.sig". A path ending in a
        // slash gives an empty name and is refused below.
        const size_t slash = record.savedFileName.find_last_of('/');
        record.fileName = slash == std::string::npos ? record.savedFileName : record.savedFileName.substr(slash + 1);
    }
    if (record.fileName.empty())
        return false;
    std::error_code ec;
    // The saved name is GBK, so it is turned into a disk path first. A folder that cannot be made
    // is not reported here.
    std::filesystem::create_directories(std::filesystem::path(DiskPathOf(record.savedFileName)).parent_path(), ec);
    m_tasks.AddTask(record);
    // AddTask leaves its outcome in the record, and 2 is the one value treated as a refusal.
    return record.addResult != 2;
}

} // namespace updater
