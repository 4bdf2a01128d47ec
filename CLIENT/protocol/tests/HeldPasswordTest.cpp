/*
 * Checks how a password is kept in stored form and how the text of a password box is turned back
 * into the password. The stored form depends on a secret key, which the fixture puts in a
 * temporary directory. The held password and its mask outlast single calls: ShowMasked sets them,
 * FromBox reads the box text against them, and the fixture clears them around each test.
 */
#include "HeldPassword.h"

#include "KeyFileStore.h"
#include "SecretStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <string>

namespace {

// Gives each test its own key file and an empty held password, since both are state shared by the
// whole process.
class HeldPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key store comes first, so that whatever the test stores is protected with a key from
        // the temporary directory.
        SetDefaultSecretKeyStore(std::make_unique<CKeyFileStore>(m_dir.filePath("secret.key").toStdString()));
        ClearHeldPassword();
    }
    void TearDown() override
    {
        ClearHeldPassword();
        // Runs before m_dir is destroyed, so the default store no longer points to a key file in a
        // directory that is about to disappear.
        SetDefaultSecretKeyStore(nullptr);
    }

    // Fills the box from a remembered password and returns the mask shown.
    std::string ShowMasked(const std::string& password)
    {
        char out[32];
        char mask[32];
        int n = 0;
        int maskLen = 0;
        // The 1 after &n asks for a new mask. The call also hands back the password itself in out,
        // which is checked below, while the mask is what the box displays.
        EXPECT_EQ(StorePasswordMasked(password.c_str(), static_cast<int>(password.size()), out, sizeof out, &n, 1,
                                      mask, sizeof mask, &maskLen),
                  1);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), password);
        return std::string(mask, static_cast<std::size_t>(maskLen));
    }

    // Resolves box text against the password and mask held at that moment, so the result depends
    // on the store calls made before it.
    std::string FromBox(const std::string& box)
    {
        char out[64];
        int n = -1;
        EXPECT_EQ(PasswordFromMask(box.c_str(), static_cast<int>(box.size()), out, sizeof out, &n), 1);
        return std::string(out, static_cast<std::size_t>(n));
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(HeldPasswordTest, StoredFormRoundTripsWithoutClearText)
{
    char stored[STORED_PASSWORD_SIZE];
    int len = 0;
    ASSERT_EQ(StorePasswordCopy("s3cret!", 7, stored, sizeof stored, &len), 1);
    EXPECT_EQ(static_cast<int>(std::strlen(stored)), len);
    // Searches for the password without its last character, so a mostly readable stored form would
    // be noticed too.
    EXPECT_EQ(std::string(stored).find("s3cret"), std::string::npos);

    char back[32];
    int backLen = 0;
    ASSERT_EQ(ReadStoredPassword(stored, back, sizeof back, &backLen), 1);
    EXPECT_STREQ(back, "s3cret!");
    EXPECT_EQ(backLen, 7);
}

TEST_F(HeldPasswordTest, StorePasswordCopyChecksTheLength)
{
    char stored[STORED_PASSWORD_SIZE];
    int len = 0;
    // 19 characters is the longest password accepted and 20 the first refused. The length passed
    // must also match the text: "abc" with 4 is refused, as are an empty password and an output
    // buffer of 8 bytes.
    const std::string max(19, 'p');
    const std::string over(20, 'p');
    EXPECT_EQ(StorePasswordCopy(max.c_str(), 19, stored, sizeof stored, &len), 1);
    EXPECT_EQ(StorePasswordCopy(over.c_str(), 20, stored, sizeof stored, &len), 0);
    EXPECT_EQ(StorePasswordCopy("abc", 4, stored, sizeof stored, &len), 0);
    EXPECT_EQ(StorePasswordCopy("", 0, stored, sizeof stored, &len), 0);
    char tiny[8];
    EXPECT_EQ(StorePasswordCopy("abc", 3, tiny, sizeof tiny, &len), 0);
}

TEST_F(HeldPasswordTest, ClearOrForeignStoredValuesMeanNoStoredPassword)
{
    // Filled beforehand to show that a failed read returns 0 and leaves the caller's buffer as it
    // was.
    char out[32] = "untouched";
    int n = 0;
    for (const char* stored : {"plainpassword", "", "v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})
        EXPECT_EQ(ReadStoredPassword(stored, out, sizeof out, &n), 0) << stored;
    EXPECT_STREQ(out, "untouched");
}

TEST_F(HeldPasswordTest, MaskIsSameLengthPrintableAndUnrelated)
{
    const std::string mask = ShowMasked("abcdef");
    ASSERT_EQ(mask.size(), 6u);
    // The range from '!' to '~' is printable ASCII without the space.
    for (char c : mask)
        EXPECT_TRUE(c >= '!' && c <= '~');
}

TEST_F(HeldPasswordTest, PasswordFromMask)
{
    const std::string mask = ShowMasked("secret");
    EXPECT_EQ(FromBox(mask), "secret");
    EXPECT_EQ(FromBox(""), "");

    std::string typedFirst = mask;
    // The replacement must differ from the mask character, because an unchanged position stands
    // for the password's own character. If the mask starts with 'X', the box gets 'Y' and the
    // result is "Yecret".
    typedFirst[0] = mask[0] == 'X' ? 'Y' : 'X';
    EXPECT_EQ(FromBox(typedFirst), std::string(1, typedFirst[0]) + "ecret");

    // Each remaining mask character stands for the password character at the same position, so the
    // first three give "sec".
    EXPECT_EQ(FromBox(mask.substr(0, 3)), "sec"); // characters deleted from the end
    EXPECT_EQ(FromBox(mask + "42"), "secret42");  // characters typed behind the mask
}

TEST_F(HeldPasswordTest, WithoutAMaskTheBoxIsThePassword)
{
    char stored[STORED_PASSWORD_SIZE];
    int len = 0;
    // This call creates no mask, so "abc" is taken literally and not as three positions of
    // "longpassword".
    ASSERT_EQ(StorePasswordCopy("longpassword", 12, stored, sizeof stored, &len), 1);
    EXPECT_EQ(FromBox("abc"), "abc");
}

TEST_F(HeldPasswordTest, MaskedCopyWithoutMaskKeepsTheOldMask)
{
    const std::string mask = ShowMasked("first");
    char out[32];
    int n = 0;
    // With 0 and no mask buffer, the held password is replaced while the mask stays. Both
    // passwords have five characters, so the mask made for "first" now resolves to "other".
    ASSERT_EQ(StorePasswordMasked("other", 5, out, sizeof out, &n, 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(FromBox(mask), "other");
}
