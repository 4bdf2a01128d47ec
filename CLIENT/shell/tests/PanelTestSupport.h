#pragma once

// The pictures the build draws (skins, system heads), copied into a test's program home so that the main
// window's panels and buttons get their real sizes and looks.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace shelltest {

// Copies the folders skins/ and UserHead/ of the build's program folder into home; false when none was there.
inline bool CopyProgramPictures(const QString& home)
{
    const QString bin = QStringLiteral(VOR_BIN_DIR);
    int copied = 0;
    for (const QString& folder : {QStringLiteral("skins"), QStringLiteral("UserHead")}) {
        QDirIterator it(bin + "/" + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = home + "/" + QDir(bin).relativeFilePath(from);
            QDir().mkpath(QFileInfo(to).path());
            if (QFile::copy(from, to))
                ++copied;
        }
    }
    return copied > 0;
}

} // namespace shelltest
