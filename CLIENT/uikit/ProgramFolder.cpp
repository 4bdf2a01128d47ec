/*
 * Makes paths absolute: absolute ones are only tidied, relative ones go to GetAppPath as UTF-8.
 */
#include "ProgramFolder.h"

#include "AppFolder.h"

#include <QDir>

QString ResolveProgramPath(const QString& path)
{
    QString clean = path;
    // Done first, since outside Windows Qt does not treat a backslash as a separator.
    clean.replace(u'\\', u'/');
    if (QDir::isAbsolutePath(clean))
        return QDir::cleanPath(clean);
    return ProgramFolderPath(clean);
}

QString ProgramFolderPath(const QString& relative)
{
    const QByteArray utf8 = relative.toUtf8();
    return QString::fromStdString(GetAppPath(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}
