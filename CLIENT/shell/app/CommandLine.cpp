/*
 * Turns a command text into a fixed-size record and hands it to a running copy or keeps it.
 * ParseAppCommandLine gathers the text from the arguments; CheckRunningInstance parses it, offers
 * the record to the windows of a running copy and otherwise queues it in g_PendingCommands.
 * Parsing and later lookups go through the same search, so both read a pair alike.
 */
#include "CommandLine.h"

#include "ClientSettings.h"
#include "CopyData.h"
#include "GbkText.h"
#include "MessageBoxes.h"

#include <cstring>

std::list<std::unique_ptr<CommandLineRecord>> g_PendingCommands;

namespace {

constexpr std::size_t kMinCommandText = 6;
constexpr std::size_t kMaxCommandText = 255;
constexpr std::size_t kPrefixLength = 3;

// A flag of the command line: "-name" or "/name"; its name, else empty.
QString FlagName(const QString& argument)
{
    if (argument.size() > 1 && (argument.front() == QLatin1Char('-') || argument.front() == QLatin1Char('/')))
        return argument.mid(1);
    return {};
}

// Walks the '?'-separated pairs and stops at the first whose key matches exactly, case included.
// In "cmd=msg?uid=12345" the key "uid" gives "12345". The value is a view into text, so it lives
// no longer than text does.
bool FindValue(std::string_view text, std::string_view key, std::string_view* value)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('?', start), text.size());
        const std::string_view pair = text.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == key) {
            *value = pair.substr(eq + 1);
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

bool ParseCommandLineRecord(std::string_view text, CommandLineRecord* record)
{
    // The lower limit keeps the substr below in range; the upper one leaves at most 252 bytes
    // after the prefix, which fit the 261-byte field.
    if (!record || text.size() < kMinCommandText || text.size() > kMaxCommandText)
        return false;
    const std::string_view rest = text.substr(kPrefixLength);
    std::string_view cmd;
    if (!FindValue(rest, "cmd", &cmd) || cmd.empty())
        return false;
    // The record later travels as raw bytes, so the unused tails of both fields must not hold
    // leftover memory.
    std::memset(record, 0, sizeof *record);
    GbkSafeCopy(record->cmd, sizeof record->cmd, cmd);
    GbkSafeCopy(record->text, sizeof record->text, rest);
    return true;
}

bool CommandValue(const CommandLineRecord& record, std::string_view key, std::string* value)
{
    std::string_view found;
    // The bounded length keeps the read inside the field even when a record has no terminator.
    if (!FindValue(std::string_view(record.text, strnlen(record.text, sizeof record.text)), key, &found))
        return false;
    if (value)
        *value = std::string(found);
    return true;
}

QString MainWindowTitle() { return AppTitle() + QStringLiteral("服装行业联盟"); }

QString LoginWindowTitle() { return QStringLiteral("登录到 %1").arg(GbkToQString(g_ClientSettings.szProductName)); }

int CheckRunningInstance(const char* text)
{
    CommandLineRecord record;
    if (!text || !ParseCommandLineRecord(text, &record))
        return 1;
    const QByteArray bytes(reinterpret_cast<const char*>(&record), sizeof record);
    // The main window is tried before the login window; a failed send moves on to the next title.
    for (const QString& title : {MainWindowTitle(), LoginWindowTitle()}) {
        if (CopyDataWindowExists(title) && SendCopyData(title, COPYDATA_COMMAND, bytes))
            return 0;
    }
    const bool carriesLogin = CommandValue(record, "uid", nullptr) && CommandValue(record, "passwd", nullptr);
    if (std::strcmp(record.cmd, "msg") == 0 && carriesLogin)
        return 1;
    g_PendingCommands.push_back(std::make_unique<CommandLineRecord>(record));
    return 1;
}

void FreePendingCommands() { g_PendingCommands.clear(); }

AppCommandLine ParseAppCommandLine(const QStringList& arguments)
{
    AppCommandLine line;
    const QStringList parameters = arguments.mid(1);
    for (const QString& argument : parameters) {
        const QString flag = FlagName(argument);
        if (flag.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0 ||
            flag.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0)
            line.embedding = true;
    }
    // The flags stay in the joined text too.
    line.commandText = QStringToGbk(parameters.join(QLatin1Char(' ')));
    return line;
}
