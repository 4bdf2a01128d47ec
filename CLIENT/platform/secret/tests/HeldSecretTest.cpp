/*
 * Checks that a held secret can be compared with typed text and lent to a callback, that a second
 * Hold replaces the first, and that Clear empties the object. One helper reads the secret back
 * through Use, the other searches the object's own bytes for it.
 */
#include "HeldSecret.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Revealed(const CHeldSecret& held)
{
    std::string seen;
    held.Use([&](const char* clear, std::size_t length) { seen.assign(clear, length); });
    return seen;
}

// Whether the bytes of the object itself contain the text anywhere.
bool ObjectContains(const CHeldSecret& held, const std::string& text)
{
    // Covers just the sizeof bytes of the object, not memory it may point to.
    const auto* bytes = reinterpret_cast<const char*>(&held);
    const std::string image(bytes, sizeof held);
    return image.find(text) != std::string::npos;
}

} // namespace

TEST(HeldSecretTest, MatchesOnlyTheHeldSecretAndGivesItBackForUse)
{
    CHeldSecret held;
    EXPECT_TRUE(held.Empty());
    // With nothing held, even the empty text must not match.
    EXPECT_FALSE(held.Matches(""));
    EXPECT_FALSE(held.Use([](const char*, std::size_t) { ADD_FAILURE() << "nothing is held"; }));

    ASSERT_TRUE(held.Hold("s3cret-pw"));
    EXPECT_FALSE(ObjectContains(held, "s3cret-pw")) << "short texts would sit in the object itself";
    const struct {
        const char* typed;
        bool same;
    } cases[] = {{"s3cret-pw", true}, {"s3cret-p", false}, {"s3cret-pw ", false}, {"S3cret-pw", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(held.Matches(c.typed), c.same) << c.typed;
    EXPECT_EQ(Revealed(held), "s3cret-pw");

    ASSERT_TRUE(held.Hold("new"));
    EXPECT_FALSE(held.Matches("s3cret-pw")) << "the old one is gone";
    EXPECT_TRUE(held.Matches("new"));
    held.Clear();
    EXPECT_TRUE(held.Empty());
    EXPECT_FALSE(held.Matches("new"));
}
