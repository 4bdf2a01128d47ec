/*
 * Turns a camera's QVideoFrame into a packed byte vector in the layout of a format code.
 * PackCameraFrame maps the frame and takes one of two paths: for a code other than 24-bit RGB the
 * frame must already have that format and size, and CopyAsIs strips its row padding; for the
 * 24-bit code it goes through ToImage, scaling, cropping and StoreBottomUp. CameraFormatCode has
 * to agree with the layout that CopyAsIs writes, since both paths rely on its answer.
 */
#include "CameraFramePacking.h"

#include "PixelConvert.h"
#include "VideoFormat.h"

#include <QImage>
#include <QVideoFrame>

#include <cstring>

namespace {

// These formats keep four bytes a pixel in one plane and differ in channel order and alpha, so
// ToImage can lay a QImage straight over the mapped memory.
bool IsRgb32(QVideoFrameFormat::PixelFormat format)
{
    switch (format) {
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
        return true;
    default:
        return false;
    }
}

// Drops the row padding: rows are read stride bytes apart but written rowBytes apart. out ends up
// just past the plane, so successive calls lay the planes end to end.
void CopyPlane(const QVideoFrame& frame, int plane, int rowBytes, int rows, BYTE*& out)
{
    const uchar* in = frame.bits(plane);
    const int stride = frame.bytesPerLine(plane);
    for (int row = 0; row < rows; ++row, out += rowBytes)
        std::memcpy(out, in + static_cast<std::size_t>(row) * stride, rowBytes);
}

// Interleaved chroma (NV12: U first, NV21: V first) into the two planes of I420.
void SplitChroma(const QVideoFrame& frame, int width, int height, bool vFirst, BYTE* u, BYTE* v)
{
    const uchar* in = frame.bits(1);
    const int stride = frame.bytesPerLine(1);
    for (int row = 0; row < height / 2; ++row) {
        const uchar* pair = in + static_cast<std::size_t>(row) * stride;
        for (int x = 0; x < width / 2; ++x, pair += 2) {
            *u++ = vFirst ? pair[1] : pair[0];
            *v++ = vFirst ? pair[0] : pair[1];
        }
    }
}

// Copies a mapped picture of the wanted size in its own layout.
bool CopyAsIs(const QVideoFrame& frame, int width, int height, std::vector<BYTE>& out, int code)
{
    out.resize(static_cast<std::size_t>(VideoFrameBytes(code, width, height)));
    BYTE* at = out.data();
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12:
        CopyPlane(frame, 0, width, height, at);
        CopyPlane(frame, 1, width / 2, height / 2, at);
        CopyPlane(frame, 2, width / 2, height / 2, at);
        return true;
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21: {
        CopyPlane(frame, 0, width, height, at);
        // The luma copy has moved at to the first chroma plane; the second begins a quarter of the
        // luma size later. For 640x480 that is 320 * 240 = 76800 bytes, so U starts at 307200 and
        // V at 384000.
        const std::size_t quarter = static_cast<std::size_t>(width / 2) * (height / 2);
        SplitChroma(frame, width, height, frame.pixelFormat() == QVideoFrameFormat::Format_NV21, at, at + quarter);
        return true;
    }
    case QVideoFrameFormat::Format_YUYV:
    case QVideoFrameFormat::Format_UYVY:
        CopyPlane(frame, 0, width * 2, height, at);
        return true;
    default:
        return false;
    }
}

// A picture of the capture's own planar or packed layouts, as a top-down image through the engine's
// converters.
QImage YuvToImage(const std::vector<BYTE>& in, int width, int height, int code)
{
    QImage image(width, height, QImage::Format_BGR888);
    const BYTE* luma = in.data();
    const BYTE* first = luma + static_cast<std::size_t>(width) * height;
    const BYTE* second = first + static_cast<std::size_t>(width / 2) * (height / 2);
    switch (code) {
    case VIDEO_FORMAT_I420:
        ConvertPlanar420ToBgr24(luma, width, first, second, width / 2, image.bits(), width, height,
                                static_cast<int>(image.bytesPerLine()));
        break;
    // CopyAsIs keeps the frame's plane order, which is V before U here, so the two chroma pointers
    // are passed swapped.
    case VIDEO_FORMAT_YV12:
        ConvertPlanar420ToBgr24(luma, width, second, first, width / 2, image.bits(), width, height,
                                static_cast<int>(image.bytesPerLine()));
        break;
    case VIDEO_FORMAT_YUY2:
        ConvertYuy2ToBgr24(luma, width, height, image.bits(), static_cast<int>(image.bytesPerLine()));
        break;
    case VIDEO_FORMAT_UYVY:
        ConvertUyvyToBgr24(luma, width, height, image.bits(), static_cast<int>(image.bytesPerLine()));
        break;
    default:
        return QImage();
    }
    return image;
}

// The mapped picture as an image of its own size; other formats (compressed ones among them) go through
// Qt's own conversion. Leaves the frame unmapped.
QImage ToImage(QVideoFrame& mapped)
{
    const QVideoFrameFormat::PixelFormat format = mapped.pixelFormat();
    const int width = mapped.width();
    const int height = mapped.height();
    const int own = CameraFormatCode(format);
    // The chroma planes are half as wide and high, so a picture with an odd side skips the
    // engine's converters and goes to Qt's conversion below.
    if (own > 0 && own != VIDEO_FORMAT_RGB24 && width % 2 == 0 && height % 2 == 0) {
        std::vector<BYTE> packed;
        const bool copied = CopyAsIs(mapped, width, height, packed, own);
        mapped.unmap();
        return copied ? YuvToImage(packed, width, height, own) : QImage();
    }
    if (!IsRgb32(format)) {
        mapped.unmap();
        return mapped.toImage();
    }
    const QImage view(mapped.bits(0), width, height, mapped.bytesPerLine(0),
                      QVideoFrameFormat::imageFormatFromPixelFormat(format));
    // view only borrows the mapped memory, so the pixels must be copied out before unmap.
    QImage copy = view.copy();
    mapped.unmap();
    return copy;
}

// Image row 0 becomes the last stored row: at height 480 it lands in row 479. The zero fill gives
// the bytes between the end of the pixels and the stride a defined value.
void StoreBottomUp(const QImage& bgr, std::vector<BYTE>& out)
{
    const int width = bgr.width();
    const int height = bgr.height();
    const int stride = Bgr24Stride(width);
    out.assign(static_cast<std::size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(height - 1 - y) * stride, bgr.constScanLine(y),
                    static_cast<std::size_t>(width) * 3);
}

} // namespace

int CameraFormatCode(QVideoFrameFormat::PixelFormat format)
{
    if (IsRgb32(format))
        return VIDEO_FORMAT_RGB24;
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
    // The NV formats count as I420 because CopyAsIs separates their interleaved chroma into two
    // planes.
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
        return VIDEO_FORMAT_I420;
    case QVideoFrameFormat::Format_YV12:
        return VIDEO_FORMAT_YV12;
    case QVideoFrameFormat::Format_YUYV:
        return VIDEO_FORMAT_YUY2;
    case QVideoFrameFormat::Format_UYVY:
        return VIDEO_FORMAT_UYVY;
    default:
        return -1;
    }
}

bool PackCameraFrame(const QVideoFrame& frame, int width, int height, int code, std::vector<BYTE>& out)
{
    // map changes the frame it is called on, so it works on a copy, which shares the picture data.
    QVideoFrame mapped(frame);
    if (!mapped.isValid() || !mapped.map(QVideoFrame::ReadOnly))
        return false;
    if (code != VIDEO_FORMAT_RGB24) {
        const bool fits = CameraFormatCode(mapped.pixelFormat()) == code && mapped.width() == width &&
                          mapped.height() == height;
        const bool copied = fits && CopyAsIs(mapped, width, height, out, code);
        mapped.unmap();
        return copied;
    }
    QImage image = ToImage(mapped);
    if (image.isNull())
        return false;
    // Scaling covers the wanted size and the crop then takes the middle. A 1280x720 picture wanted
    // at 640x480 becomes 853x480, and the crop starts at x = (853 - 640) / 2 = 106, y = 0.
    image = image.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    image = image.copy((image.width() - width) / 2, (image.height() - height) / 2, width, height)
                .convertToFormat(QImage::Format_BGR888);
    StoreBottomUp(image, out);
    return true;
}
