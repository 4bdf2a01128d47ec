#include "CaptionSkin.h"

#include "AppFolder.h"
#include "SkinDialog.h"

void LoadCaptionSkin(CSkinDialog& dialog)
{
    dialog.SetSkinFolder(QString::fromStdString(GetAppPath("Skins//caption//")));
    dialog.LoadCaptionBitmaps();
}
