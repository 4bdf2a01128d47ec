/*
 * Gives a skinned dialog its caption pictures and icons.
 */
#include "CaptionSkin.h"

#include "AppFolder.h"
#include "SkinBitmap.h"
#include "SkinDialog.h"

#include <QPixmap>

void LoadCaptionSkin(CSkinDialog& dialog)
{
    // The folder must be set before the load, which would otherwise not look in the caption
    // folder.
    dialog.SetSkinFolder(QString::fromStdString(GetAppPath("Skins//caption//")));
    dialog.LoadCaptionBitmaps();
}

void SetDialogIcons(CSkinDialog& dialog, unsigned windowIcon, unsigned captionIcon)
{
    dialog.setWindowIcon(QPixmap::fromImage(LoadSkinResource(windowIcon)));
    dialog.SetCaptionIcon(QPixmap::fromImage(LoadSkinResource(captionIcon)));
}
