/*
 * Converts, copies and names chat pictures, with GBK paths turned into Qt strings at the edge.
 * Conversions run from LoadAndSave to SaveWith, which finds the writer through GetEncoderClsid;
 * the bitmap savers enter at SaveWith directly. CopyPicture leaves the bytes as they are.
 * SavePictureAsDialog joins the parts: it asks for a place, checks it with GbkPathOfChoice and
 * picks the conversion by the chosen ending.
 */
#include "ChatPictureHelpers.h"

#include "GbkText.h"
#include "LocalFileName.h"
#include "Prompter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QUuid>

#include <cstdio>

namespace {

// The format comes from the MIME type and not from the target's ending. A negative quality leaves
// the writer at its default.
bool SaveWith(const QImage& image, const QByteArray& mimeType, const QString& target, int quality)
{
    QByteArray format;
    if (GetEncoderClsid(mimeType, &format) < 0) {
        qWarning() << "no image writer for" << mimeType;
        return false;
    }
    QImageWriter writer(target, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image)) {
        qWarning() << "cannot save picture" << target << writer.errorString();
        return false;
    }
    return true;
}

// Reads a single image, so an animated source would keep one frame; that is why GIFs go through
// CopyPicture instead.
bool LoadAndSave(std::string_view source, const QByteArray& mimeType, std::string_view target, int quality)
{
    const QString from = GbkToQString(source);
    QImageReader reader(from);
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning() << "cannot load picture" << from << reader.errorString();
        return false;
    }
    return SaveWith(image, mimeType, GbkToQString(target), quality);
}

bool CopyPicture(std::string_view source, std::string_view target)
{
    const QString from = GbkToQString(source);
    const QString to = GbkToQString(target);
    // The existence test matters in the comparison below: canonical paths of missing files are
    // empty, and two missing files would otherwise count as the same one.
    const QFileInfo fromInfo(from);
    // Removing the target first would delete the source when both name the same file.
    if (fromInfo.exists() && fromInfo.canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return true;
    // Checked before the removal, so a missing source does not cost the old target.
    if (!fromInfo.exists()) {
        qWarning() << "cannot copy missing picture" << from;
        return false;
    }
    // QFile::copy does not overwrite, so an existing target has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        qWarning() << "cannot copy picture" << from << "to" << to;
        return false;
    }
    return true;
}

} // namespace

// Gives an index into the supported types or -1, so 0 is a success and callers must test for a
// negative value. *format is written only on success and may be null when just the index is
// wanted.
int GetEncoderClsid(const QByteArray& mimeType, QByteArray* format)
{
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    const int index = static_cast<int>(types.indexOf(mimeType));
    if (index < 0)
        return -1;
    const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mimeType);
    if (formats.isEmpty())
        return -1;
    if (format)
        *format = formats.first();
    return index;
}

// Uses the writer's default quality, unlike kPictureJpeg in ConvertPictureFile, which sets
// kJpegQuality.
bool ConvertPictureToJpeg(std::string_view source, std::string_view target)
{
    return LoadAndSave(source, "image/jpeg", target, -1);
}

bool ConvertPictureFile(std::string_view source, int format, std::string_view target)
{
    switch (format) {
    case kPictureBmp:
        return LoadAndSave(source, "image/bmp", target, -1);
    case kPictureJpeg:
        return LoadAndSave(source, "image/jpeg", target, kJpegQuality);
    // Nothing is decoded here, so the target holds the source's format whatever its name ends in.
    case kPictureCopy:
        return CopyPicture(source, target);
    default:
        qWarning() << "unknown picture format" << format;
        return false;
    }
}

bool SaveBitmapAsBmp(const QImage& bitmap, std::string_view target)
{
    if (bitmap.isNull()) {
        qWarning() << "no bitmap to save";
        return false;
    }
    return SaveWith(bitmap, "image/bmp", GbkToQString(target), -1);
}

bool SaveBitmapAsJpeg(const QImage& bitmap, std::string_view target)
{
    if (bitmap.isNull()) {
        qWarning() << "no bitmap to save";
        return false;
    }
    return SaveWith(bitmap, "image/jpeg", GbkToQString(target), kJpegQuality);
}

// The ending keeps its case and has no dot: "x.PNG" gives "PNG", and "x." gives an empty text with
// result 1. With no dot at all, *extension is left untouched.
int GetPictureExtension(std::string_view path, std::string* extension)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return 0;
    if (extension)
        *extension = std::string(path.substr(dot + 1));
    return 1;
}

int IsPictureFile(std::string_view path)
{
    std::string extension;
    if (!GetPictureExtension(path, &extension))
        return 0;
    // Only A to Z are changed, so the bytes of GBK characters stay as they are.
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return (extension == "bmp" || extension == "gif" || extension == "jpg" || extension == "jpeg" || extension == "png")
        ? 1
        : 0;
}

int MakeGuidFileName(char* out, std::size_t outSize)
{
    // 32 hex digits, 4 hyphens and 2 braces make 38; the terminator brings the least buffer size
    // to 39.
    constexpr std::size_t kGuidText = 38;
    if (!out || outSize == 0)
        return 0;
    // Set early so that the later failures leave an empty text in the buffer.
    out[0] = '\0';
    if (outSize < kGuidText + 1)
        return 0;
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return 0;
    std::snprintf(out, outSize, "{%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x}", id.data1, id.data2, id.data3,
                  id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6],
                  id.data4[7]);
    return 1;
}

int SavePictureAsDialog(QWidget* parent, std::string_view source, std::string* chosen, std::string_view suggestedName)
{
    std::string extension;
    GetPictureExtension(source, &extension);
    const QString suggested = GbkToQString(suggestedName) + QLatin1Char('.') + GbkToQString(extension);

    std::string target;
    // Asks again after a path that GBK cannot hold; only a usable choice or a cancel ends the
    // loop, and a cancel leaves *chosen untouched.
    for (;;) {
        const QString path = Prompter().GetSaveFileName(parent, QStringLiteral("另存为图片文件"), suggested,
                                                        QStringLiteral("JPEG(*.jpg);;BMP位图文件(*.bmp);;gif(*.gif)"));
        if (path.isEmpty())
            return 0;
        if (GbkPathOfChoice(parent, path, ChosenFile::kToSave, &target))
            break;
    }
    if (chosen)
        *chosen = target;

    std::string chosenExtension;
    if (!GetPictureExtension(target, &chosenExtension))
        return 1;
    // The ending of the chosen name selects the treatment: jpg and bmp are encoded anew, gif is
    // copied byte for byte.
    if (chosenExtension == "jpg")
        ConvertPictureFile(source, kPictureJpeg, target);
    else if (chosenExtension == "bmp")
        ConvertPictureFile(source, kPictureBmp, target);
    else if (chosenExtension == "gif")
        ConvertPictureFile(source, kPictureCopy, target);
    return 1;
}

// Accepts every path; the argument is not read.
int AcceptPicturePath(std::string_view)
{
    return 1;
}

// The paths kept by the chat are GBK, so a name with characters outside it cannot be used. *gbk is
// then left unchanged and the user is told; use selects only the wording of that message.
bool GbkPathOfChoice(QWidget* parent, const QString& local, ChosenFile use, std::string* gbk)
{
    std::string path;
    if (GbkNameOf(local, path)) {
        *gbk = path;
        return true;
    }
    const QString text = use == ChosenFile::kToSave
        ? QStringLiteral("保存位置“%1”中有不能使用的字符（例如表情符号），请另选一个。")
        : QStringLiteral("文件“%1”的路径中有不能使用的字符（例如表情符号），请把它改名或移到别的文件夹后再选。");
    Prompter().MessageBox(parent, text.arg(local), QStringLiteral("警告"), MB_OK | MB_ICONWARNING);
    return false;
}
