/*
 * Runs LoadGlobalConfiguration once and checks the process-wide results: the interface colour
 * table, the integer switches and the GBK texts. Settings and colours are reset before the load,
 * because both outlive a single test.
 */
#include "ClientSettings.h"

#include "GbkText.h"

#include <gtest/gtest.h>

TEST(ClientSettingsTest, GlobalConfigurationFillsColoursTextsAndSwitches)
{
    g_ClientSettings = ClientSettings();
    // None of the expected colours is 0, so an entry the load skipped would fail the comparison
    // below.
    for (int i = 0; i < InterfaceColors::kCount; ++i)
        InterfaceColors::Set(i, 0);
    LoadGlobalConfiguration();

    // Needs an entry for each index below InterfaceColors::kCount, which bounds the loop instead
    // of the array size.
    const COLORREF expected[] = {MakeColorRef(133, 162, 188), MakeColorRef(242, 247, 251), MakeColorRef(239, 243, 255),
                                 MakeColorRef(11, 91, 152),   MakeColorRef(237, 223, 247), MakeColorRef(214, 231, 255),
                                 MakeColorRef(239, 243, 255), MakeColorRef(222, 235, 247), MakeColorRef(181, 199, 239),
                                 MakeColorRef(0, 0, 255)};
    for (int i = 0; i < InterfaceColors::kCount; ++i)
        EXPECT_EQ(InterfaceColors::Get(i), expected[i]) << i;
    EXPECT_EQ(InterfaceColors::Get(2), InterfaceColors::Get(6));
    EXPECT_EQ(g_ClientSettings.crFrameCopy, expected[0]);

    EXPECT_EQ(g_ClientSettings.nMainTabMode, 2);
    EXPECT_EQ(g_ClientSettings.nSearchOptionA, 3);
    EXPECT_EQ(g_ClientSettings.nSearchOptionB, 1);
    EXPECT_EQ(g_ClientSettings.bFixedServerHost, 1);
    // The texts are held in GBK, so they are converted before comparison with the UTF-8 literals.
    EXPECT_EQ(GbkToUtf8(g_ClientSettings.szProductName), "沃澜");
    EXPECT_EQ(GbkToUtf8(g_ClientSettings.szAppTitle), "沃澜 ");
    EXPECT_EQ(GbkToUtf8(g_ClientSettings.szProductLine), "沃澜服装行业软件");
    EXPECT_STREQ(g_ClientSettings.szProtocolProduct, "Vorlan");
    EXPECT_STREQ(g_ClientSettings.szRegistryKey, "Software\\Vorlan\\Vorlan");
    EXPECT_EQ(GbkToUtf8(MeetingRoomWord), "教室");
}
