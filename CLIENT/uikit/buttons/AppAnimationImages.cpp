/*
 * Holds two borrowed pointers, so readers see the owner's current list and count at each call.
 * Both objects must outlive their registration; null pointers give a null picture and a count of
 * 0.
 */
#include "AppAnimationImages.h"

namespace {

// Read and written on the user-interface thread only.
const QList<QPixmap>* g_images = nullptr;
const int* g_frameCount = nullptr;

} // namespace

void SetAppAnimationImages(const QList<QPixmap>* images, const int* frameCount)
{
    g_images = images;
    g_frameCount = frameCount;
}

QPixmap AppAnimationImage(int index)
{
    if (!g_images || index < 0 || index >= g_images->size())
        return {};
    return g_images->at(index);
}

int AppAnimationFrameCount()
{
    return g_frameCount ? *g_frameCount : 0;
}
