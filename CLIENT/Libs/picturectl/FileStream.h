#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The whole file in memory, read once, so the file is closed at once and never stays locked while the
// picture lives. Nothing for a file that cannot be opened, has no size or cannot be read whole.
std::optional<QByteArray> OpenFileStream(const QString& path);
