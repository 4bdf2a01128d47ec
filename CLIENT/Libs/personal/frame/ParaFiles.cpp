/*
 * Turns GBK paths into paths Qt can open and answers questions about the files behind them:
 * whether they exist, what extension they have, whether they hold a picture. The user folders go
 * the other way, from UTF-8 to GBK through UserSubFolder, while UserConfigFile leaves its path
 * unconverted.
 */
#include "ParaFiles.h"

#include "AppFolder.h"
#include "ChatPictureHelpers.h"
#include "GbkText.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

std::string UserSubFolder(std::uint32_t uid, const char* sub)
{
    return Utf8ToGbk(GetAppPath("Users/" + std::to_string(uid) + "/" + sub));
}

} // namespace

QString FileSystemPath(std::string_view path)
{
    return GbkToQString(path);
}

bool FileExists(std::string_view path)
{
    return !path.empty() && QFileInfo::exists(FileSystemPath(path));
}

bool GetFileExtensionLower(std::string_view path, std::string* out)
{
    // Searching bytes works for GBK because a trail byte is 0x40 or higher and '.' is 0x2E.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    if (out)
        *out = LowerAscii(path.substr(dot + 1));
    return true;
}

std::string MakeGuidText()
{
    char text[40] = {};
    return MakeGuidFileName(text, sizeof text) ? std::string(text) : std::string();
}

bool ConvertToJpeg(std::string_view source, std::string_view target)
{
    return ConvertPictureFile(source, kPictureJpeg, target);
}

bool IsDecodablePicture(std::string_view path)
{
    if (!FileExists(path))
        return false;
    QImageReader reader(FileSystemPath(path));
    // size() reads only the header where the format allows it; an invalid size means unknown, and
    // just then the whole picture is decoded.
    const QSize size = reader.size();
    if (size.isValid())
        return !size.isEmpty();
    const QImage image = reader.read();
    return !image.isNull() && image.width() > 0 && image.height() > 0;
}

std::string UserFolder(std::uint32_t uid)
{
    return UserSubFolder(uid, "");
}

std::string UserFaceFolder(std::uint32_t uid)
{
    return UserSubFolder(uid, "UserFace/");
}

std::string UserConfigFile(std::uint32_t uid)
{
    return GetAppPath("Users/" + std::to_string(uid) + "/userconfig.ini");
}
