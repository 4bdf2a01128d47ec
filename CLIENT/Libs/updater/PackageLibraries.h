#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>

namespace updater {

// The libraries an update package is read and checked with, loaded by file name when the first package is
// handled: libzip brings libcrypto with it, 1.5 MB resident from the start, and most starts handle no
// package.
struct TZipLibrary {
    zip_t* (*open)(const char*, int, int*);
    void (*discard)(zip_t*);
    zip_int64_t (*getNumEntries)(zip_t*, zip_flags_t);
    const char* (*getName)(zip_t*, zip_uint64_t, zip_flags_t);
    zip_int64_t (*nameLocate)(zip_t*, const char*, zip_flags_t);
    int (*fileGetExternalAttributes)(zip_t*, zip_uint64_t, zip_flags_t, zip_uint8_t*, zip_uint32_t*);
    zip_file_t* (*fopenIndex)(zip_t*, zip_uint64_t, zip_flags_t);
    zip_int64_t (*fread)(zip_file_t*, void*, zip_uint64_t);
    int (*fclose)(zip_file_t*);
};

inline constexpr char kZipLibraryFile[] = "libzip.so.4";
inline constexpr char kSignatureLibraryFile[] = "libhogweed.so.6";

// Each loaded once for the process; nullptr when it cannot be loaded (logged once).
const TZipLibrary* ZipLibrary();
// nettle's Ed25519 check: 1 when signature is the key's over the length bytes of message.
using PFN_Ed25519Verify = int (*)(const std::uint8_t* key, std::size_t length, const std::uint8_t* message,
                                  const std::uint8_t* signature);
PFN_Ed25519Verify Ed25519Verify();

// An open package, discarded when it goes; empty when libzip is missing or the file does not open.
class CZipPackage {
public:
    explicit CZipPackage(const char* file);
    ~CZipPackage();
    CZipPackage(const CZipPackage&) = delete;
    CZipPackage& operator=(const CZipPackage&) = delete;

    explicit operator bool() const { return m_zip != nullptr; }
    zip_t* get() const { return m_zip; }
    int Error() const { return m_error; }
    // Set only when the package is open.
    const TZipLibrary& Library() const { return *m_library; }

private:
    const TZipLibrary* m_library = nullptr;
    zip_t* m_zip = nullptr;
    int m_error = 0;
};

// An entry being read, closed when it goes.
class CZipEntry {
public:
    CZipEntry(const CZipPackage& package, zip_uint64_t index);
    ~CZipEntry();
    CZipEntry(const CZipEntry&) = delete;
    CZipEntry& operator=(const CZipEntry&) = delete;

    explicit operator bool() const { return m_file != nullptr; }
    // Bytes read, 0 at the end, -1 on an error.
    zip_int64_t Read(void* buffer, zip_uint64_t size) const;

private:
    const TZipLibrary& m_library;
    zip_file_t* m_file = nullptr;
};

} // namespace updater
