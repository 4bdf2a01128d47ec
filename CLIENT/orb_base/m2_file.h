#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

// File helpers: a stream handle family (buffered) and a descriptor handle family, path
// operations, whole-file helpers, mapped files and dynamic modules. Files are always binary.
// Every failure is silent: null, 0 or -1 as each operation says.

struct m2_file1 {
    FILE* stream;
};

struct m2_file2 {
    int32_t fd;
};

struct m2_file_mapped {
    int64_t length;
    char* content;  // the view, or an empty text for an empty file
    void* mapping;  // the mapped region, null for an empty file
};

struct m2_module {
    void* handle;
    char* path;
};

// Stream handles. _r read, must exist; _rw/_w read and write, must exist; _rwx/_wx read and
// write, created when missing; _t emptied, must exist; _tx emptied, created when missing;
// _a append, must exist; _ax append, created when missing.
m2_file1* m2_file1_open_r(const char* path);
m2_file1* m2_file1_open_rw(const char* path);
m2_file1* m2_file1_open_w(const char* path);
m2_file1* m2_file1_open_rwx(const char* path);
m2_file1* m2_file1_open_wx(const char* path);
m2_file1* m2_file1_open_t(const char* path);
m2_file1* m2_file1_open_tx(const char* path);
m2_file1* m2_file1_open_a(const char* path);
m2_file1* m2_file1_open_ax(const char* path);
int m2_file1_SetPos(m2_file1* file, long offset);
long m2_file1_GetPos(m2_file1* file);
int m2_file1_read(m2_file1* file, void* buffer, int n);
int m2_file1_write(m2_file1* file, const void* bytes, int n);
int m2_file1_eof(m2_file1* file);
void m2_file1_flush(m2_file1* file);
int m2_file1_GetFd(m2_file1* file);
void m2_file1_close(m2_file1* file);

// Paths. Times are seconds since 1970; 0 when the path cannot be examined.
time_t m2_file1_GetAccessTime(const char* path);
time_t m2_file1_GetModifyTime(const char* path);
time_t m2_file1_GetCreateTime(const char* path);
int m2_file1_SetAccessTime(const char* path, time_t value);
int m2_file1_SetModifyTime(const char* path, time_t value);
int m2_file1_SetCreateTime(const char* path, time_t value);
int64_t m2_file1_GetLength(const char* path);
int m2_ISFileExists(const char* path);
int m2_file1_IsExist(const char* path);
int m2_file1_remove(const char* path);
int m2_file1_rename(const char* old_path, const char* new_path);
int m2_dir1_make(const char* path);
int m2_dir1_remove(const char* path);
int m2_dir1_rename(const char* old_path, const char* new_path);

// Descriptor handles, same suffixes; _w/_wx write only.
m2_file2* m2_file2_open_r(const char* path);
m2_file2* m2_file2_open_w(const char* path);
m2_file2* m2_file2_open_wx(const char* path);
m2_file2* m2_file2_open_rw(const char* path);
m2_file2* m2_file2_open_rwx(const char* path);
m2_file2* m2_file2_open_t(const char* path);
m2_file2* m2_file2_open_tx(const char* path);
m2_file2* m2_file2_open_a(const char* path);
m2_file2* m2_file2_open_ax(const char* path);
long m2_file2_SetPos(m2_file2* file, long offset);
long m2_file2_GetPos(m2_file2* file);
int m2_file2_read(m2_file2* file, void* buffer, int n);
int m2_file2_write(m2_file2* file, const void* bytes, int n);
int m2_file2_eof(m2_file2* file);
void m2_file2_flush(m2_file2* file);
int m2_file2_GetFd(m2_file2* file);
void m2_file2_close(m2_file2* file);

// Whole files.
int m2_AppendFile(const char* path, const void* bytes, int n);
int m2_DeleteFile(const char* path);
int m2_GetFileContent(const char* path, void* buffer, int size);
int m2_GetTextFileContent(const char* path, char* buffer, int size);
char* m2_GetFilenameFromPath(const char* path);

m2_file_mapped* m2_file_mapped_make(const char* path, int writable);
char* m2_file_mapped_GetContent(m2_file_mapped* mapped);
void m2_file_mapped_free(m2_file_mapped* mapped);

m2_module* m2_module_open(const char* path);
void* m2_module_symbol(m2_module* module, const char* name);
void m2_module_close(m2_module* module);
