/*
 * Checks which update packages are accepted, on real files in a temporary folder. The first test
 * varies the signature and the key given to VerifyUpdatePackage; the second varies the version
 * entry and the signing given to CheckUpdatePackage. Both run as tables: the package is written
 * anew for a row, the row's change is applied, and the outcome is compared. UpdateSigner leaves
 * its signature file beside the package, so a row that wants a valid one signs after the last
 * change to the package.
 */
#include "UpdatePackage.h"
#include "UpdateSigning.h"
#include "ZipPackage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace updater;
using updatertest::UpdateSigner;

namespace {

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next call signs or reads them.
void Write(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

TEST(UpdatePackageTest, OnlyTheKeysOwnSignatureOverTheWholePackageIsTaken)
{
    QTemporaryDir dir;
    const std::string package = dir.path().toStdString() + "/UpdateVorlan.zip";
    const UpdateSigner publisher;
    // A second key pair: its signatures are well formed but do not fit the publisher's key.
    const UpdateSigner stranger;
    const std::string key = publisher.PublicKeyHex();

    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string key;
        bool taken;
    };
    // The rows share one path and the signature file outlives its row, so a row signs again or,
    // for "no signature", removes what the row before left.
    const Case cases[] = {
        {"signed by the publisher", [&] { publisher.Sign(package); }, key, true},
        {"upper-case key digits", [&] { publisher.Sign(package); }, QString::fromStdString(key).toUpper().toStdString(),
         true},
        {"no signature", [&] { std::filesystem::remove(package + ".sig"); }, key, false},
        {"signed by another key", [&] { stranger.Sign(package); }, key, false},
        {"changed after signing",
         [&] {
             publisher.Sign(package);
             Write(package, "package bytes!");
         },
         key, false},
        {"signature cut short",
         [&] {
             publisher.Sign(package);
             // An Ed25519 signature is 64 bytes, so 63 leaves it one short; the next row makes it
             // 65.
             std::filesystem::resize_file(package + ".sig", 63);
         },
         key, false},
        {"signature with a byte more",
         [&] {
             publisher.Sign(package);
             std::ofstream(package + ".sig", std::ios::binary | std::ios::app) << 'x';
         },
         key, false},
        {"key too short", [&] { publisher.Sign(package); }, key.substr(1), false},
        {"key not hex", [&] { publisher.Sign(package); }, "g" + key.substr(1), false},
        {"no key", [&] { publisher.Sign(package); }, "", false},
        {"empty package",
         [&] {
             // Emptied before signing, so the refusal is for the empty package and not for bytes
             // changed after signing.
             Write(package, "");
             publisher.Sign(package);
         },
         key, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(package, "package bytes");
        c.prepare();
        EXPECT_EQ(VerifyUpdatePackage(package, c.key), c.taken);
    }
    EXPECT_FALSE(VerifyUpdatePackage(dir.path().toStdString() + "/missing.zip", key));
    EXPECT_EQ(SignatureFileOf("/a/UpdateVorlan.zip"), "/a/UpdateVorlan.zip.sig");
}

// The version a package carries is part of what its signature covers; a package is taken only when it
// names a version newer than the running program's.
TEST(UpdatePackageTest, OnlyASignedNewerVersionIsTaken)
{
    QTemporaryDir dir;
    const std::string package = dir.path().toStdString() + "/UpdateVorlan.zip";
    const UpdateSigner publisher;
    struct Case {
        const char* what;
        const char* version; // nullptr: no version entry
        bool sign;
        PackageVerdict verdict;
        // What ReadPackageVersion gives: -1 without a usable version. It does not depend on the
        // signature, so the unsigned row still reads 1089.
        int read;
    };
    // The running version is 1088, so 1089 passes and 1088 itself does not. The very long entry is
    // refused although its digits come to 1089.
    const Case cases[] = {
        {"newer", "1089", true, PackageVerdict::Taken, 1089},
        {"newer with a line end", "2000\r\n", true, PackageVerdict::Taken, 2000},
        {"the same version", "1088", true, PackageVerdict::NotNewer, 1088},
        {"older", "900", true, PackageVerdict::NotNewer, 900},
        {"no version entry", nullptr, true, PackageVerdict::NoVersion, -1},
        {"empty version", "", true, PackageVerdict::NoVersion, -1},
        {"not a number", "v1089", true, PackageVerdict::NoVersion, -1},
        {"trailing letters", "1089a", true, PackageVerdict::NoVersion, -1},
        {"zero", "0", true, PackageVerdict::NoVersion, -1},
        {"too large", "65536", true, PackageVerdict::NoVersion, -1},
        {"very long", "00000000000000000001089", true, PackageVerdict::NoVersion, -1},
        {"newer but unsigned", "1089", false, PackageVerdict::Unsigned, 1089},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the signature of the row before, so the unsigned row really has none.
        std::filesystem::remove(package + ".sig");
        {
            updatertest::Package zip(package);
            zip.File("UpdateVorlan", "program");
            if (c.version)
                zip.File(kVersionEntryName, c.version);
            // The package has to be complete on disk before it is signed and read.
            ASSERT_TRUE(zip.Close());
        }
        if (c.sign)
            publisher.Sign(package);
        EXPECT_EQ(ReadPackageVersion(package), c.read);
        const PackageCheck check = CheckUpdatePackage(package, publisher.PublicKeyHex(), 1088);
        EXPECT_EQ(check.verdict, c.verdict);
        // The refusal text is empty for Taken and for no other verdict in the table.
        EXPECT_EQ(PackageRefusalText(check.verdict).empty(), c.verdict == PackageVerdict::Taken);
    }
}

} // namespace
