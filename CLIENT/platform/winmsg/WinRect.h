#pragma once

#include "WinTypes.h"

#include <QRect>

// A RECT's right and bottom lie one past the last pixel; a QRect's lie on it.
inline RECT ToWinRect(const QRect& r)
{
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

inline QRect FromWinRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
