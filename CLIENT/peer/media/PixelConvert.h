#pragma once

#include "WinTypes.h"

// Packed 4:2:2 to 24-bit BGR. Two pixels share one U and one V; each pixel is written blue first, every
// channel clamped to 0..255. Rows of width * 2 input bytes; the output stride may be negative to write
// the picture bottom-up (out then points at the first byte of the last row).
void ConvertYuy2ToBgr24(const BYTE* in, int width, int height, BYTE* out, int outStride);
void ConvertUyvyToBgr24(const BYTE* in, int width, int height, BYTE* out, int outStride);
void ConvertYvyuToBgr24(const BYTE* in, int width, int height, BYTE* out, int outStride);

// Planar 4:2:0 in video range (luma from 16) to 24-bit BGR, in 16-bit fixed point, every channel
// saturated to 0..255. One U and one V serve two neighbouring pixels on two rows. A negative height reads
// the planes from their last row upwards (strides as given, the picture comes out upside down).
void ConvertPlanar420ToBgr24(const BYTE* y, int yStride, const BYTE* u, const BYTE* v, int uvStride, BYTE* out,
                             int width, int height, int outStride);

// Turns a 24-bit picture upside down in place (row i trades places with row height - 1 - i).
void FlipBgr24(BYTE* picture, int width, int height);
