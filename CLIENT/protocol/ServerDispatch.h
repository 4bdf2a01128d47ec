#pragma once

// The table of server commands: which handler reads each one and whether it waits while the main
// connection is not ready. Handlers take the message text and return 1 when handled, 0 when dropped.

using ServerCommandHandler = int (*)(const char* msg);

constexpr int SERVER_HOLD_NONE = 0;
constexpr int SERVER_HOLD_NOTICE = 1;
constexpr int SERVER_HOLD_PRESENCE = 2;

struct ServerCommandEntry {
    char command[4];
    int hold;          // SERVER_HOLD_*
    bool dropped;      // "DEL", "MOD": read and thrown away
    bool toOwner;      // "TAG", "MRD": the text itself goes to the owner with ownerCode
    unsigned ownerCode;
    bool replayed;     // known to DispatchHeldMessage
    ServerCommandHandler handler;
};

// The entry of a three-letter command, or null for a command the dispatch does not know.
const ServerCommandEntry* FindServerCommand(const char* command);

// Installs the handler of a known command (handlers of other subsystems plug in here); false for an
// unknown command.
bool SetServerCommandHandler(const char* command, ServerCommandHandler handler);

// Hands one replayed message to its handler, without trace and without the ready test.
void DispatchHeldMessage(const char* msg, int length);

// Sets the ready flag of the main connection; 1, or 0 without main connection.
int SetServerReady(int ready);
// Replay the held presence changes / held notices of the main connection in arrival order; the last
// take result (-1 when everything was replayed), -2 without main connection.
int FlushHeldPresence();
int FlushHeldMessages();
