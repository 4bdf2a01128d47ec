/*
 * Maps three-letter server commands to their handlers and replays messages that the main socket
 * held back. A flush takes messages one at a time from one of the socket's two hold buffers and
 * passes each to DispatchHeldMessage, which looks the command up in the table and runs the handler
 * only if the entry is marked as replayed. Other subsystems put their handlers into the same
 * table, so a change there applies from the next lookup.
 */
#include "ServerDispatch.h"

#include "CommandMessage.h"
#include "ContactReplies.h"
#include "LoginReplies.h"
#include "MeetingNotices.h"
#include "MessageReplies.h"
#include "RelayedPeerHandlers.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "ServerSocket.h"

#include <cstring>
#include <iterator>

namespace {

// In the order the live dispatch compares them. Handlers of other subsystems are installed with
// SetServerCommandHandler; until then their command is read and dropped.
ServerCommandEntry g_commands[] = {
    {"ACK", SERVER_HOLD_NONE, false, false, 0, true, HandleAck},
    {"NAK", SERVER_HOLD_NONE, false, false, 0, true, HandleNak},
    {"CHG", SERVER_HOLD_PRESENCE, false, false, 0, true, HandleChg},
    {"PTP", SERVER_HOLD_NOTICE, false, false, 0, true, HandlePtp},
    {"LST", SERVER_HOLD_NONE, false, false, 0, false, HandleLst},
    {"GRP", SERVER_HOLD_NONE, false, false, 0, false, HandleGrp},
    {"MSG", SERVER_HOLD_NOTICE, false, false, 0, true, HandleMsg},
    {"CAL", SERVER_HOLD_NOTICE, false, false, 0, true, HandleCal},
    {"QRY", SERVER_HOLD_NONE, false, false, 0, true, HandleQry},
    {"BRD", SERVER_HOLD_NOTICE, false, false, 0, true, HandleBrd},
    {"ADS", SERVER_HOLD_NOTICE, false, false, 0, true, HandleAds},
    {"REG", SERVER_HOLD_NONE, false, false, 0, false, HandleReg},
    {"LOG", SERVER_HOLD_NONE, false, false, 0, true, HandleLog},
    {"ADD", SERVER_HOLD_NOTICE, false, false, 0, true, HandleAdd},
    {"DEL", SERVER_HOLD_NONE, true, false, 0, false, nullptr},
    {"INF", SERVER_HOLD_NONE, false, false, 0, true, HandleInf},
    {"AUT", SERVER_HOLD_NOTICE, false, false, 0, true, HandleAut},
    {"MOD", SERVER_HOLD_NONE, true, false, 0, false, nullptr},
    {"SWH", SERVER_HOLD_NOTICE, false, false, 0, true, HandleSwh},
    {"UDT", SERVER_HOLD_NONE, false, false, 0, true, HandleUdt},
    {"VMT", SERVER_HOLD_NONE, false, false, 0, true, HandleVmt},
    {"PRO", SERVER_HOLD_NONE, false, false, 0, true, HandlePro},
    {"EHO", SERVER_HOLD_NONE, false, false, 0, true, HandleEho},
    {"NTE", SERVER_HOLD_NONE, false, false, 0, true, HandleNte},
    {"CLT", SERVER_HOLD_NONE, false, false, 0, true, HandleClt},
    {"SCF", SERVER_HOLD_NONE, false, false, 0, false, HandleScf},
    {"UCF", SERVER_HOLD_NONE, false, false, 0, false, HandleUcf},
    {"FLT", SERVER_HOLD_NONE, false, false, 0, false, HandleFlt},
    {"BUP", SERVER_HOLD_NONE, false, false, 0, false, HandleBup},
    {"TAG", SERVER_HOLD_NONE, false, true, SRVMSG_TAG_LIST, false, nullptr},
    {"MRD", SERVER_HOLD_NONE, false, true, SRVMSG_MRD, false, nullptr},
};

// The whole command must match, in the same case: "ack" or "ACKX" finds nothing.
ServerCommandEntry* Find(const char* command)
{
    if (!command)
        return nullptr;
    for (auto& entry : g_commands)
        if (std::strcmp(entry.command, command) == 0)
            return &entry;
    return nullptr;
}

// buffer selects which hold buffer of the socket to drain, so both public flushes share this loop.
int Flush(CHeldMessages& (CServerSocket::*buffer)())
{
    CServerSocket* socket = GetMainServerSocket();
    if (!socket)
        return -2;
    char msg[CMD_MSG_BUFFER_SIZE];
    int length = 0;
    int result;
    while ((result = ((socket->*buffer)()).Take(msg, sizeof msg, &length)) == MSB_TAKE_OK) {
        DispatchHeldMessage(msg, length);
        // A handler may close or replace the main connection, for example through
        // FollowServerRedirect, which destroys the old socket. The pointer is therefore read again
        // after each message: with a new socket the loop goes on with that socket's buffer, with
        // none it ends with -2.
        socket = GetMainServerSocket();
        if (!socket)
            return -2;
    }
    return result;
}

} // namespace

const ServerCommandEntry* FindServerCommand(const char* command)
{
    return Find(command);
}

bool SetServerCommandHandler(const char* command, ServerCommandHandler handler)
{
    ServerCommandEntry* entry = Find(command);
    // DEL and MOD are thrown away and TAG and MRD go to the owner as text, so a handler for them
    // is refused just as for an unknown command. For the others a null handler is accepted and
    // makes the replay skip the command.
    if (!entry || entry->dropped || entry->toOwner)
        return false;
    entry->handler = handler;
    return true;
}

void DispatchHeldMessage(const char* msg, int length)
{
    (void)length;
    char command[CMD_MSG_COMMAND_LEN + 1];
    if (!CommandMessageGetCommand(msg, command, sizeof command))
        return;
    const ServerCommandEntry* entry = Find(command);
    // LST has a handler but is not marked as replayed, so it does nothing here, and neither do DEL
    // or TAG.
    if (entry && entry->replayed && entry->handler)
        entry->handler(msg);
}

int SetServerReady(int ready)
{
    CServerSocket* socket = GetMainServerSocket();
    if (!socket)
        return 0;
    socket->SetReady(ready);
    return 1;
}

int FlushHeldPresence()
{
    return Flush(&CServerSocket::HeldPresence);
}

int FlushHeldMessages()
{
    return Flush(&CServerSocket::HeldNotices);
}
