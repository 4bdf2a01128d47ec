/*
 * Finds the libzip and nettle functions at run time and ties open archives and entries to objects
 * that close them. ZipLibrary and Ed25519Verify do their lookup on the first call and keep the
 * outcome for the life of the process, a failure included.
 */
#include "PackageLibraries.h"

#include "ProgramModule.h"

namespace updater {
namespace {

bool Load(TZipLibrary& library)
{
    const char* file = kZipLibraryFile;
    // The chain ends at the first export that is not found; ZipLibrary then gives nullptr, so no
    // caller sees a half-filled table.
    return ResolveProgramModuleExport(file, "zip_open", library.open)
        && ResolveProgramModuleExport(file, "zip_discard", library.discard)
        && ResolveProgramModuleExport(file, "zip_get_num_entries", library.getNumEntries)
        && ResolveProgramModuleExport(file, "zip_get_name", library.getName)
        && ResolveProgramModuleExport(file, "zip_name_locate", library.nameLocate)
        && ResolveProgramModuleExport(file, "zip_file_get_external_attributes", library.fileGetExternalAttributes)
        && ResolveProgramModuleExport(file, "zip_fopen_index", library.fopenIndex)
        && ResolveProgramModuleExport(file, "zip_fread", library.fread)
        && ResolveProgramModuleExport(file, "zip_fclose", library.fclose);
}

PFN_Ed25519Verify LoadVerify()
{
    PFN_Ed25519Verify verify = nullptr;
    ResolveProgramModuleExport(kSignatureLibraryFile, "nettle_ed25519_sha512_verify", verify);
    return verify;
}

} // namespace

const TZipLibrary* ZipLibrary()
{
    static TZipLibrary library{};
    // The language runs this initialisation once even when threads arrive together.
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
    // Without the library m_error stays 0, so an empty package with error 0 means libzip was not
    // there.
    if (m_library)
        m_zip = m_library->open(file, ZIP_RDONLY, &m_error);
}

CZipPackage::~CZipPackage()
{
    if (m_zip)
        m_library->discard(m_zip);
}

// The package must have tested as open, because Library() dereferences its pointer. m_library is
// declared before m_file, whose initialiser uses it.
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
