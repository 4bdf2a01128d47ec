/*
 * Builds and sends the messages that open a connection: a cipher proposal, then the login, then
 * keep-alives. Each one is composed in a stack buffer by a CMessageWriter and sent only if its
 * Result() holds. The order matters, because SendLogRequest depends on the cipher mode that
 * SendProtocolRequest left on the main socket. The conference connection has its own proposal and
 * echo, which work on the other socket.
 */
#include "LoginRequests.h"

#include "MessageWriter.h"
#include "ServerConnection.h"
#include "ServerOwner.h"
#include "ServerSocket.h"

#include <cstdio>
#include <cstring>

namespace {

int SendWhole(CServerSocket* socket, const char* msg)
{
    // A null socket counts as a failed send, so SendEcho can pass GetMainServerSocket() on without
    // checking it.
    return socket && socket->Send(msg, static_cast<int>(std::strlen(msg))) > 0 ? 1 : 0;
}

} // namespace

const char* CipherModeWord(int mode)
{
    switch (mode) {
    case CIPHER_MODE_PLAIN:
        return "plain";
    case CIPHER_MODE_OFFSET:
        return "offset";
    case CIPHER_MODE_TEA:
        return "tea";
    default:
        return nullptr;
    }
}

int SendProtocolRequest(int mode, const char* loginName, int loginKind, long tidNumber, int uidVariant,
                        const char* loginAddress)
{
    CServerSocket* socket = GetMainServerSocket();
    if (!socket)
        return 0;
    const char* word = CipherModeWord(mode);
    if (!word) {
        // A mode without a word proposes nothing and still returns 1. The mode is now
        // CIPHER_MODE_NONE, so a later SendLogRequest returns 0.
        socket->SetCipherMode(CIPHER_MODE_NONE);
        return 1;
    }
    socket->SetCipherMode(mode);
    char tid[32];
    // The number is padded to at least eight digits: 42 gives "pro00000042".
    std::snprintf(tid, sizeof tid, "pro%08ld", tidNumber);
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "PRO");
    writer.Text("tid", tid).Text("cmd", "trspt").Text("loginip", loginAddress ? loginAddress : "");
    // Variant 1 identifies the user by number alone; any other value sends the name and its kind
    // instead.
    if (uidVariant == 1)
        writer.Signed("src", static_cast<std::int32_t>(tidNumber));
    else
        writer.Text("username", loginName ? loginName : "").Signed("utype", loginKind);
    writer.Text("enc", word).Text("request", "go");
    if (!writer.Result() || !SendWhole(socket, msg))
        return 0;
    socket->MarkProtocolSent();
    return 1;
}

int SendLogRequest(std::uint32_t uid, const char* password, const char* status, const char* flags)
{
    CServerSocket* socket = GetMainServerSocket();
    if (!socket)
        return 0;
    // The password never leaves in plain text: without a proposed mode and a channel for it nothing is sent.
    if (socket->CipherMode() == CIPHER_MODE_NONE || !socket->StartCipher(password))
        return 0;
    // Stored before the message is built, so the uid stays set even when the login is not sent.
    SetProtocolLoginUid(uid);
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "LOG");
    // The uid passes through a signed 32-bit value: 3000000000 is handed over as -1294967296.
    writer.Text("tid", "log_012")
        .Signed("uid", static_cast<std::int32_t>(uid))
        .Text("version", LOGIN_VERSION_TEXT)
        .Text("passwd", password ? password : "")
        .Text("status", status ? status : "online")
        .Text("flags", flags ? flags : LOGIN_FLAGS_TEXT);
    if (!writer.Result())
        return 0;
    return socket->SendLogin(msg, static_cast<int>(std::strlen(msg))) > 0 ? 1 : 0;
}

int SendEcho()
{
    char msg[8];
    CMessageWriter writer(msg, sizeof msg, "EHO");
    return writer.Result() ? SendWhole(GetMainServerSocket(), msg) : 0;
}

int SendMeetingProtocol(std::uint32_t uid, int mode)
{
    CServerSocket* socket = GetMcuServerSocket();
    if (!socket || !McuServerConnected())
        return 0;
    const char* word = CipherModeWord(mode);
    if (!word) {
        socket->SetCipherMode(CIPHER_MODE_NONE);
        return 1;
    }
    socket->SetCipherMode(mode);
    char tid[32];
    std::snprintf(tid, sizeof tid, "_vmt_pro%08ld", static_cast<long>(uid));
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "VMT");
    writer.Text("tid", tid)
        .Text("cmd", "pro")
        .Text("subcmd", "trspt")
        .Signed("uid", static_cast<std::int32_t>(uid))
        .Text("enc", word)
        .Text("request", "go");
    if (!writer.Result())
        return 0;
    return SendWhole(socket, msg);
}

int SendMeetingEcho()
{
    char msg[64];
    CMessageWriter writer(msg, sizeof msg, "VMT");
    writer.Text("tid", "echo").Text("cmd", "echo");
    // Started and connected are both required, so no echo goes out while a connect is still under
    // way.
    if (!writer.Result() || !McuServerStarted() || !McuServerConnected())
        return 0;
    return SendWhole(GetMcuServerSocket(), msg);
}
