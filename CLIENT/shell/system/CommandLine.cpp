/*
 * Parses the start-up parameters and passes a command link to a copy of the program that already
 * runs. CheckRunningInstance and HandToRunningCopy parse the link, strip its password and send the
 * record to a window found by its title. If no window takes it, CheckRunningInstance may queue the
 * record in g_PendingCommands, while HandToRunningCopy just reports the failure.
 * ParseAppCommandLine is separate from this: it feeds each parameter to CAppCommandLineInfo, which
 * remembers between calls which flag still awaits a value.
 */
#include "CommandLine.h"

#include "ClientSettings.h"
#include "CopyData.h"
#include "GbkText.h"
#include "MessageBoxes.h"

#include <cstring>
#include <utility>

std::list<std::unique_ptr<CommandLineRecord>> g_PendingCommands;

namespace {

// A flag of the command line: "-name" or "/name"; its name, else empty.
QString FlagName(const QString& argument)
{
    // A lone "-" or "/" has no name and is treated as an ordinary parameter.
    if (argument.size() > 1 && (argument.front() == QLatin1Char('-') || argument.front() == QLatin1Char('/')))
        return argument.mid(1);
    return {};
}

// The running main window, else a window with the login window's title, takes the record.
bool SendToRunningWindow(DWORD code, const QByteArray& data)
{
    for (const QString& title : {MainWindowTitle(), LoginWindowTitle()}) {
        // A window that exists but does not take the data is no failure yet: the next title is
        // tried, the main window before the login window.
        if (CopyDataWindowExists(title) && SendCopyData(title, code, data))
            return true;
    }
    return false;
}

QByteArray RecordBytes(const CommandLineRecord& record)
{
    // The record travels as its raw memory, so sender and receiver must agree on the layout of
    // CommandLineRecord, and it must hold no pointers.
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

} // namespace

QString MainWindowTitle() { return AppTitle() + QStringLiteral("服装行业联盟"); }

QString LoginWindowTitle() { return QStringLiteral("登录到 %1").arg(GbkToQString(g_ClientSettings.szProductName)); }

int CheckRunningInstance(const char* text)
{
    CommandLineRecord record;
    // Without a valid command there is nothing to hand over, and start-up goes on without looking
    // for a running copy.
    if (!text || !CmdLinkParse(text, &record))
        return 1;
    // This has to be asked before the password is dropped, since the check needs the password
    // still in the text.
    const bool carriesLogin = CmdLinkGetLogin(record.cmd, record.text);
    CmdLinkDropPassword(&record);
    if (SendToRunningWindow(COPYDATA_COMMAND, RecordBytes(record)))
        return 0;
    if (!carriesLogin)
        QueuePendingCommand(record);
    return 1;
}

bool HandToRunningCopy(const char* text)
{
    CommandLineRecord record;
    if (!text || !CmdLinkParse(text, &record))
        return SendToRunningWindow(COPYDATA_SHOW_WINDOW, {});
    CmdLinkDropPassword(&record);
    return SendToRunningWindow(COPYDATA_COMMAND, RecordBytes(record));
}

void QueuePendingCommand(const CommandLineRecord& record)
{
    auto copy = std::make_unique<CommandLineRecord>(record);
    // The copy is stripped here too, so the queue holds no password even when a caller passes a
    // record that still has one.
    CmdLinkDropPassword(copy.get());
    g_PendingCommands.push_back(std::move(copy));
}

void FreePendingCommands() { g_PendingCommands.clear(); }

void CAppCommandLineInfo::ParseParam(const QString& parameter, bool isFlag, bool isLast)
{
    (void)isLast;
    if (isFlag) {
        // A new flag cancels a value still awaited: in "-svrip -uid 12345" the server address
        // stays empty and 12345 goes to uid.
        m_expected.clear();
        if (parameter == QLatin1String("svrip") || parameter == QLatin1String("uid") || parameter == QLatin1String("pwd")) {
            m_expected = parameter;
            return;
        }
        // These two names ignore case, so "-embedding" counts, while "-UID" is not recognised as
        // uid.
        if (parameter.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0 ||
            parameter.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0)
            m_bEmbedding = true;
        return;
    }
    // Taking the name also clears it, so a flag gets one value at most: in "-uid 12345 678" the
    // 678 is ignored.
    const QString expected = std::exchange(m_expected, QString());
    const std::string value = QStringToGbk(parameter);
    if (expected == QLatin1String("svrip"))
        GbkSafeCopy(m_szServerIp, sizeof m_szServerIp, value);
    else if (expected == QLatin1String("uid"))
        GbkSafeCopy(m_szUid, sizeof m_szUid, value);
    // The value of "pwd" is taken off the line and forgotten: a password is not kept.
}

AppCommandLine ParseAppCommandLine(const QStringList& arguments)
{
    CAppCommandLineInfo info;
    // The first argument is the program name and is skipped; an empty list simply gives no
    // parameters.
    const QStringList parameters = arguments.mid(1);
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QString flag = FlagName(parameters[i]);
        const bool isFlag = !flag.isEmpty();
        info.ParseParam(isFlag ? flag : parameters[i], isFlag, i + 1 == parameters.size());
    }
    AppCommandLine line;
    line.embedding = info.Embedding();
    line.commandText = QStringToGbk(parameters.join(QLatin1Char(' ')));
    return line;
}
