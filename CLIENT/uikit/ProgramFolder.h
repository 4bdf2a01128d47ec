#pragma once

#include <QString>

// A path named relative to the program's data folder (GetAppFolder) becomes absolute, its segments
// matched case-insensitively against the disk; '\' separators become '/'. An absolute path is kept.
QString ResolveProgramPath(const QString& path);

// The data folder joined with relative, whether or not relative starts with a separator.
QString ProgramFolderPath(const QString& relative);
