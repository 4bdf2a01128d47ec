#pragma once

#include "WinTypes.h"

// Packed 4:2:2 to 24-bit BGR. Two pixels share one U and one V; each pixel is written blue first, every
// channel clamped to 0..255. Rows of width * 2 input bytes; the output stride may be negative to write
// the picture bottom-up (out then points at the first byte of the last row).
void ConvertYuy2ToBgr24(const BYTE* in, int width, int height, BYTE* out, int outStride);
void ConvertUyvyToBgr24(const BYTE* in, int width, int height, BYTE* out, int outStride);
void ConvertYvyuToBgr24(const BYTE* in, int width, int height, BYTE* out, int outStride);

// Turns a 24-bit picture upside down in place (row i trades places with row height - 1 - i).
void FlipBgr24(BYTE* picture, int width, int height);
