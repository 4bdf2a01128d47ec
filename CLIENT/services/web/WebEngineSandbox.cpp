#include "WebEngineSandbox.h"

#include <QLoggingCategory>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWebSandbox, "vorlan.web.sandbox")

namespace {

constexpr char kDisableSandbox[] = "QTWEBENGINE_DISABLE_SANDBOX";

// The test the engine makes itself, in a child that ends at once.
bool NamespacesUsable()
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

QString WebEngineSandboxOffReason(const WebEngineSandboxFacts& facts)
{
    if (facts.alreadyOff)
        return {};
    if (facts.root)
        return QStringLiteral("the program runs as root");
    if (!facts.namespacesUsable)
        return QStringLiteral("this system lets no program make the namespaces of the sandbox");
    return {};
}

void PrepareWebEngineSandbox()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    WebEngineSandboxFacts facts;
    facts.alreadyOff = qEnvironmentVariableIsSet(kDisableSandbox);
    facts.root = geteuid() == 0;
    facts.namespacesUsable = facts.alreadyOff || facts.root || NamespacesUsable();
    const QString reason = WebEngineSandboxOffReason(facts);
    if (reason.isEmpty())
        return;
    qputenv(kDisableSandbox, "1");
    qCWarning(lcWebSandbox).noquote() << "the web engine runs without its sandbox:" << reason;
}
