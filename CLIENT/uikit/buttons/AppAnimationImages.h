#pragma once

#include <QList>
#include <QPixmap>

// The application's 32 by 32 animation pictures and the frame count kept beside them. The application object
// hands both over when it builds its image lists and takes them back before they go; the animated controls
// read them at every frame.
void SetAppAnimationImages(const QList<QPixmap>* images, const int* frameCount);
// The picture of frame index, null when there is none.
QPixmap AppAnimationImage(int index);
// 0 while no list was handed over.
int AppAnimationFrameCount();
