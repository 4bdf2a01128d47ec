#pragma once

// The pictures the build draws (skins, system heads), copied into a test's program home so that the main
// window's panels and buttons get their real sizes and looks.

#include "SkinBitmap.h"
#include "SkinDialog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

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

// The dialog's window icon and caption icon are the numbered skin pictures, as copied above.
inline ::testing::AssertionResult WearsIcons(const CSkinDialog& dialog, unsigned windowIcon, unsigned captionIcon)
{
    const QImage window = LoadSkinResource(windowIcon).convertToFormat(QImage::Format_ARGB32);
    const QImage caption = LoadSkinResource(captionIcon).convertToFormat(QImage::Format_ARGB32);
    if (window.isNull() || caption.isNull())
        return ::testing::AssertionFailure() << "pictures " << windowIcon << " and " << captionIcon << " not there";
    const QImage shownWindow = dialog.windowIcon().pixmap(window.size()).toImage().convertToFormat(QImage::Format_ARGB32);
    if (shownWindow != window)
        return ::testing::AssertionFailure() << "the window icon is not picture " << windowIcon;
    if (dialog.CaptionIcon().toImage().convertToFormat(QImage::Format_ARGB32) != caption)
        return ::testing::AssertionFailure() << "the caption icon is not picture " << captionIcon;
    return ::testing::AssertionSuccess();
}

} // namespace shelltest
