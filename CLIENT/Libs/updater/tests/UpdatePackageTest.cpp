#include "UpdatePackage.h"
#include "UpdateSigning.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace updater;
using updatertest::UpdateSigner;

namespace {

void Write(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

TEST(UpdatePackageTest, OnlyTheKeysOwnSignatureOverTheWholePackageIsTaken)
{
    QTemporaryDir dir;
    const std::string package = dir.path().toStdString() + "/UpdateVorlan.zip";
    const UpdateSigner publisher;
    const UpdateSigner stranger;
    const std::string key = publisher.PublicKeyHex();

    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string key;
        bool taken;
    };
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

} // namespace
