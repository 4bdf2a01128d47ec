/*
 * Checks IPv4 parsing, formatting and resolving with literal texts, so no name has to be looked
 * up; accepted texts must also come back unchanged from the number.
 */
#include "HostLookup.h"

#include <gtest/gtest.h>

TEST(HostLookupTest, OnlyFourDottedDecimalPartsAreAnAddress)
{
    struct Case {
        const char* text;
        bool address;
        std::uint32_t number;
    };
    const Case cases[] = {
        {"127.0.0.1", true, 0x7F000001},
        {"10.1.2.250", true, 0x0A0102FA},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"127.1", false, 0},
        {"256.0.0.1", false, 0},
        {"::1", false, 0},
        {"localhost", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        std::uint32_t number = 0;
        EXPECT_EQ(ParseIpv4(c.text, number), c.address);
        // For refused texts this shows that the output kept its initial 0.
        EXPECT_EQ(number, c.number);
        if (c.address)
            EXPECT_EQ(FormatIpv4(number), c.text);
    }
}

TEST(HostLookupTest, ADottedTextResolvesToItselfAndNoNameToNothing)
{
    EXPECT_EQ(ResolveIpv4("127.0.0.1"), std::vector<std::uint32_t>{0x7F000001});
    EXPECT_TRUE(ResolveIpv4("").empty());
    EXPECT_TRUE(ResolveIpv4(nullptr).empty());
    EXPECT_FALSE(LocalHostName().empty());
}
