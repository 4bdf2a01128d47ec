#pragma once

#include <QPixmap>

// The picture of a menu entry's icon resource; a null picture for id 0 or a resource that is missing.
QPixmap MenuIcon(unsigned id);
