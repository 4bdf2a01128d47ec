/*
 * Decodes toolbar pictures through CStreamImage and sets the strip capacity in the shared client
 * settings.
 */
#include "InterfaceHelpers.h"

#include "ClientSettings.h"
#include "StreamImage.h"

QImage LoadToolbarIcon(const QString& path)
{
    CStreamImage image;
    if (!image.Load(path))
        return {};
    return image.GetHBitmap();
}

void ApplyInterfaceSettings() { g_ClientSettings.nStripCapacity = 1; }
