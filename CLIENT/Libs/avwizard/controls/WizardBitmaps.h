#pragma once

#include <QImage>

// The wizard's pictures by their resource numbers, drawn in code.
inline constexpr unsigned IDB_WIZARD_SIDE = 16008;       // 108 x 307, left of the pages
inline constexpr unsigned IDB_SLIDER_CHANNEL = 16021;    // 302 x 17
inline constexpr unsigned IDB_SLIDER_THUMB = 16022;      // 23 x 11, key colour at its top-left pixel
inline constexpr unsigned IDB_SLIDER_THUMB_DRAG = 16023; // 23 x 11, while dragged
inline constexpr unsigned IDB_SLIDER_CHANNEL_ON = 16024; // 302 x 17, shown left of the thumb

// A null image for an unknown number.
QImage LoadWizardBitmap(unsigned id);
