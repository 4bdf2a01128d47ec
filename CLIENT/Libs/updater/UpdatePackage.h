#pragma once

#include <string>

// The check every update package passes before anything of it is unpacked or run: a detached Ed25519
// signature over the whole package file, in a file beside it named as the package with ".sig" added
// (the 64 signature bytes, nothing else), made with the publisher's key whose public half the settings
// file holds (TSysOpt::UpdateKey). The package names the version it carries in its entry "UpdateVersion"
// (decimal digits), which the signature covers with the rest, so an older signed package cannot be passed
// off as an update.

namespace updater {

inline constexpr char kSignatureSuffix[] = ".sig";
inline constexpr char kVersionEntryName[] = "UpdateVersion";
inline constexpr int kSignatureSize = 64;
inline constexpr int kPublicKeySize = 32;

// The value of the setting when the file has none: a key whose private half nobody holds, so that until a
// deployment sets its own publisher key no package is taken.
inline constexpr char kDefaultUpdateKey[] = "7ca927febedc7c2631232514b8181046f7240502dad52cee32c515b915254bd2";

// The signature file of a package file.
std::string SignatureFileOf(const std::string& packageFile);

// True when packageFile carries a valid signature by publicKeyHex (64 hex digits). A missing or
// malformed signature, a signature by another key, a changed package, an unreadable file or a malformed
// key: false, and the reason is logged.
bool VerifyUpdatePackage(const std::string& packageFile, const std::string& publicKeyHex);

// The version the package's entry "UpdateVersion" names (1 to 65535); -1 when the entry is missing or
// holds anything else.
int ReadPackageVersion(const std::string& packageFile);

enum class PackageVerdict { Taken, Unsigned, NoVersion, NotNewer };

struct PackageCheck {
    PackageVerdict verdict = PackageVerdict::Unsigned;
    int version = -1; // the version the package names, when it is signed
};

// The whole check before a package is applied: signed by the key, and carrying a version newer than
// ownVersion. The reason of a refusal is logged.
PackageCheck CheckUpdatePackage(const std::string& packageFile, const std::string& publicKeyHex, int ownVersion);

// What the user is told of a refusal (UTF-8); empty for a package that was taken.
std::string PackageRefusalText(PackageVerdict verdict);

} // namespace updater
