#include "MenuIcon.h"

#include "SkinBitmap.h"

QPixmap MenuIcon(unsigned id)
{
    return id == 0 ? QPixmap() : QPixmap::fromImage(LoadSkinResource(id));
}
