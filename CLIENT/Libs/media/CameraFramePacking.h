#pragma once

#include "WinTypes.h"

#include <QVideoFrameFormat>

#include <vector>

class QVideoFrame;

// The engine's format code for pictures of a camera pixel format: 11 for those that come as 24-bit RGB
// after conversion, -1 for those the capture only takes through a picture conversion of Qt's.
int CameraFormatCode(QVideoFrameFormat::PixelFormat format);

// A camera picture in the engine's layout for format code at width x height. For code 11 any picture
// becomes 24-bit BGR, bottom-up, scaled to fill width x height (cropped to keep its proportions); for the
// other codes the planes of a picture of that format and size are copied as they are. False when the
// picture cannot be read or does not fit the code.
bool PackCameraFrame(const QVideoFrame& frame, int width, int height, int code, std::vector<BYTE>& out);
