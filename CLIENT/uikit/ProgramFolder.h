#pragma once

#include <QString>

// The folder the program's data lives in (skins, sounds, users), with a trailing '/'.
QString GetProgramFolder();

// A path named relative to the program folder becomes absolute; '\' separators become '/'.
// An absolute path is kept as it is.
QString ResolveProgramPath(const QString& path);
