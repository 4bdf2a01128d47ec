/*
 * Carries one server connection from connect to close, turning socket signals into window messages
 * and received bytes into dispatched commands. Received bytes go through the plain buffer until a
 * handler starts the cipher, and from then on through the cipher channel; both paths end in
 * OnMessage, which filters, holds or routes each message. Create must come before Connect, and the
 * cipher mode and server random must be set before StartCipher. Any report or handler may delete
 * the object, so the loops watch m_alive and stop without touching a member once it has expired.
 */
#include "ServerSocket.h"

#include "CommandMessage.h"
#include "LoginReplies.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerEvents.h"
#include "ServerOwner.h"
#include "ServerTrace.h"
#include "StreamSocket.h"
#include "WindowTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// A plain refusal is one short line; more bytes than this unanswered are no refusal.
constexpr std::size_t kPlainRefusalLimit = 512;

} // namespace

CServerSocket::CServerSocket(HWND owner) : m_owner(owner)
{
    MessageStreamBufferInit(m_plain);
}

CServerSocket::~CServerSocket()
{
    // The signal handlers capture this, so the socket is cut loose before the members they use go
    // away.
    Shutdown();
    ConnectionCipherFree(m_cipher);
    MessageStreamBufferFree(m_plain);
}

bool CServerSocket::Create()
{
    m_socket = std::make_unique<CStreamSocket>();
    CStreamSocket* socket = m_socket.get();
    // Passing the socket as the context object as well ends these connections with the socket
    // itself.
    QObject::connect(socket, &CStreamSocket::connected, socket, [this] { OnConnect(false); });
    QObject::connect(socket, &CStreamSocket::readyRead, socket, [this] { OnReceive(); });
    QObject::connect(socket, &CStreamSocket::errorOccurred, socket, [this](int) {
        // Only an error before the connection stands counts as a failed connect; a later loss is
        // left to the disconnected signal.
        if (!m_connected)
            OnConnect(true);
    });
    QObject::connect(socket, &CStreamSocket::disconnected, socket, [this] { OnClose(); });
    return true;
}

int CServerSocket::Connect(const char* address, int port)
{
    if (!m_socket || !address)
        return -1;
    m_socket->ConnectToHost(address, static_cast<std::uint16_t>(port));
    return 0;
}

int CServerSocket::SetOwner(HWND owner)
{
    m_owner = owner;
    // RaiseServerEvent sends to the process-wide window, so a new owner of the main connection
    // must be stored there too; a conference connection changes only its own.
    if (m_kind == SERVER_KIND_MAIN)
        SetServerOwnerWindow(owner);
    return 1;
}

int CServerSocket::Send(const char* bytes, int count, int flags)
{
    (void)flags;
    if (m_closed || !m_socket)
        return -1;
    // Read as the login, it would be noise to the server: the sender tries again after the login.
    if (m_loginAwaited)
        return 0;
    return Write(bytes, count);
}

int CServerSocket::SendLogin(const char* bytes, int count)
{
    if (m_closed || !m_socket)
        return -1;
    const int written = Write(bytes, count);
    // A login that was not written leaves m_loginAwaited as it was, so Send keeps holding other
    // messages back and SendLogin can be tried again.
    if (written > 0)
        MarkLoginSent();
    return written;
}

int CServerSocket::Write(const char* bytes, int count)
{
    if (!bytes || count <= 0)
        return 0;
    // Traced before enciphering, so that the trace shows the message text.
    ServerTraceMessage(SERVER_TRACE_SENT, bytes, count);
    if (m_cipherMode != CIPHER_MODE_NONE && m_cipherOn) {
        // Room for count rounded up to whole blocks, plus one byte: with 8-byte blocks, 13 bytes
        // need 16 + 1 = 17.
        std::string out(static_cast<std::size_t>((count + CIPHER_BLOCK_SIZE - 1) / CIPHER_BLOCK_SIZE) *
                            CIPHER_BLOCK_SIZE + 1,
                        '\0');
        int outCount = 0;
        if (!ConnectionCipherEncode(m_cipher, out.data(), static_cast<int>(out.size()), &outCount, bytes, count))
            return -1;
        if (outCount < 1 || !m_socket->Write(out.data(), outCount))
            return 0;
        // This is the enciphered length, which padding can make larger than count.
        return outCount;
    }
    // The socket keeps what the kernel does not take at once and writes it as the socket drains.
    return m_socket->Write(bytes, count) ? count : 0;
}

void CServerSocket::SetServerRandom(const char* random)
{
    std::snprintf(m_random, sizeof m_random, "%.*s", SERVER_RANDOM_LEN, random ? random : "");
    // The main connection only stores the random here and waits for its own StartCipher call; the
    // conference connection has the signed-in uid as its other key text and starts at once.
    if (m_kind != SERVER_KIND_MCU)
        return;
    char uidText[16];
    std::snprintf(uidText, sizeof uidText, "%d", static_cast<int>(GetProtocolLoginUid()));
    StartCipher(uidText);
}

int CServerSocket::StartCipher(const char* textA)
{
    if (m_cipherOn)
        ConnectionCipherFree(m_cipher);
    // The flag goes back on only after both the key and the channel are made, so a failed start
    // leaves the cipher off and the old key text erased.
    m_cipherOn = false;
    std::memset(m_keyText, 0, sizeof m_keyText);
    if (!ConnectionCipherMakeKey(m_keyText, sizeof m_keyText, m_cipherMode, textA ? textA : "", m_random))
        return 0;
    if (!ConnectionCipherCreate(m_cipher, m_cipherMode, m_keyText))
        return 0;
    m_cipherOn = true;
    return 1;
}

bool CServerSocket::TakeProtocolAnswer()
{
    // Reading clears the mark, so a second answer to the same request finds nothing pending.
    const bool pending = m_protocolPending;
    m_protocolPending = false;
    return pending;
}

void CServerSocket::Shutdown()
{
    // Set even without a socket: Send then returns -1, and OnClose and OnMessage do nothing more.
    m_closed = true;
    if (!m_socket)
        return;
    // The socket may be inside one of its own signals: cut it loose and let the event loop free it.
    CStreamSocket* socket = m_socket.release();
    // Disconnected before the abort, so that the abort cannot call back into OnClose.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->Abort();
    socket->deleteLater();
}

void CServerSocket::CloseInOrder()
{
    m_closed = true;
    if (!m_socket)
        return;
    CStreamSocket* socket = m_socket.release();
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    // The socket frees itself once the server has read the end, or after this long.
    constexpr int kLingerMs = 3000;
    socket->CloseInOrder(kLingerMs);
}

void CServerSocket::Report(UINT code)
{
    if (!m_owner)
        return;
    // The owner handles this before SendMessage returns and may delete the object meanwhile, so
    // callers make the report their last step.
    SendMessage(m_owner, WM_SERVER_MESSAGE, code, reinterpret_cast<LPARAM>(SRVMSG_CLOSED_TEXT));
}

void CServerSocket::OnConnect(bool failed)
{
    const bool mcu = m_kind == SERVER_KIND_MCU;
    if (failed) {
        // State changes come before the report, because the owner reacts inside it and must
        // already see the connection as closed.
        m_closed = true;
        if (mcu)
            SetMcuServerConnected(0);
        Report(mcu ? SRVMSG_MCU_CONNECT_FAILED : SRVMSG_CONNECT_FAILED);
        return;
    }
    m_connected = true;
    m_socket->SetBufferSizes(SERVER_SOCKET_BUFFER_SIZE);
    m_socket->SetKeepAlive(true);
    if (mcu)
        SetMcuServerConnected(1);
    Report(mcu ? SRVMSG_MCU_CONNECTED : SRVMSG_CONNECTED);
}

void CServerSocket::OnClose()
{
    if (m_closed)
        return;
    std::weak_ptr<char> alive = m_alive;
    // Bytes that came with the close are handled first, as they arrived before it.
    OnReceive();
    // Handling those last bytes may have shut the connection down, for example through a full hold
    // list, which sends its own report; a second one must not follow.
    if (alive.expired() || m_closed)
        return;
    m_closed = true;
    if (!m_owner)
        return;
    if (!m_ready)
        Report(SRVMSG_CLOSED_EARLY);
    else
        Report(m_kind == SERVER_KIND_MCU ? SRVMSG_MCU_CLOSED : SRVMSG_CLOSED);
}

void CServerSocket::OnReceive()
{
    std::weak_ptr<char> alive = m_alive;
    // Everything is tested again on each round, because a dispatched message can delete this
    // object, close it or release the socket. The alive test stands first, as the tests behind it
    // read members. Reading also stops when there is no main server socket, for a conference
    // connection too.
    while (!alive.expired() && !m_closed && m_socket && GetMainServerSocket() && m_socket->BytesAvailable() > 0) {
        char bytes[SERVER_RECEIVE_CHUNK];
        const std::int64_t got = m_socket->Read(bytes, sizeof bytes);
        if (got <= 0)
            return;
        const int count = static_cast<int>(got);
        if (m_cipherMode != CIPHER_MODE_NONE && m_cipherOn) {
            if (ConnectionCipherInput(m_cipher, bytes, count)) {
                char plain[CMD_MSG_BUFFER_SIZE];
                int plainCount = 0;
                if (ConnectionCipherDecode(m_cipher, plain, sizeof plain, &plainCount) && !DispatchDeciphered())
                    return;
            }
            // The same raw bytes are tried as a plain refusal. If a message was deciphered just
            // now, the login counts as answered and this call does nothing.
            if (!DispatchPlainRefusal(bytes, count))
                return;
            continue;
        }
        if (MessageStreamBufferAppend(m_plain, bytes, count) != MSB_APPEND_OK)
            continue;
        if (!DispatchPlain())
            return;
    }
}

bool CServerSocket::DispatchDeciphered()
{
    std::weak_ptr<char> alive = m_alive;
    char msg[CMD_MSG_BUFFER_SIZE];
    int length = 0;
    // The flag is tested each time, since a handler that calls StartCipher can leave the cipher
    // off.
    while (m_cipherOn && ConnectionCipherTake(m_cipher, msg, sizeof msg, &length)) {
        // A readable enciphered message proves that the server accepted the key, so the search for
        // a plain refusal ends. This is done before the dispatch, after which the object may be
        // gone.
        m_loginUnanswered = false;
        m_rawAfterLogin.clear();
        OnMessage(msg, length);
        if (alive.expired())
            return false;
    }
    return true;
}

bool CServerSocket::DispatchPlain()
{
    std::weak_ptr<char> alive = m_alive;
    char msg[CMD_MSG_BUFFER_SIZE];
    int length = 0;
    int result;
    while ((result = MessageStreamBufferTake(m_plain, msg, sizeof msg, &length)) == MSB_TAKE_OK) {
        OnMessage(msg, length);
        if (alive.expired())
            return false;
        // A message handled here may switch the cipher on; what follows it is then enciphered.
        if (m_cipherOn)
            return HandOverToCipher(msg, length);
    }
    if (result == MSB_TAKE_MALFORMED) {
        std::fprintf(stderr, "server connection: malformed bytes dropped\n");
        // Starting with an empty buffer lets later bytes be read afresh; the connection stays
        // open.
        MessageStreamBufferFree(m_plain);
        MessageStreamBufferInit(m_plain);
    }
    return true;
}

bool CServerSocket::HandOverToCipher(const char* msg, int length)
{
    // The take counts blanks and line feeds behind a message as its own; past the message's line feed
    // those were already enciphered bytes.
    int end = length;
    // Steps back over the trailing blanks and line feeds, then forward to the first line feed. For
    // "AB", blank, line feed, blank, line feed (length 6), end drops to 2, moves to 3, and the two
    // bytes from index 4 go to the cipher.
    while (end > 0 && (msg[end - 1] == ' ' || msg[end - 1] == '\n'))
        --end;
    while (end < length && msg[end] != '\n')
        ++end;
    std::string rest(msg + std::min(end + 1, length), msg + length);
    // The remainder of msg, the current block and the pending chunks are joined in order of
    // arrival; any other order would garble the enciphered stream.
    if (m_plain.block)
        rest.append(m_plain.block.get() + m_plain.head, static_cast<std::size_t>(m_plain.length));
    for (const std::vector<char>& chunk : m_plain.pending)
        rest.append(chunk.data(), chunk.size());
    // The bytes now live in rest, so the plain buffer is emptied before any handler runs.
    MessageStreamBufferFree(m_plain);
    MessageStreamBufferInit(m_plain);
    if (rest.empty() || !ConnectionCipherInput(m_cipher, rest.data(), static_cast<int>(rest.size())))
        return true;
    char plain[CMD_MSG_BUFFER_SIZE];
    int plainCount = 0;
    if (!ConnectionCipherDecode(m_cipher, plain, sizeof plain, &plainCount))
        return true;
    return DispatchDeciphered();
}

bool CServerSocket::DispatchPlainRefusal(const char* bytes, int count)
{
    if (!m_loginUnanswered || m_kind != SERVER_KIND_MAIN)
        return true;
    m_rawAfterLogin.append(bytes, static_cast<std::size_t>(count));
    // With 500 bytes kept, 20 more make 520, over the limit of 512, and the search ends until
    // another login is sent.
    if (m_rawAfterLogin.size() > kPlainRefusalLimit) {
        m_loginUnanswered = false;
        m_rawAfterLogin.clear();
        return true;
    }
    // A refusal may arrive in pieces, so each call parses all the bytes since the login again in a
    // temporary buffer. Incomplete or malformed bytes are kept for the next try.
    MessageStreamBuffer raw;
    MessageStreamBufferInit(raw);
    char msg[CMD_MSG_BUFFER_SIZE];
    int length = 0;
    const bool whole = MessageStreamBufferAppend(raw, m_rawAfterLogin.data(), static_cast<int>(m_rawAfterLogin.size())) ==
                           MSB_APPEND_OK &&
                       MessageStreamBufferTake(raw, msg, sizeof msg, &length) == MSB_TAKE_OK;
    MessageStreamBufferFree(raw);
    if (!whole)
        return true;
    // The first whole message ends the search whatever its command, and only "NAK" is passed on.
    m_loginUnanswered = false;
    m_rawAfterLogin.clear();
    char command[CMD_MSG_COMMAND_LEN + 1];
    if (!CommandMessageGetCommand(msg, command, sizeof command) || std::strcmp(command, "NAK") != 0)
        return true;
    std::weak_ptr<char> alive = m_alive;
    OnMessage(msg, length);
    return !alive.expired();
}

bool CServerSocket::ReadableBeforeLogin(const char* command) const
{
    // The conference connection has no "LOG"; the registration answers without a login.
    static const char* const kSetUpCommands[] = {"ACK", "NAK", "PRO", "LOG", "UDT", "EHO", "REG"};
    // The filter covers just the main connection before its login; a conference connection passes
    // every command.
    if (m_kind != SERVER_KIND_MAIN || m_loginSent)
        return true;
    return std::any_of(std::begin(kSetUpCommands), std::end(kSetUpCommands),
                       [command](const char* known) { return std::strcmp(known, command) == 0; });
}

void CServerSocket::Hold(CHeldMessages& held, const char* msg, int length)
{
    if (held.Append(msg, length) == HELD_APPEND_OK)
        return;
    // Dropping one message would leave the lists out of step with the server: the connection goes
    // instead, and the relogin brings everything again.
    std::fputs("error: 缓冲池已经满!\n", stdout);
    std::fprintf(stderr, "server connection: more held messages than %zu bytes; connection closed\n",
                 HELD_OVERFLOW_LIMIT);
    // Shutdown suppresses the close event, so the owner is told explicitly, with the code a close
    // by the server would bring on a main connection.
    Shutdown();
    if (m_owner)
        Report(m_ready ? SRVMSG_CLOSED : SRVMSG_CLOSED_EARLY);
}

void CServerSocket::OnMessage(const char* msg, int length)
{
    // Messages still buffered when a handler closes the connection are taken from the buffer but
    // ignored here.
    if (m_closed)
        return;
    // Traced ahead of the filters, so dropped and held messages show up as well.
    ServerTraceMessage(SERVER_TRACE_RECEIVED, msg, length);
    char command[CMD_MSG_COMMAND_LEN + 1];
    if (!CommandMessageGetCommand(msg, command, sizeof command))
        return;
    if (!ReadableBeforeLogin(command)) {
        std::fprintf(stderr, "server connection: \"%s\" before the login dropped\n", command);
        return;
    }
    const ServerCommandEntry* entry = FindServerCommand(command);
    if (!entry) {
        HandleUnknownCommand(msg);
        return;
    }
    if (entry->dropped)
        return;
    // Until SetReady marks the connection ready, such messages wait in one of two lists, presence
    // apart from notices, each in its own order.
    if (entry->hold != SERVER_HOLD_NONE && !m_ready) {
        Hold(entry->hold == SERVER_HOLD_PRESENCE ? m_heldPresence : m_heldNotices, msg, length);
        return;
    }
    if (entry->toOwner) {
        RaiseServerEvent(entry->ownerCode, msg);
        return;
    }
    // The handler may delete this object, so nothing follows the call.
    if (entry->handler)
        entry->handler(msg);
}
