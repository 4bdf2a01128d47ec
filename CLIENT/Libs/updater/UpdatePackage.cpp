/*
 * Decides whether an update package may be applied. CheckUpdatePackage first has
 * VerifyUpdatePackage test the detached signature over the whole mapped file, and only then lets
 * ReadPackageVersion open the zip, so the version is not read from a package whose signature
 * failed. Each step ends the check at its first failure, and the verdict tells which step refused.
 * Failures travel as empty optionals, a null mapping or -1 rather than as exceptions, and Refuse
 * logs the reason where the refusal is decided.
 */
#include "UpdatePackage.h"

#include "FileUtils.h"
#include "HexDigit.h"
#include "PackageLibraries.h"
#include "UpdaterLog.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

using PublicKey = std::array<unsigned char, kPublicKeySize>;
using Signature = std::array<unsigned char, kSignatureSize>;

std::optional<PublicKey> ParseKey(const std::string& hex)
{
    // The exact length is checked first, so the index 2 * i + 1 below stays inside the string.
    if (hex.size() != 2 * kPublicKeySize)
        return std::nullopt;
    PublicKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = HexDigitValue(hex[2 * i]);
        const int low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit of a pair is the high half: "41" becomes 4 * 16 + 1 = 65.
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return key;
}

// Exactly the signature's bytes: a file that is shorter or longer is no signature.
std::optional<Signature> ReadSignature(const std::string& path)
{
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    Signature signature{};
    unsigned char extra = 0;
    // The second read starts right behind the signature and must return 0, the end of the file;
    // one more byte, even a line end, refuses it.
    if (file.Get() < 0 || ::pread(file.Get(), signature.data(), signature.size(), 0) != kSignatureSize ||
        ::pread(file.Get(), &extra, 1, kSignatureSize) != 0)
        return std::nullopt;
    return signature;
}

// The package's bytes, mapped for the length of the check.
class MappedFile {
public:
    explicit MappedFile(const std::string& path)
    {
        // The descriptor closes when the constructor returns; the mapping stays valid without it
        // until munmap.
        const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        // An empty file is turned away here because mmap fails for length 0; m_data then stays
        // null, which callers must test.
        if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
            return;
        void* data = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, file.Get(), 0);
        if (data == MAP_FAILED)
            return;
        m_data = static_cast<const unsigned char*>(data);
        m_size = static_cast<size_t>(info.st_size);
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
    // A copy would unmap the same range twice.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const unsigned char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

bool SignatureHolds(const PublicKey& key, const Signature& signature, const MappedFile& package)
{
    // With no verify function available the answer is false, so no package passes unchecked.
    const PFN_Ed25519Verify verify = Ed25519Verify();
    return verify && verify(key.data(), package.Size(), package.Data(), signature.data()) == 1;
}

constexpr int kMaxVersionText = 16;
constexpr int kMaxVersion = 65535;

// Decimal digits, then nothing but blanks and line ends.
int ParseVersion(const char* text, size_t size)
{
    size_t i = 0;
    long value = 0;
    for (; i < size && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after every digit, so value never exceeds 65535 * 10 + 9 and cannot overflow,
        // however many digits follow.
        if (value > kMaxVersion)
            return -1;
    }
    if (i == 0)
        return -1;
    for (; i < size; ++i) {
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            return -1;
    }
    // Zero is refused like malformed text: "12\n" gives 12, "0" and "12a" give -1.
    return value > 0 ? static_cast<int>(value) : -1;
}

// Always returns false, so a caller can log and refuse in one statement.
bool Refuse(const std::string& packageFile, const char* why)
{
    qCWarning(lcUpdater, "update package %s refused: %s", packageFile.c_str(), why);
    return false;
}

} // namespace

std::string SignatureFileOf(const std::string& packageFile) { return packageFile + kSignatureSuffix; }

bool VerifyUpdatePackage(const std::string& packageFile, const std::string& publicKeyHex)
{
    const std::optional<PublicKey> key = ParseKey(publicKeyHex);
    if (!key)
        return Refuse(packageFile, "the update key setting is not 64 hex digits");
    const std::optional<Signature> signature = ReadSignature(SignatureFileOf(packageFile));
    if (!signature)
        return Refuse(packageFile, "no signature of 64 bytes beside it");
    const MappedFile package(packageFile);
    if (!package.Data())
        return Refuse(packageFile, "it cannot be read or is empty");
    if (!SignatureHolds(*key, *signature, package))
        return Refuse(packageFile, "its signature does not match");
    return true;
}

int ReadPackageVersion(const std::string& packageFile)
{
    const CZipPackage zip(packageFile.c_str());
    if (!zip)
        return -1;
    const zip_int64_t index = zip.Library().nameLocate(zip.get(), kVersionEntryName, ZIP_FL_ENC_RAW);
    if (index < 0)
        return -1;
    const CZipEntry entry(zip, static_cast<zip_uint64_t>(index));
    if (!entry)
        return -1;
    // One byte above the limit, so that an entry of 17 bytes or more is noticed instead of being
    // cut to 16. The text gets no terminating NUL; its size goes along with it.
    char text[kMaxVersionText + 1];
    zip_int64_t size = 0;
    // A read may deliver less than asked, so reading goes on until the entry ends or the buffer is
    // full.
    while (size <= kMaxVersionText) {
        const zip_int64_t n = entry.Read(text + size, static_cast<zip_uint64_t>(kMaxVersionText + 1 - size));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        size += n;
    }
    return size > kMaxVersionText ? -1 : ParseVersion(text, static_cast<size_t>(size));
}

PackageCheck CheckUpdatePackage(const std::string& packageFile, const std::string& publicKeyHex, int ownVersion)
{
    // Starts as Unsigned with version -1, which is what a failed signature check returns.
    PackageCheck check;
    if (!VerifyUpdatePackage(packageFile, publicKeyHex))
        return check;
    check.version = ReadPackageVersion(packageFile);
    if (check.version < 0) {
        Refuse(packageFile, "it names no version");
        check.verdict = PackageVerdict::NoVersion;
        return check;
    }
    // An equal version is refused too: package 12 on program 12 is NotNewer, 13 is taken.
    if (check.version <= ownVersion) {
        qCWarning(lcUpdater, "update package %s refused: its version %d is not newer than this program's %d",
                  packageFile.c_str(), check.version, ownVersion);
        check.verdict = PackageVerdict::NotNewer;
        return check;
    }
    check.verdict = PackageVerdict::Taken;
    return check;
}

std::string PackageRefusalText(PackageVerdict verdict)
{
    switch (verdict) {
    case PackageVerdict::Taken:
        return {};
    case PackageVerdict::Unsigned:
        return "升级包的签名校验失败";
    case PackageVerdict::NoVersion:
        return "升级包没有注明版本";
    case PackageVerdict::NotNewer:
        return "升级包的版本不比当前版本新";
    }
    return {};
}

} // namespace updater
