#pragma once

#include "WinTypes.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>

// A command handed to the program by a web page ("or:cmd=msg?uid=12345"), and the hand-off to a copy that
// already runs.

inline constexpr DWORD COPYDATA_COMMAND = 1;

// 282 bytes, passed by value between processes: the "cmd" value, then the text after the "or:" prefix.
struct CommandLineRecord {
    char cmd[21];
    char text[261];
};
static_assert(sizeof(CommandLineRecord) == 282);

// Heap copies of records that wait for the login, in arrival order; freed at shutdown.
extern std::list<std::unique_ptr<CommandLineRecord>> g_PendingCommands;

// The record of a command text of 6 to 255 characters whose first three are taken as the prefix and whose
// rest holds key=value pairs separated by '?', among them "cmd"; false when the text is no command.
bool ParseCommandLineRecord(std::string_view text, CommandLineRecord* record);
// The value of key in the record's text; false when the key is not there.
bool CommandValue(const CommandLineRecord& record, std::string_view key, std::string* value);

// The running main window's title ("%s服装行业联盟" of szAppTitle) and the login window's ("登录到 %s" of
// szProductName); a copy that runs listens for hand-offs under them (CCopyDataReceiver).
QString MainWindowTitle();
QString LoginWindowTitle();

// 1 when start-up goes on, 0 when a running copy took the command. Without a running copy the command
// waits in g_PendingCommands, except a "msg" that carries both "uid" and "passwd", which is dropped.
int CheckRunningInstance(const char* text);
void FreePendingCommands();

// What start-up reads of its command line: the embedding and automation flags ("-Embedding",
// "/Automation", ...) and the command text, the parameters after the program name joined by blanks (GBK).
// The flags "svrip", "uid" and "pwd" with their values are accepted and not used.
struct AppCommandLine {
    bool embedding = false;
    std::string commandText;
};
AppCommandLine ParseAppCommandLine(const QStringList& arguments);
