#include "DibBitmap.h"

#include "SkinBitmap.h"

// Kept apart from the file reading, which builds without the skin folder's lookups.
bool CDibBitmap::Load(unsigned resourceId)
{
    const QImage picture = LoadSkinResource(resourceId);
    if (picture.isNull()) {
        Free();
        qWarning("bitmap: no picture numbered %u", resourceId);
        return false;
    }
    return FromBitmap(picture);
}
