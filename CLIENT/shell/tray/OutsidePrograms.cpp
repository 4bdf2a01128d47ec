/*
 * Sends each start request through one replaceable starter kept in a function-local static, and
 * falls back to a detached QProcess while that starter is empty.
 */
#include "OutsidePrograms.h"

#include <QProcess>

#include <utility>

namespace {

ProgramStarter& Starter()
{
    static ProgramStarter starter;
    return starter;
}

} // namespace

bool StartOutsideProgram(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return false;
    if (Starter())
        return Starter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

ProgramStarter SetOutsideProgramStarter(ProgramStarter starter)
{
    return std::exchange(Starter(), std::move(starter));
}
