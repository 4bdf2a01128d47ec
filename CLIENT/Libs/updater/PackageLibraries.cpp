#include "PackageLibraries.h"

#include "UpdaterLog.h"

#include <dlfcn.h>

namespace updater {
namespace {

void* Open(const char* file)
{
    // Kept loaded for good: a later package needs them again.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        qCWarning(lcUpdater, "cannot load %s: %s", file, why ? why : "not found");
    }
    return handle;
}

template <typename Function> bool Resolve(void* handle, const char* file, const char* name, Function& slot)
{
    slot = reinterpret_cast<Function>(dlsym(handle, name));
    if (!slot)
        qCWarning(lcUpdater, "%s lacks %s", file, name);
    return slot != nullptr;
}

bool Load(TZipLibrary& library)
{
    void* handle = Open(kZipLibraryFile);
    const char* file = kZipLibraryFile;
    return handle && Resolve(handle, file, "zip_open", library.open)
        && Resolve(handle, file, "zip_discard", library.discard)
        && Resolve(handle, file, "zip_get_num_entries", library.getNumEntries)
        && Resolve(handle, file, "zip_get_name", library.getName)
        && Resolve(handle, file, "zip_name_locate", library.nameLocate)
        && Resolve(handle, file, "zip_file_get_external_attributes", library.fileGetExternalAttributes)
        && Resolve(handle, file, "zip_fopen_index", library.fopenIndex)
        && Resolve(handle, file, "zip_fread", library.fread) && Resolve(handle, file, "zip_fclose", library.fclose);
}

PFN_Ed25519Verify LoadVerify()
{
    PFN_Ed25519Verify verify = nullptr;
    void* handle = Open(kSignatureLibraryFile);
    if (handle)
        Resolve(handle, kSignatureLibraryFile, "nettle_ed25519_sha512_verify", verify);
    return verify;
}

} // namespace

const TZipLibrary* ZipLibrary()
{
    static TZipLibrary library{};
    static const bool loaded = Load(library);
    return loaded ? &library : nullptr;
}

PFN_Ed25519Verify Ed25519Verify()
{
    static const PFN_Ed25519Verify verify = LoadVerify();
    return verify;
}

CZipPackage::CZipPackage(const char* file)
    : m_library(ZipLibrary())
{
    if (m_library)
        m_zip = m_library->open(file, ZIP_RDONLY, &m_error);
}

CZipPackage::~CZipPackage()
{
    if (m_zip)
        m_library->discard(m_zip);
}

CZipEntry::CZipEntry(const CZipPackage& package, zip_uint64_t index)
    : m_library(package.Library())
    , m_file(m_library.fopenIndex(package.get(), index, 0))
{
}

CZipEntry::~CZipEntry()
{
    if (m_file)
        m_library.fclose(m_file);
}

zip_int64_t CZipEntry::Read(void* buffer, zip_uint64_t size) const { return m_library.fread(m_file, buffer, size); }

} // namespace updater
