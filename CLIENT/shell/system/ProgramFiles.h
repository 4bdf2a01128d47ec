#pragma once

#include <cstdint>

class QWidget;

// Small file operations of the main program. Paths are UTF-8 file-system paths.

// True when a search for the path finds anything; '*', '?' and '[' in the last part are wildcards.
bool FileExists(const char* path);
// The file's length; false (and 0) when it cannot be opened for reading.
bool GetFileSize(const char* path, std::int64_t* length);
// The login code's trace-file writer: no trace file is ever written; always true.
bool AppendProgramFile(const char* fileName, const char* text, int mode);
// The folder chooser with the prompt "请选择目录名 :"; false when cancelled, else the chosen folder with a
// trailing '/' (UTF-8, GBK-free) in out (capacity outSize; false when it does not fit).
bool BrowseForFolder(QWidget* parent, char* out, std::size_t outSize);
