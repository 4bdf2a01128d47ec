#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starts a program without waiting for it, with an argument list, never through a shell; false when it
// could not be started. Tests put a starter of their own in place and get the previous one back.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
bool StartOutsideProgram(const QString& program, const QStringList& arguments);
ProgramStarter SetOutsideProgramStarter(ProgramStarter starter);
