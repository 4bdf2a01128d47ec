#pragma once

#include "InterfaceColors.h"
#include "WinTypes.h"

#include <QRect>

// The system colour indexes the toolkit asks for, with their usual values.
enum SystemColorIndex {
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};

// The desktop's colour for index, read from the application palette (black for an unknown index).
COLORREF GetSysColor(int index);

// Width and height of a menu check mark; the menus add the width to every owner-drawn entry.
constexpr int kMenuCheckWidth = 13;
constexpr int kMenuCheckHeight = 13;

// A rectangle given by its edges, the right and bottom edges outside it.
inline QRect RectLTRB(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

inline QRect ToQRect(const RECT& r)
{
    return RectLTRB(r.left, r.top, r.right, r.bottom);
}

// (a * b) / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);
