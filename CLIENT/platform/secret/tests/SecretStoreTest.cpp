/*
 * Runs secrets through sealing and unsealing with a key kept in a file, using real files in a
 * temporary folder. The tests cover the round trip across two store objects on one file, the
 * permissions of the file and its folder, and values or key files that must be refused. The last
 * test goes through the process-wide default store instead of passing one in.
 */
#include "KeyFileStore.h"
#include "SecretStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

// Gives each test a fresh temporary folder, deleted with the fixture. The default key path lies in
// a subfolder that does not exist yet, so the store has to create it.
class KeyFile : public ::testing::Test {
protected:
    std::string KeyPath(const char* name = "vorlan/secret.key") const
    {
        return m_dir.filePath(QString::fromLatin1(name)).toStdString();
    }

    QTemporaryDir m_dir;
};

mode_t PermissionBits(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

} // namespace

TEST_F(KeyFile, SealedPasswordRoundTripsAndHidesTheClearText)
{
    CKeyFileStore store(KeyPath());
    std::string sealed;
    ASSERT_TRUE(ProtectSecret(store, "pa55word", sealed));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(sealed.rfind("v1:", 0), 0u);
    EXPECT_EQ(sealed.find("pa55word"), std::string::npos);

    // Another store over the same file (a later start of the program) opens it.
    CKeyFileStore again(KeyPath());
    std::string clear;
    ASSERT_TRUE(UnprotectSecret(again, sealed, clear));
    EXPECT_EQ(clear, "pa55word");

    std::string sealedTwice;
    ASSERT_TRUE(ProtectSecret(store, "pa55word", sealedTwice));
    EXPECT_NE(sealedTwice, sealed); // a fresh nonce every time
}

TEST_F(KeyFile, KeyFileIsPrivateToItsOwner)
{
    CKeyFileStore store(KeyPath());
    SecretKey key{};
    ASSERT_TRUE(store.LoadOrCreateKey(key));
    EXPECT_EQ(PermissionBits(KeyPath()), 0600u);
    EXPECT_EQ(PermissionBits(m_dir.filePath("vorlan").toStdString()), 0700u);
    // The second load must return the key saved by the first, not a new one; otherwise earlier
    // sealed values could not be opened.
    SecretKey same{};
    ASSERT_TRUE(store.LoadOrCreateKey(same));
    EXPECT_EQ(key, same);
}

TEST_F(KeyFile, ValuesThatDoNotUnsealAreRefused)
{
    CKeyFileStore store(KeyPath());
    std::string sealed;
    ASSERT_TRUE(ProtectSecret(store, "secret", sealed));

    std::string tampered = sealed;
    // Index 5 is the third character after "v1:". Choosing between A and B guarantees a change
    // whatever stood there.
    tampered[5] = tampered[5] == 'A' ? 'B' : 'A';
    std::string otherKeySealed;
    CKeyFileStore other(KeyPath("other/secret.key"));
    ASSERT_TRUE(ProtectSecret(other, "secret", otherKeySealed));

    for (const std::string& bad : {std::string("secret"), std::string(""), std::string("v1:"),
                                   std::string("v1:!!!notbase64"), std::string("v1:AAAA"), tampered, otherKeySealed}) {
        // The marker shows that a refusal leaves the caller's string alone.
        std::string clear = "untouched";
        EXPECT_FALSE(UnprotectSecret(store, bad, clear)) << bad;
        EXPECT_EQ(clear, "untouched");
    }
}

TEST_F(KeyFile, ShortOrUnreadableKeyFileGivesNoKey)
{
    const std::string path = KeyPath("short.key");
    // The temporary stream closes at the end of the statement, so the five bytes are in the file
    // before the store reads it.
    std::ofstream(path) << "short";
    CKeyFileStore store(path);
    SecretKey key{};
    EXPECT_FALSE(store.LoadOrCreateKey(key));
    std::string sealed;
    EXPECT_FALSE(ProtectSecret(store, "x", sealed));

    CKeyFileStore nowhere("");
    EXPECT_FALSE(nowhere.LoadOrCreateKey(key));
}

TEST_F(KeyFile, EmptySecretRoundTrips)
{
    CKeyFileStore store(KeyPath());
    std::string sealed;
    ASSERT_TRUE(ProtectSecret(store, "", sealed));
    // Starts non-empty, so the empty result must come from UnprotectSecret.
    std::string clear = "x";
    ASSERT_TRUE(UnprotectSecret(store, sealed, clear));
    EXPECT_EQ(clear, "");
}

TEST(DefaultSecretStore, ReplaceableForTests)
{
    QTemporaryDir dir;
    // The overloads without a store argument below use the store set here.
    SetDefaultSecretKeyStore(std::make_unique<CKeyFileStore>(dir.filePath("k").toStdString()));
    std::string sealed;
    std::string clear;
    ASSERT_TRUE(ProtectSecret("abc", sealed));
    ASSERT_TRUE(UnprotectSecret(sealed, clear));
    EXPECT_EQ(clear, "abc");
    SetDefaultSecretKeyStore(nullptr);
}
