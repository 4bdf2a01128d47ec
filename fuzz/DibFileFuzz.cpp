// libFuzzer target: the BMP reader of the device-independent bitmap on arbitrary bytes. What it accepts must
// turn into a picture, write out and read back to the same picture; nothing it refuses may leave rows behind.
#include "DibBitmap.h"

#include <QBuffer>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

bool Read(CDibBitmap& dib, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return dib.ReadFile(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Refusals log a line each; the run's output is for libFuzzer's own report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CDibBitmap dib;
    if (!Read(dib, bytes)) {
        if (dib.GetBits() || dib.GetColorTable())
            __builtin_trap();
        return 0;
    }
    const QImage picture = dib.ToImage();
    if (picture.isNull())
        __builtin_trap();
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    if (!dib.WriteFile(written))
        __builtin_trap();
    CDibBitmap again;
    if (!Read(again, written.data()) || again.ToImage() != picture)
        __builtin_trap();
    CDibBitmap copy;
    if (!copy.FromBitmap(picture))
        __builtin_trap();
    return 0;
}
