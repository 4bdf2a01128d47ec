/*
 * Answers path questions through glob and fstat and turns a chosen folder into a C string;
 * failures come back as a plain false.
 */
#include "ProgramFiles.h"

#include "Prompter.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <glob.h>
#include <string>
#include <sys/stat.h>

bool FileExists(const char* path)
{
    if (!path || !*path)
        return false;
    glob_t found{};
    // A path without wildcards matches only if it exists; no match gives GLOB_NOMATCH, so rc is
    // non-zero.
    const int rc = glob(path, GLOB_NOSORT, nullptr, &found);
    const bool any = rc == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

bool GetFileSize(const char* path, std::int64_t* length)
{
    if (length)
        *length = 0;
    if (!path || !length)
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    struct stat info {};
    // On Linux fopen with "rb" opens a directory too, so S_ISREG is what turns it down.
    const bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    std::fclose(file);
    if (ok)
        *length = info.st_size;
    return ok;
}

bool AppendProgramFile(const char*, const char*, int) { return true; }

bool BrowseForFolder(QWidget* parent, char* out, std::size_t outSize)
{
    const QString chosen = Prompter().GetFolderName(parent, QStringLiteral("请选择目录名 :"));
    if (chosen.isEmpty())
        return false;
    std::string path = chosen.toStdString();
    if (path.back() != '/')
        path += '/';
    // The terminating zero needs room as well: "/tmp/" has 5 bytes and takes an outSize of at
    // least 6.
    if (!out || path.size() >= outSize)
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}
