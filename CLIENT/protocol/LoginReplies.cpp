/*
 * Turns server replies into events: a handler reads the fields into a record or buffer on its
 * stack and passes a pointer to RaiseServerEvent. A missing required field ends the handler with 0
 * and no event, while a missing optional one leaves the record's initial value. HandleAck and
 * HandlePro also update connection state, and do so before they raise the event, so that its
 * receiver finds the new state in place. HandleBup and HandleUnknownCommand pass on the message
 * itself, unparsed.
 */
#include "LoginReplies.h"

#include "MessageFields.h"
#include "PeerAddressChoice.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "ServerOwner.h"
#include "ServerSocket.h"

#include <cstdio>
#include <cstring>

namespace {

// The words must match exactly, case included. Any other word gives CIPHER_MODE_NONE, on which
// HandlePro drops the answer.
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
    // An acknowledgement without "timenow" is complete with its tid alone and is raised without
    // the times. Once "timenow" is there, "timelast" is required too.
    if (!ReadTextField(msg, "timenow", record.timenow)) {
        RaiseServerEvent(SRVMSG_LOGIN_ACK, &record);
        return 1;
    }
    if (!ReadTextField(msg, "timelast", record.timelast))
        return 0;
    record.hasTimes = 1;
    // The outer address and the random are optional; the event is raised with or without them.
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
    // The tid must be present, although the event does not carry it.
    if (!ReadTextField(msg, "tid", tid) || !ReadTextField(msg, "serverip", record.address) ||
        !ReadIntField(msg, "port", record.port))
        return 0;
    RaiseServerEvent(SRVMSG_LOGIN_REDIRECT, &record);
    return 1;
}

int HandlePro(const char* msg)
{
    // An answer nobody asked for would have the client log in on the server's word.
    CServerSocket* socket = GetMainServerSocket();
    // This comes before any field is read, so an answer without a request neither sets the server
    // random nor raises an event.
    if (!socket || !socket->TakeProtocolAnswer()) {
        std::fputs("server connection: protocol answer without a request dropped\n", stderr);
        return 0;
    }
    ProtocolAnswerRecord record;
    char tid[21];
    char request[21];
    if (!ReadTextField(msg, "tid", tid) || !ReadTextField(msg, "request", request) ||
        !ReadTextField(msg, "cmd", record.cmd) || !ReadUintField(msg, "src", record.src))
        return 0;
    // The cmd selects one of two forms: "log" needs an address and a port, "trspt" needs a cipher
    // word and a random. Any other cmd is dropped.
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
    // Set only after all fields were read and the mode was recognized, so a dropped answer leaves
    // the socket's random as it was.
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

int HandleNte(const char* msg)
{
    char cmd[SRVMSG_SERVER_NOTICE_CMD_SIZE] = {};
    if (!ReadTextField(msg, "cmd", cmd))
        return 0;
    // The event carries the bare text instead of a record; it lies on this stack, so the pointer
    // is good only until the return.
    RaiseServerEvent(SRVMSG_SERVER_NOTICE, cmd);
    return 1;
}

int HandleUdt(const char* msg)
{
    UpdateNoticeRecord record;
    if (!ReadTextField(msg, "version", record.version) || !ReadTextField(msg, "url", record.url) ||
        !ReadTextField(msg, "note", record.note))
        return 0;
    RaiseServerEvent(SRVMSG_UPDATE_NOTICE, &record);
    return 1;
}

int HandleReg(const char* msg)
{
    RegisterResultRecord record;
    char tid[21];
    if (!ReadTextField(msg, "tid", tid))
        return 0;
    // Either a pointer to the registration server or the new account's uid.
    if (ReadTextField(msg, "cmd", record.cmd)) {
        // The mere presence of "cmd" selects this form, whatever its value; a uid in the same
        // message is then not read.
        if (!ReadTextField(msg, "regip", record.regip) || !ReadTextField(msg, "regport", record.regport) ||
            !ReadTextField(msg, "swhid", record.swhid))
            return 0;
    } else {
        // A uid of 0 is refused like a missing one, so an event without a cmd carries a nonzero
        // uid.
        if (!ReadUintField(msg, "uid", record.uid) || record.uid == 0)
            return 0;
    }
    RaiseServerEvent(SRVMSG_REGISTER_RESULT, &record);
    return 1;
}

int HandleScf(const char* msg)
{
    ServerConfigRecord record;
    if (!ReadTextField(msg, "tid", record.tid))
        return 0;
    // Only the tid is required. The results of these reads are ignored, so the receiver must cope
    // with a configuration that is only partly filled.
    ReadTextField(msg, "svrver", record.svrver);
    ReadIntField(msg, "p2pPORT", record.p2pPort);
    ReadTextField(msg, "tranIP", record.tranIp);
    ReadIntField(msg, "tranPORT", record.tranPort);
    ReadTextField(msg, "gimgIP", record.gimgIp);
    ReadIntField(msg, "gimgPORT", record.gimgPort);
    RaiseServerEvent(SRVMSG_SERVER_CONFIG, &record);
    return 1;
}

int HandleUcf(const char* msg)
{
    char tid[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    if (!ReadTextField(msg, "tid", tid))
        return 0;
    // Only the tid is passed on; other fields of the message are not read here.
    RaiseServerEvent(SRVMSG_USER_CONFIG, tid);
    return 1;
}

int HandleFlt(const char* msg)
{
    (void)msg;
    return 1;
}

int HandleBup(const char* msg)
{
    // The receiver gets the caller's message pointer and has to read the fields itself.
    RaiseServerEvent(SRVMSG_BACKUP, msg);
    return 1;
}

int HandleUnknownCommand(const char* msg)
{
    RaiseServerEvent(SRVMSG_UNKNOWN_COMMAND, msg);
    return 1;
}
