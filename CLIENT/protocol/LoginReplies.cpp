#include "LoginReplies.h"

#include "MessageFields.h"
#include "PeerAddressChoice.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "ServerOwner.h"
#include "ServerSocket.h"

#include <cstring>

namespace {

int CipherModeFromWord(const char* word)
{
    if (std::strcmp(word, "plain") == 0)
        return CIPHER_MODE_PLAIN;
    if (std::strcmp(word, "offset") == 0)
        return CIPHER_MODE_OFFSET;
    if (std::strcmp(word, "tea") == 0)
        return CIPHER_MODE_TEA;
    return CIPHER_MODE_NONE;
}

} // namespace

int HandleAck(const char* msg)
{
    LoginAckRecord record;
    if (!ReadTextField(msg, "tid", record.tid))
        return 0;
    if (!ReadTextField(msg, "timenow", record.timenow)) {
        RaiseServerEvent(SRVMSG_LOGIN_ACK, &record);
        return 1;
    }
    if (!ReadTextField(msg, "timelast", record.timelast))
        return 0;
    record.hasTimes = 1;
    if (ReadTextField(msg, "exip", record.exip))
        SetOwnOuterAddress(record.exip);
    ReadTextField(msg, "random", record.random);
    RaiseServerEvent(SRVMSG_LOGIN_ACK, &record);
    return 1;
}

int HandleNak(const char* msg)
{
    LoginNakRecord record;
    if (!ReadTextField(msg, "tid", record.tid) || !ReadIntField(msg, "e", record.error))
        return 0;
    RaiseServerEvent(SRVMSG_LOGIN_NAK, &record);
    return 1;
}

int HandleLog(const char* msg)
{
    ServerRedirectRecord record;
    char tid[21];
    if (!ReadTextField(msg, "tid", tid) || !ReadTextField(msg, "serverip", record.address) ||
        !ReadIntField(msg, "port", record.port))
        return 0;
    RaiseServerEvent(SRVMSG_LOGIN_REDIRECT, &record);
    return 1;
}

int HandlePro(const char* msg)
{
    ProtocolAnswerRecord record;
    char tid[21];
    char request[21];
    if (!ReadTextField(msg, "tid", tid) || !ReadTextField(msg, "request", request) ||
        !ReadTextField(msg, "cmd", record.cmd) || !ReadUintField(msg, "src", record.src))
        return 0;
    if (std::strcmp(record.cmd, "trspt") != 0) {
        if (std::strcmp(record.cmd, "log") != 0 || !ReadTextField(msg, "serverip", record.serverip) ||
            !ReadIntField(msg, "port", record.port))
            return 0;
        RaiseServerEvent(SRVMSG_PROTOCOL, &record);
        return 1;
    }
    char enc[21];
    if (!ReadTextField(msg, "enc", enc))
        return 0;
    record.mode = CipherModeFromWord(enc);
    if (record.mode == CIPHER_MODE_NONE || !ReadTextField(msg, "random", record.random))
        return 0;
    if (CServerSocket* socket = GetMainServerSocket())
        socket->SetServerRandom(record.random);
    RaiseServerEvent(SRVMSG_PROTOCOL, &record);
    return 1;
}

int HandleEho(const char* msg)
{
    (void)msg;
    EchoRecord record;
    RaiseServerEvent(SRVMSG_ECHO, &record);
    return 1;
}

int HandleUnknownCommand(const char* msg)
{
    RaiseServerEvent(SRVMSG_UNKNOWN_COMMAND, msg);
    return 1;
}
