#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

QString GetProgramFolder()
{
    QString folder = qEnvironmentVariable("VORLAN_HOME");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString ResolveProgramPath(const QString& path)
{
    QString clean = path;
    clean.replace(u'\\', u'/');
    while (clean.contains(QLatin1String("//")))
        clean.replace(QLatin1String("//"), QLatin1String("/"));
    if (QDir::isAbsolutePath(clean))
        return clean;
    return GetProgramFolder() + clean;
}
