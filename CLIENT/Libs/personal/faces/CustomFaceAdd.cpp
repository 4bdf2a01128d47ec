/*
 * Decides under which name an added picture is kept and puts it into the user's emoticon folder.
 * DecideStoredName only looks at names and existing files; StoreFacePicture later does the
 * writing, with the name decided before. Both turn BMP into JPEG, so their rules for it must
 * change together.
 */
#include "CustomFaceAdd.h"

#include "ChatPictureHelpers.h"
#include "GbkText.h"
#include "ParaFiles.h"
#include "PathCase.h"

#include <QDebug>
#include <QDir>

namespace {

// Names of this length or shorter are never taken over from an existing file.
constexpr std::size_t kKeptNameThreshold = 30;

std::string StoredExtension(std::string_view source)
{
    std::string extension;
    if (!GetFileExtensionLower(source, &extension))
        return {};
    return extension == "bmp" ? std::string("jpg") : extension;
}

} // namespace

std::string DecideStoredName(std::uint32_t uid, std::string_view source, std::string_view guid, std::size_t nameThreshold)
{
    const std::string name = SafePeerFileName(GetPathFileName(source));
    if (name.empty())
        return {};
    if (name.size() > nameThreshold && FileExists(UserImageFolder(uid) + name))
        return name;
    const std::string extension = StoredExtension(name);
    // A source "A.BMP" gives the GUID plus ".jpg"; one without an extension gives the bare GUID.
    return extension.empty() ? std::string(guid) : std::string(guid) + "." + extension;
}

bool StoreFacePicture(std::uint32_t uid, std::string_view source, std::string_view storedName, std::string* target)
{
    const std::string folder = UserFaceFolder(uid);
    // Checked before anything is created, so a refused name leaves no folder behind.
    if (storedName.empty() || !StaysInsideFolder(folder, storedName)) {
        qWarning() << "refused emoticon file name" << GbkToQString(storedName);
        return false;
    }
    if (!QDir().mkpath(FileSystemPath(folder))) {
        qWarning() << "cannot make the emoticon folder" << FileSystemPath(folder);
        return false;
    }
    std::string extension;
    GetFileExtensionLower(source, &extension);
    if (extension == "bmp") {
        *target = folder + std::string(storedName);
        return ConvertToJpeg(source, *target);
    }
    const std::string sourceName = SafePeerFileName(GetPathFileName(source));
    // Here target ends in the source's name, not storedName, and nothing is copied; callers must
    // go on with target.
    if (sourceName.size() > kKeptNameThreshold && FileExists(folder + sourceName)) {
        *target = folder + sourceName;
        return true;
    }
    *target = folder + std::string(storedName);
    return ConvertPictureFile(source, kPictureCopy, *target);
}
