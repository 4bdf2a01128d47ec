#include "UpdatePackage.h"

#include "FileUtils.h"
#include "HexDigit.h"
#include "UpdaterLog.h"

#include <openssl/evp.h>

#include <array>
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
    if (hex.size() != 2 * kPublicKeySize)
        return std::nullopt;
    PublicKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = HexDigitValue(hex[2 * i]);
        const int low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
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
        const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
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
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return pkey && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), package.Data(), package.Size()) == 1;
}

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

} // namespace updater
