#pragma once

#include "CommandLink.h"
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
// A second start on the data folder of a running copy, without a command: the running main window comes to
// the front. No data.
inline constexpr DWORD COPYDATA_SHOW_WINDOW = 3;

// Heap copies of records that wait for the login, in arrival order; freed at shutdown.
extern std::list<std::unique_ptr<CommandLineRecord>> g_PendingCommands;

// The running main window's title ("%s服装行业联盟" of szAppTitle) and the login window's ("登录到 %s" of
// szProductName); a copy that runs listens for hand-offs under them (CCopyDataReceiver).
QString MainWindowTitle();
QString LoginWindowTitle();

// 1 when start-up goes on, 0 when a running copy took the command. Without a running copy the command
// waits in g_PendingCommands, except a "msg" that carries both "uid" and "passwd", which is dropped. A
// password in the link is never handed on nor queued.
int CheckRunningInstance(const char* text);
// A start on a data folder that a running copy holds hands its command over (a "msg" with both "uid" and
// "passwd" too, without the password), or asks that copy's main window to come to the front when there is
// no command. True when the running copy took it.
bool HandToRunningCopy(const char* text);
// A heap copy of the record, without its password, at the end of g_PendingCommands.
void QueuePendingCommand(const CommandLineRecord& record);
void FreePendingCommands();

// What start-up reads of its command line: the embedding and automation flags ("-Embedding",
// "/Automation", ...) and the command text, the parameters after the program name joined by blanks (GBK).
// The flags "svrip", "uid" and "pwd" with their values are accepted and not used.
struct AppCommandLine {
    bool embedding = false;
    std::string commandText;
};
AppCommandLine ParseAppCommandLine(const QStringList& arguments);

// The parser of the program's parameters: the flags "svrip" and "uid" (compared exactly) take the next
// parameter that is no flag as their value, cut to the field; "pwd" takes it too and keeps nothing. Nothing
// at start-up reads these values.
class CAppCommandLineInfo {
public:
    // parameter without its '-' or '/' when isFlag.
    void ParseParam(const QString& parameter, bool isFlag, bool isLast);
    bool Embedding() const { return m_bEmbedding; }
    const char* ServerIp() const { return m_szServerIp; }
    const char* Uid() const { return m_szUid; }

private:
    bool m_bEmbedding = false;
    char m_szServerIp[16] = {};
    char m_szUid[10] = {};
    QString m_expected;
};
