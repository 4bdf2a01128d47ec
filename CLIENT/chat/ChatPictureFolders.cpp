/*
 * Works out where chat pictures lie on disk and keeps names from peers inside the user's picture
 * folder. UserPicturePath strips a name with SafePictureName, then has StaysInsideFolder check it
 * against links before a path is given out. The program's own small pictures come from
 * DrawnPicture, which paints each one when its file is missing.
 */
#include "ChatPictureFolders.h"

#include "AppFolder.h"
#include "GbkText.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

std::string GetPathFileName(std::string_view path)
{
    std::size_t start = 0;
    // Steps by whole characters because the second byte of a GBK character can equal a backslash.
    // "a/b\c.png" gives "c.png", and a path ending in a separator gives an empty name.
    for (std::size_t i = 0; i < path.size(); i += GbkCharSize(path, i)) {
        if (path[i] == '/' || path[i] == '\\')
            start = i + 1;
    }
    return std::string(path.substr(start));
}

std::string UserImageFolder(std::uint32_t uid)
{
    return Utf8ToGbk(GetAppPath("Users/" + std::to_string(uid) + "/Image/"));
}

bool StaysInsideFolder(std::string_view folder, std::string_view name)
{
    // A name holding any separator differs from its own last part and is refused here, before the
    // disk is asked.
    if (name.empty() || name == "." || name == ".." || GetPathFileName(name) != name)
        return false;
    const QString folderPath = GbkToQString(folder);
    // exists() follows links and is false for a dangling one, so the test below asks isSymLink()
    // as well.
    const QFileInfo file(QDir(folderPath).filePath(GbkToQString(name)));
    // A bare name that is nothing yet cannot lead elsewhere; one that is there may be a link out.
    if (!file.exists() && !file.isSymLink())
        return true;
    const QString real = file.canonicalFilePath();
    const QString root = QFileInfo(folderPath).canonicalFilePath();
    // The added slash keeps a sibling such as "Image2" from passing as inside "Image". An empty
    // canonical path means the target does not exist, as with a dangling link, and is refused.
    return !real.isEmpty() && !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

std::string SafePictureName(std::string_view name)
{
    // A peer's directories mean nothing here: only the name after the last separator is kept.
    std::string bare = GetPathFileName(name);
    if (bare.find('\0') != std::string::npos || bare.empty() || bare == "." || bare == "..")
        return {};
    if (bare.size() > kPictureNameMax) {
        qWarning() << "picture name of" << bare.size() << "bytes cut to" << kPictureNameMax;
        // The cut may fall below the limit: if bytes 151 and 152 form one character, 150 bytes
        // remain.
        bare.resize(GbkSafeLength(bare.data(), bare.size(), kPictureNameMax));
    }
    return bare;
}

// *path is written only on success. A name such as "../x.png" is not refused but reduced to
// "x.png".
bool UserPicturePath(std::uint32_t uid, std::string_view name, std::string* path)
{
    const std::string folder = UserImageFolder(uid);
    QDir().mkpath(GbkToQString(folder));
    const std::string bare = SafePictureName(name);
    if (bare.empty() || !StaysInsideFolder(folder, bare)) {
        qWarning() << "picture dropped, its name is no safe file name of the picture folder:"
                   << GbkToQString(name.substr(0, name.find('\0')));
        return false;
    }
    *path = folder + bare;
    return true;
}

namespace {

// An existing file is used as it is, whatever it shows; draw runs only when there is none. The
// path is returned even when the image could not be written, so callers may get one without a file
// behind it.
template <class Draw>
std::string DrawnPicture(const char* relative, int width, int height, Draw draw)
{
    const std::string file = GetAppPath(relative);
    const QString path = QString::fromStdString(file);
    if (!QFileInfo(path).isFile()) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        draw(painter);
        // Painting has to be finished before the image is saved.
        painter.end();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!image.save(path, "BMP"))
            qWarning() << "cannot write the picture" << path;
    }
    return Utf8ToGbk(file);
}

} // namespace

std::string ReceivingPicturePath()
{
    return DrawnPicture("skins/chat/picture_wait.bmp", 32, 32, [](QPainter& painter) {
        painter.fillRect(0, 0, 32, 32, QColor(236, 240, 248));
        painter.setPen(QColor(148, 178, 231));
        // With a thin pen Qt's outline reaches one pixel past the given size, so 31 covers pixels
        // 0 to 31 of the 32-pixel image.
        painter.drawRect(0, 0, 31, 31);
        painter.drawRect(8, 10, 15, 11);
    });
}

std::string ReceiveErrorPicturePath()
{
    return DrawnPicture("skins/chat/picture_error.bmp", 32, 32, [](QPainter& painter) {
        painter.fillRect(0, 0, 32, 32, QColor(248, 236, 236));
        painter.setPen(QPen(QColor(200, 40, 40), 3));
        painter.drawLine(8, 8, 23, 23);
        painter.drawLine(23, 8, 8, 23);
    });
}

std::string NoticeTipPicturePath()
{
    return DrawnPicture("MeetBack/Tips.bmp", 16, 16, [](QPainter& painter) {
        painter.setBrush(QColor(255, 190, 40));
        painter.setPen(QColor(200, 130, 0));
        painter.drawEllipse(1, 1, 13, 13);
        // The bar fills rows 4 to 8 and the dot rows 10 and 11, which together make an exclamation
        // mark.
        painter.fillRect(7, 4, 2, 5, QColor(80, 50, 0));
        painter.fillRect(7, 10, 2, 2, QColor(80, 50, 0));
    });
}
