/*
 * Keeps the client logged in to its server over UDP: it obtains a user id from the boot server,
 * picks a server from the address list by that id, logs in and then sends keep-alives.
 * LoginToServer records the server's address, and HandleMessage routes incoming status, NAT type,
 * probe and broadcast bodies, the session ones being accepted only from that address. A status
 * reply sets m_replySeen, which ends the wait inside SendKeepAlive. The session record is guarded
 * by m_sessionLock, the update address and server time by m_textLock, and the flags and counters
 * are atomics. Handlers are called with neither lock held.
 */
#include "SessionCommands.h"

#include "CmdStream.h"
#include "NetUtils.h"
#include "ServerAddrManager.h"
#include "SysOpt.h"
#include "UDPClient.h"
#include "UiPump.h"
#include "UpdaterLog.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace updater {

namespace {

constexpr int32_t kBufferSize = 1400;
// The size of what BuildLoginBody writes: 2+2+4 for the header and user id, 4+2+4+1 for the local
// address, port, mask and NAT type, 2+4+1 for the version and two zero fields, and 16 for the
// client id. A changed field must change this constant too.
constexpr int32_t kLoginSize = 42;
// The login body followed by the four-byte session number.
constexpr int32_t kKeepAliveSize = 46;
constexpr int32_t kLoginReplySize = 27;
// The fixed part of a status message. Its last field is the four-byte broadcast version at offset
// 26, and the update address text starts right after it.
constexpr int32_t kStatusSize = 30;

void RealSleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Low byte first, whatever the host's byte order: the bytes 0x40 0x04 give 0x0440, which is 1088.
// The caller must have checked that both bytes lie inside the message.
uint16_t ReadU16At(const uint8_t* data, int32_t offset)
{
    return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

uint32_t ReadU32At(const uint8_t* data, int32_t offset)
{
    uint32_t v = 0;
    // Starts at the highest byte and shifts down to the lowest, so the bytes 1, 2, 0, 0 give 513.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | data[offset + i];
    return v;
}

int64_t ReadI64At(const uint8_t* data, int32_t offset)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | data[offset + i];
    return static_cast<int64_t>(v);
}

// Gives 0 for a body too short to hold the code word and the word after it. No case in
// HandleMessage matches 0, so such a body is reported as not a session message.
uint16_t CommandOf(const TRecvData& data)
{
    return data.size >= 4 && data.data ? ReadU16At(data.data, 0) : 0;
}

DropLog g_foreignSession("session message from a server the session is not logged in to");
DropLog g_shortSession("short session message");

} // namespace

TSessionCommands::TSessionCommands(TUDPClient& udp, TSysOpt& options, TServerAddrManager& servers,
                                   const TMD4Digest& clientId)
    : m_udp(udp), m_options(options), m_servers(servers), m_clientId(clientId), m_ticks(GetTickCount),
      m_sleep(RealSleep)
{
    m_session.ClientVersion = kClientVersion;
    // The local clock serves as the server time until a login reply or status message brings the
    // real one.
    m_serverTime = static_cast<int64_t>(std::time(nullptr));
    m_serverTimeTick = m_ticks();
}

void TSessionCommands::SetClock(TickSource ticks, TSleep sleep)
{
    m_ticks = std::move(ticks);
    m_sleep = std::move(sleep);
}

void TSessionCommands::InitSession(uint32_t localAddress, uint16_t localPort, uint32_t netMask)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    // Until a server reports the address it sees, the public address and port are taken to be the
    // local ones.
    m_session.PublicAddress = localAddress;
    m_session.PublicPort = localPort;
    m_session.LocalAddress = localAddress;
    m_session.LocalPort = localPort;
    m_session.NetMask = netMask;
    m_session.NatType = ClassifyAddress(localAddress) == 1 ? 0 : 3;
}

void TSessionCommands::SetUserId(uint32_t userId)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    m_session.UserId = userId;
}

void TSessionCommands::SetLocalPort(uint16_t port)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    m_session.PublicPort = port;
    m_session.LocalPort = port;
}

// Returns a copy taken under the lock, so the fields belong together. The lock is not recursive: a
// caller that already holds m_sessionLock would deadlock here.
ClientSession TSessionCommands::Session() const
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return m_session;
}

std::string TSessionCommands::UpdateAddress() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_updateAddress;
}

int64_t TSessionCommands::ServerTime() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    // Whole seconds since the last setting are added. Set to 1000 at tick 5000 and read at tick
    // 8500, it gives 1000 + 3500 / 1000 = 1003.
    return m_serverTime + static_cast<int64_t>(m_ticks() - m_serverTimeTick) / 1000;
}

void TSessionCommands::SetServerTime(int64_t seconds)
{
    std::lock_guard<std::mutex> guard(m_textLock);
    m_serverTime = seconds;
    m_serverTimeTick = m_ticks();
}

// Call it without holding m_sessionLock, since Session() takes that lock. The handler gets a copy
// and may itself call Session().
void TSessionCommands::ApplySession()
{
    if (m_onApply)
        m_onApply(Session());
}

// Looks in group 0 with the user id as the key, so the choice depends on the current id and list.
// False means there is no server to send to.
bool TSessionCommands::UserServer(uint16_t& port, uint32_t& address) const
{
    const uint32_t userId = Session().UserId;
    return m_servers.FindServer(static_cast<int32_t>(userId), 0, port, address);
}

// A command that carries nothing but the session: its code, the user id and the session number.
void TSessionCommands::SendSessionCommand(uint16_t command)
{
    uint8_t body[12] = {};
    TCmdStream out;
    out.SetWriteBuffer(body, sizeof body);
    out.WriteWord(command);
    out.WriteWord(0);
    out.WriteInteger(Session().UserId);
    out.WriteInteger(m_sessionNumber);
    uint16_t port = 0;
    uint32_t address = 0;
    if (UserServer(port, address))
        m_udp.SendTo(address, port, body, sizeof body);
}

bool TSessionCommands::FromSessionServer(const TRecvData& data) const
{
    // ServerAddress stays 0 until the first successful login, so before that every sender is
    // turned down. Address and port must both match.
    const ClientSession s = Session();
    if (s.ServerAddress != 0 && data.senderAddress == s.ServerAddress && data.senderPort == s.ServerPort)
        return true;
    g_foreignSession.Note();
    return false;
}

// A stored id is used without asking the network unless force is set. When the request fails the
// result is 0 and the stored id stays as it was.
uint32_t TSessionCommands::GetClientUserId(bool force)
{
    if (!force && m_options.UserID() != 0)
        return m_options.UserID();
    const uint32_t userId = RequestClientUserId();
    if (userId != 0) {
        m_options.SetUserID(userId);
        m_options.Save();
    }
    return userId;
}

uint32_t TSessionCommands::RequestClientUserId()
{
    uint8_t buffer[kBufferSize] = {};
    TCmdStream out;
    out.SetWriteBuffer(buffer, kBufferSize);
    out.WriteWord(1);
    out.WriteWord(0);
    out.WriteWord(kClientVersion);
    out.WriteInteger(0);
    out.WriteByte(0);
    out.WriteBuffer(m_clientId.data(), static_cast<int32_t>(m_clientId.size()));
    const int32_t size = out.Position();

    const uint32_t boot = DottedToAddress(m_options.BootIP());
    if (boot == 0)
        return 0;
    int32_t replySize = 0;
    if (!m_udp.Request(boot, m_options.BootPort(), buffer, size, buffer, kBufferSize, replySize, 0, 0,
                       kRequestTimeoutMs))
        return 0;
    // The reply holds the status at offset 4, the user id at 5 to 8 and a version word at 9 to 10,
    // hence at least 11 bytes.
    if (replySize < 11)
        return 0;
    const uint8_t status = buffer[4];
    const uint32_t userId = ReadU32At(buffer, 5);
    if (status == 2 || userId == 0)
        return 0;
    m_options.SetUserSysVer(ReadU16At(buffer, 9));
    m_options.Save();
    return userId;
}

void TSessionCommands::RequestServerList()
{
    uint8_t buffer[kBufferSize] = {};
    TCmdStream out;
    out.SetWriteBuffer(buffer, kBufferSize);
    out.WriteWord(6);
    out.WriteWord(0);
    out.WriteInteger(Session().UserId);
    out.WriteWord(m_servers.ListVersion());
    const int32_t size = out.Position();

    const uint32_t boot = DottedToAddress(m_options.BootIP());
    if (boot == 0)
        return;
    // The reply has its own buffer so that the request is still intact for the second attempt.
    std::vector<uint8_t> reply(kBufferSize);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int32_t replySize = 0;
        if (!m_udp.Request(boot, m_options.BootPort(), buffer, size, reply.data(), kBufferSize, replySize, 0, 0,
                           kRequestTimeoutMs))
            continue;
        // Only a failed request is tried again; a short or refused reply ends the refresh and
        // leaves the list as it is.
        if (replySize < 9 || reply[4] == 2)
            return;
        TCmdStream in;
        in.SetReadBuffer(reply.data(), replySize);
        // Skips the four-byte header and the status. After the version and count words the stream
        // stands at offset 9, on the first entry, which is where Update goes on reading.
        in.Seek(5, 0);
        const uint16_t version = in.ReadWord(0);
        const uint16_t count = in.ReadWord(0);
        m_servers.Update(version, count, in);
        return;
    }
}

// Shared by login (command 2) and keep-alive (command 4), which differ only in the command and in
// the session number SendKeepAlive appends. The capacity must be at least kLoginSize.
void TSessionCommands::BuildLoginBody(uint8_t* body, int32_t capacity, uint16_t command) const
{
    const ClientSession s = Session();
    TCmdStream out;
    out.SetWriteBuffer(body, capacity);
    out.WriteWord(command);
    out.WriteWord(0);
    out.WriteInteger(s.UserId);
    out.WriteBuffer(&s.LocalAddress, 4);
    out.WriteWord(s.LocalPort);
    out.WriteBuffer(&s.NetMask, 4);
    out.WriteByte(s.NatType);
    out.WriteWord(kClientVersion);
    out.WriteInteger(0);
    out.WriteByte(0);
    out.WriteBuffer(m_clientId.data(), static_cast<int32_t>(m_clientId.size()));
}

bool TSessionCommands::LoginToServer()
{
    const uint32_t userId = Session().UserId;
    if (userId == 0)
        return false;
    m_udp.SetUserID(userId);
    uint8_t buffer[kBufferSize] = {};
    BuildLoginBody(buffer, kBufferSize, 2);
    uint16_t port = 0;
    uint32_t address = 0;
    if (!UserServer(port, address))
        return false;
    int32_t replySize = 0;
    if (!m_udp.Request(address, port, buffer, kLoginSize, buffer, kBufferSize, replySize, 0, 0, kRequestTimeoutMs))
        return false;
    // The reply carries the status at offset 4, the public address at 5, the port at 9, the server
    // time at 11 and the session number at 19.
    if (replySize < kLoginReplySize || buffer[4] == 2)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_session.PublicAddress = ReadU32At(buffer, 5);
        m_session.PublicPort = ReadU16At(buffer, 9);
        // From here on FromSessionServer accepts messages from this server. The lock is released
        // before ApplySession, which takes it again.
        m_session.ServerAddress = address;
        m_session.ServerPort = port;
    }
    m_sessionNumber = ReadU32At(buffer, 19);
    SetServerTime(ReadI64At(buffer, 11));
    ApplySession();
    m_online = true;
    m_failedLogins = 0;
    m_missedKeepAlives = 0;
    return true;
}

void TSessionCommands::LogoutFromServer()
{
    SendSessionCommand(3);
    m_online = false;
}

void TSessionCommands::ReconnectServer()
{
    // With a boot address in the settings, three failed logins are needed before the registration
    // server is looked up again. Without one the lookup starts at once.
    if (!m_options.BootIP().empty() && m_failedLogins < 3)
        return;
    m_failedLogins = 0;
    while (m_failedLogins < 2) {
        const std::string address = m_resolveRegistration ? m_resolveRegistration() : std::string();
        if (!address.empty()) {
            // The boot address must be set before RequestServerList, which reads it from the
            // settings, and the list must be refreshed before the login, which picks its server
            // from it.
            m_options.SetBootIP(address);
            m_options.SaveBootIP();
            RequestServerList();
            if (LoginToServer()) {
                m_options.SaveBootIP();
                m_options.Save();
                return;
            }
        }
        // LoginToServer does not count its own failures, so the pass is counted here, as is one
        // whose lookup gave no address. Two failed passes end the loop.
        ++m_failedLogins;
        m_sleep(100);
    }
}

// Waits until OnSessionStatus sets m_replySeen, the timeout passes, the client is closing or the
// UDP client stops being active. On the UI thread it pumps events between short sleeps so that the
// interface keeps responding.
bool TSessionCommands::WaitForStatus(uint32_t timeoutMs)
{
    const bool uiThread = OnUiThread();
    const uint32_t deadline = m_ticks() + timeoutMs;
    while (!m_replySeen) {
        if (m_closing || !m_udp.Active() || TickReached(m_ticks(), deadline))
            return m_replySeen;
        if (uiThread) {
            PumpUiEvents();
            m_sleep(1);
        } else {
            m_sleep(10);
        }
    }
    return true;
}

void TSessionCommands::SendKeepAlive()
{
    // Without a user id there is no session to keep alive. This call then only fetches an id and
    // logs in; keep-alives begin with the next one.
    if (Session().UserId == 0) {
        const uint32_t userId = RequestClientUserId();
        if (userId == 0)
            return;
        {
            std::lock_guard<std::mutex> guard(m_sessionLock);
            m_session.UserId = userId;
        }
        m_options.SetUserID(userId);
        m_options.Save();
        if (!LoginToServer())
            ++m_failedLogins;
        return;
    }
    // Comes before the body is built, because a new login changes the session number and perhaps
    // the server.
    ReconnectServer();
    uint8_t body[kKeepAliveSize] = {};
    BuildLoginBody(body, sizeof body, 4);
    TCmdStream tail;
    tail.SetWriteBuffer(body + kLoginSize, kKeepAliveSize - kLoginSize);
    tail.WriteInteger(m_sessionNumber);

    bool seen = false;
    uint16_t port = 0;
    uint32_t address = 0;
    if (!m_closing && UserServer(port, address)) {
        for (int attempt = 0; attempt < 2 && !seen; ++attempt) {
            // Cleared before sending. Clearing it afterwards could wipe out a reply that had
            // already arrived.
            m_replySeen = false;
            if (m_closing)
                break;
            m_udp.SendTo(address, port, body, sizeof body);
            seen = WaitForStatus(kRequestTimeoutMs);
        }
    }
    if (seen)
        return;
    // Both attempts together count as one miss, and so does having no server to send to. With a
    // limit of 5, the sixth miss in a row takes the session offline; testing m_online keeps
    // ApplySession from being called again on later misses.
    if (++m_missedKeepAlives > kMaxMissedKeepAlives && m_online) {
        m_online = false;
        ApplySession();
    }
}

void TSessionCommands::RequestBroadcasts()
{
    SendSessionCommand(106);
}

void TSessionCommands::CheckNewVersion()
{
    // Silent until a status message has reported a version above kClientVersion, such as 1089, and
    // silent again once the update download has started.
    if (m_newestVersion > kClientVersion && m_onNewVersion && !m_updateStarted)
        m_onNewVersion();
}

// True means the command belongs to the session, even when its handler then drops the message as
// foreign or short.
bool TSessionCommands::HandleMessage(const TRecvData& data)
{
    switch (CommandOf(data)) {
    case 5:
        OnSessionStatus(data);
        return true;
    case 8:
        OnNatType(data);
        return true;
    case 12:
        OnServerProbe(data);
        return true;
    case 107:
        OnBroadcastMessages(data);
        return true;
    default:
        return false;
    }
}

void TSessionCommands::OnSessionStatus(const TRecvData& data)
{
    if (!FromSessionServer(data))
        return;
    // Set ahead of the size check, so even a short status from the right server ends the
    // keep-alive wait.
    m_replySeen = true;
    if (data.size < kStatusSize) {
        g_shortSession.Note();
        return;
    }
    // Any full-size status resets the counters, whatever its value. Status 3 then ends the
    // session, 1 updates it, and others change nothing more.
    m_failedLogins = 0;
    m_missedKeepAlives = 0;
    const uint8_t status = data.data[4];
    if (status == 3) {
        m_online = false;
        return;
    }
    if (status != 1)
        return;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_session.PublicAddress = ReadU32At(data.data, 5);
        m_session.PublicPort = ReadU16At(data.data, 9);
        m_session.ServerAddress = data.senderAddress;
        m_session.ServerPort = data.senderPort;
    }
    m_newestVersion = ReadU16At(data.data, 24);
    TCmdStream in;
    in.SetReadBuffer(data.data, data.size);
    in.Seek(kStatusSize, 0);
    {
        const std::string address = in.ReadText();
        std::lock_guard<std::mutex> guard(m_textLock);
        m_updateAddress = address;
    }
    SetServerTime(ReadI64At(data.data, 11));
    if (m_onRepublish && data.data[19] == 1)
        m_onRepublish();
    ApplySession();
    m_online = true;
    CheckNewVersion();
    // If the settings hold version 7 and the server announces 8, the messages are requested;
    // OnBroadcastMessages stores the new version when they arrive. The comparison is signed, so
    // 0xFFFFFFFF counts as -1.
    if (m_options.BroadcastMsgVer() < static_cast<int32_t>(ReadU32At(data.data, 26)))
        RequestBroadcasts();
}

void TSessionCommands::OnNatType(const TRecvData& data)
{
    if (!FromSessionServer(data))
        return;
    if (data.size < 15) {
        g_shortSession.Note();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_session.NatType = data.data[14];
    }
    ApplySession();
}

// Replies with command 11 and the four bytes found at offset 4 of the probe. It changes no session
// state and, unlike the other handlers, does not require the sender to be the session server.
void TSessionCommands::OnServerProbe(const TRecvData& data)
{
    if (data.size < 8 || data.senderAddress == 0 || data.senderPort == 0) {
        g_shortSession.Note();
        return;
    }
    uint8_t body[8] = { 11, 0, 0, 0 };
    std::copy(data.data + 4, data.data + 8, body + 4);
    m_udp.SendTo(data.senderAddress, data.senderPort, body, sizeof body);
}

void TSessionCommands::OnBroadcastMessages(const TRecvData& data)
{
    if (!FromSessionServer(data))
        return;
    if (data.size < 14) {
        g_shortSession.Note();
        return;
    }
    const int32_t version = static_cast<int32_t>(ReadU32At(data.data, 9));
    // Repeated or older lists are ignored, so the stored version only moves forward here.
    if (version == -1 || version <= m_options.BroadcastMsgVer())
        return;
    // The entries themselves call for no action here.
    m_options.SetBroadcastMsgVer(version);
}

} // namespace updater
