/*
 * Wraps C streams, POSIX descriptors, memory mappings and loaded modules in small heap records,
 * and adds operations on paths and whole files. The open functions of each family differ only in
 * the mode or flags they hand to openStream or openDescriptor. Each record owns its resource until
 * the matching close or free function releases both. The append and read helpers and the mapping
 * code are built on the stream family.
 */
#include "m2_file.h"

#include "m2_alloc.h"
#include "m2_string.h"

#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared by the mappings of empty files so that their content is never null. It is static storage
// and must not be freed.
char g_emptyText[1] = {0};

// stat follows symbolic links, so a dangling link counts as missing, while a directory counts as
// existing.
bool exists(const char* path)
{
    struct stat st {};
    return path && stat(path, &st) == 0;
}

// Takes over the stream: if the record cannot be allocated, the stream is closed here and the
// caller has nothing to release.
m2_file1* wrapStream(FILE* stream)
{
    if (!stream)
        return nullptr;
    auto f = static_cast<m2_file1*>(_m2_malloc(sizeof(m2_file1)));
    if (!f) {
        std::fclose(stream);
        return nullptr;
    }
    f->stream = stream;
    return f;
}

// must_exist matters for the "w+b" and "a+b" modes, which would otherwise create a missing file.
m2_file1* openStream(const char* path, const char* mode, bool must_exist)
{
    if (!path || (must_exist && !exists(path)))
        return nullptr;
    return wrapStream(std::fopen(path, mode));
}

m2_file2* openDescriptor(const char* path, int flags)
{
    if (!path)
        return nullptr;
    // The 0666 permissions apply only when O_CREAT creates the file, and are reduced by the umask.
    // O_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    int fd = open(path, flags | O_CLOEXEC, 0666);
    // open may return 0 when standard input is closed. That descriptor is given back and treated
    // as a failure, so a handle holds a value of at least 1.
    if (fd < 1) {
        if (fd == 0)
            close(fd);
        return nullptr;
    }
    auto f = static_cast<m2_file2*>(_m2_malloc(sizeof(m2_file2)));
    if (!f) {
        close(fd);
        return nullptr;
    }
    f->fd = fd;
    return f;
}

int setTime(const char* path, time_t value, bool access)
{
    if (!path)
        return 0;
    timespec times[2];
    // UTIME_OMIT leaves a time unchanged. Both slots start that way and only the chosen one is
    // then filled: slot 0 is access, slot 1 is modification.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    timespec& chosen = times[access ? 0 : 1];
    chosen.tv_sec = value;
    chosen.tv_nsec = 0;
    return utimensat(AT_FDCWD, path, times, 0) == 0 ? 1 : 0;
}

} // namespace

m2_file1* m2_file1_open_r(const char* path) { return openStream(path, "rb", true); }
m2_file1* m2_file1_open_rw(const char* path) { return openStream(path, "r+b", true); }
// Uses "r+b" because a "w" mode would empty the file.
m2_file1* m2_file1_open_w(const char* path) { return m2_file1_open_rw(path); }

m2_file1* m2_file1_open_rwx(const char* path)
{
    if (!path)
        return nullptr;
    // The existing file is tried first, since "w+b" alone would discard its content.
    m2_file1* f = openStream(path, "r+b", true);
    return f ? f : openStream(path, "w+b", false);
}

m2_file1* m2_file1_open_wx(const char* path) { return m2_file1_open_rwx(path); }
m2_file1* m2_file1_open_t(const char* path) { return openStream(path, "w+b", true); }
m2_file1* m2_file1_open_tx(const char* path) { return openStream(path, "w+b", false); }
// In append mode every write goes to the end of the file, even after m2_file1_SetPos.
m2_file1* m2_file1_open_a(const char* path) { return openStream(path, "a+b", true); }
m2_file1* m2_file1_open_ax(const char* path) { return openStream(path, "a+b", false); }

// Returns the fseek result, so 0 means success, unlike m2_file2_SetPos, which returns the new
// offset.
int m2_file1_SetPos(m2_file1* file, long offset)
{
    return file ? std::fseek(file->stream, offset, SEEK_SET) : 0;
}

long m2_file1_GetPos(m2_file1* file)
{
    return file ? std::ftell(file->stream) : 0;
}

int m2_file1_read(m2_file1* file, void* buffer, int n)
{
    if (!file || !buffer || n < 1)
        return 0;
    // A short count means end of file or an error; m2_file1_eof tells them apart.
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(n), file->stream));
}

// On a stream opened for both directions, C requires a repositioning such as m2_file1_SetPos
// between a read that did not reach the end and a following write.
int m2_file1_write(m2_file1* file, const void* bytes, int n)
{
    if (!file || !bytes || n < 1)
        return 0;
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(n), file->stream));
}

// Becomes 1 only after a read has run into the end, not when the position merely reaches it. A
// null file reports 1 so that read loops stop.
int m2_file1_eof(m2_file1* file)
{
    return file ? (std::feof(file->stream) ? 1 : 0) : 1;
}

void m2_file1_flush(m2_file1* file)
{
    if (file)
        std::fflush(file->stream);
}

int m2_file1_GetFd(m2_file1* file)
{
    return file ? fileno(file->stream) : -1;
}

void m2_file1_close(m2_file1* file)
{
    if (!file)
        return;
    std::fflush(file->stream);
    std::fclose(file->stream);
    _m2_free(file);
}

time_t m2_file1_GetAccessTime(const char* path)
{
    struct stat st {};
    return path && stat(path, &st) == 0 ? st.st_atime : 0;
}

time_t m2_file1_GetModifyTime(const char* path)
{
    struct stat st {};
    return path && stat(path, &st) == 0 ? st.st_mtime : 0;
}

// The birth time where the file system keeps one, else the last status change.
time_t m2_file1_GetCreateTime(const char* path)
{
    if (!path)
        return 0;
    struct statx sx {};
    if (statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_CTIME, &sx) != 0)
        return 0;
    // The mask tells which times the file system really supplied; a birth time not flagged there
    // must not be used.
    return (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
}

int m2_file1_SetAccessTime(const char* path, time_t value) { return setTime(path, value, true); }
int m2_file1_SetModifyTime(const char* path, time_t value) { return setTime(path, value, false); }
// Linux has no call for setting a birth time, so this reports failure for any input.
int m2_file1_SetCreateTime(const char*, time_t) { return 0; }

int64_t m2_file1_GetLength(const char* path)
{
    struct stat st {};
    return path && stat(path, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int m2_ISFileExists(const char* path) { return exists(path) ? 1 : 0; }
int m2_file1_IsExist(const char* path) { return m2_ISFileExists(path); }

// std::remove also deletes an empty directory.
int m2_file1_remove(const char* path)
{
    return path && std::remove(path) == 0 ? 1 : 0;
}

// An existing file at new_path is replaced. A move to another file system fails, because rename
// does not copy.
int m2_file1_rename(const char* old_path, const char* new_path)
{
    return old_path && new_path && std::rename(old_path, new_path) == 0 ? 1 : 0;
}

int m2_dir1_make(const char* path) { return path && mkdir(path, 0777) == 0 ? 1 : 0; }
int m2_dir1_remove(const char* path) { return path && rmdir(path) == 0 ? 1 : 0; }
int m2_dir1_rename(const char* old_path, const char* new_path) { return m2_file1_rename(old_path, new_path); }

m2_file2* m2_file2_open_r(const char* path) { return openDescriptor(path, O_RDONLY); }
m2_file2* m2_file2_open_w(const char* path) { return openDescriptor(path, O_WRONLY); }
// Without O_TRUNC an existing file keeps its content, and writing starts at offset 0.
m2_file2* m2_file2_open_wx(const char* path) { return openDescriptor(path, O_WRONLY | O_CREAT); }
m2_file2* m2_file2_open_rw(const char* path) { return openDescriptor(path, O_RDWR); }
m2_file2* m2_file2_open_rwx(const char* path) { return openDescriptor(path, O_RDWR | O_CREAT); }
m2_file2* m2_file2_open_t(const char* path) { return openDescriptor(path, O_RDWR | O_TRUNC); }
m2_file2* m2_file2_open_tx(const char* path) { return openDescriptor(path, O_RDWR | O_CREAT | O_TRUNC); }
m2_file2* m2_file2_open_a(const char* path) { return openDescriptor(path, O_RDWR | O_APPEND); }
m2_file2* m2_file2_open_ax(const char* path) { return openDescriptor(path, O_RDWR | O_APPEND | O_CREAT); }

long m2_file2_SetPos(m2_file2* file, long offset)
{
    return file ? static_cast<long>(lseek(file->fd, offset, SEEK_SET)) : 0;
}

long m2_file2_GetPos(m2_file2* file)
{
    return file ? static_cast<long>(lseek(file->fd, 0, SEEK_CUR)) : 0;
}

// A null file gives 0, but bad arguments on a valid file give -1, the same value as a failed read.
// A count of 0 is passed on to the system.
int m2_file2_read(m2_file2* file, void* buffer, int n)
{
    if (!file || !buffer || n < 0)
        return file ? -1 : 0;
    return static_cast<int>(read(file->fd, buffer, static_cast<size_t>(n)));
}

int m2_file2_write(m2_file2* file, const void* bytes, int n)
{
    if (!file || !bytes || n < 0)
        return file ? -1 : 0;
    return static_cast<int>(write(file->fd, bytes, static_cast<size_t>(n)));
}

// Compares position with size, so it is 1 as soon as the end is reached, without a read.
// Descriptors that cannot seek, such as pipes, also report 1.
int m2_file2_eof(m2_file2* file)
{
    if (!file)
        return 1;
    struct stat st {};
    off_t at = lseek(file->fd, 0, SEEK_CUR);
    if (at < 0 || fstat(file->fd, &st) != 0)
        return 1;
    return at >= st.st_size ? 1 : 0;
}

// fsync waits until the data reaches the storage device, whereas m2_file1_flush only hands it to
// the kernel.
void m2_file2_flush(m2_file2* file)
{
    if (file)
        fsync(file->fd);
}

int m2_file2_GetFd(m2_file2* file)
{
    return file ? file->fd : -1;
}

// Waits for storage through fsync before closing, so closing after large writes can take long.
void m2_file2_close(m2_file2* file)
{
    if (!file)
        return;
    fsync(file->fd);
    close(file->fd);
    _m2_free(file);
}

// With no bytes to add, the file is still created when missing and the result is 1.
int m2_AppendFile(const char* path, const void* bytes, int n)
{
    m2_file1* f = m2_file1_open_ax(path);
    if (!f)
        return 0;
    int ok = 1;
    if (n > 0 && bytes)
        ok = m2_file1_write(f, bytes, n) == n ? 1 : 0;
    m2_file1_close(f);
    return ok;
}

// Returns 0 on success and -1 on failure, the reverse sense of m2_file1_remove.
int m2_DeleteFile(const char* path)
{
    return path ? std::remove(path) : -1;
}

// -1 means the file could not be opened; 0 may be an empty file or an unusable buffer. No
// terminator is added, and content beyond size is left out.
int m2_GetFileContent(const char* path, void* buffer, int size)
{
    m2_file1* f = m2_file1_open_r(path);
    if (!f)
        return -1;
    int n = m2_file1_read(f, buffer, size);
    m2_file1_close(f);
    return n;
}

int m2_GetTextFileContent(const char* path, char* buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    m2_file1* f = m2_file1_open_r(path);
    if (!f)
        return 0;
    // One byte is kept for the terminator: size 4 and a file "hello" give "hel". The result is
    // still 1, so a cut is not reported.
    int n = m2_file1_read(f, buffer, size - 1);
    buffer[n > 0 ? n : 0] = 0;
    m2_file1_close(f);
    return 1;
}

// Both slash kinds separate, so "a/b\c.txt" gives "c.txt". A path ending in a separator has no
// file name and gives null. The result is a new text owned by the caller.
char* m2_GetFilenameFromPath(const char* path)
{
    int len = m2_strlen(path);
    if (len == 0 || path[len - 1] == '/' || path[len - 1] == '\\')
        return nullptr;
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return m2_strdup(name);
}

// Only the value 1 asks for a writable view; the file is then opened for reading and writing,
// since a shared writable mapping needs both.
m2_file_mapped* m2_file_mapped_make(const char* path, int writable)
{
    m2_file1* f = writable == 1 ? m2_file1_open_rw(path) : m2_file1_open_r(path);
    if (!f)
        return nullptr;
    int fd = m2_file1_GetFd(f);
    struct stat st {};
    auto m = static_cast<m2_file_mapped*>(_m2_malloc(sizeof(m2_file_mapped)));
    if (!m || fd < 1 || fstat(fd, &st) != 0) {
        _m2_free(m);
        m2_file1_close(f);
        return nullptr;
    }
    *m = m2_file_mapped{static_cast<int64_t>(st.st_size), g_emptyText, nullptr};
    // mmap refuses a length of 0, so an empty file keeps the shared empty text and a null mapping.
    if (st.st_size > 0) {
        int prot = writable == 1 ? PROT_READ | PROT_WRITE : PROT_READ;
        // MAP_SHARED carries changes in the view back to the file. The view has no terminator of
        // its own, so readers must stop at length.
        void* view = mmap(nullptr, static_cast<size_t>(st.st_size), prot, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            _m2_free(m);
            m2_file1_close(f);
            return nullptr;
        }
        m->mapping = view;
        m->content = static_cast<char*>(view);
    }
    // The mapping stays valid after its descriptor is closed, so the stream is not kept.
    m2_file1_close(f);
    return m;
}

char* m2_file_mapped_GetContent(m2_file_mapped* mapped)
{
    return mapped ? mapped->content : nullptr;
}

void m2_file_mapped_free(m2_file_mapped* mapped)
{
    if (!mapped)
        return;
    // The test is on mapping, not content, because content may point to the static empty text.
    if (mapped->mapping)
        munmap(mapped->mapping, static_cast<size_t>(mapped->length));
    _m2_free(mapped);
}

m2_module* m2_module_open(const char* path)
{
    if (!path)
        return nullptr;
    // RTLD_NOW resolves all undefined symbols at once, so a missing dependency fails here instead
    // of at a later call.
    void* handle = dlopen(path, RTLD_NOW);
    if (!handle)
        return nullptr;
    auto m = static_cast<m2_module*>(_m2_malloc(sizeof(m2_module)));
    char* copy = m ? m2_strdup(path) : nullptr;
    // copy is null when either allocation failed, so one branch undoes both cases.
    if (!copy) {
        _m2_free(m);
        dlclose(handle);
        return nullptr;
    }
    m->handle = handle;
    m->path = copy;
    return m;
}

void* m2_module_symbol(m2_module* module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return dlsym(module->handle, name);
}

// Addresses obtained from m2_module_symbol must not be used afterwards, as the library may be
// unloaded.
void m2_module_close(m2_module* module)
{
    if (!module)
        return;
    dlclose(module->handle);
    _m2_free(module->path);
    _m2_free(module);
}
