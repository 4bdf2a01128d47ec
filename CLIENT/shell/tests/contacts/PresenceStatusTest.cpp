/*
 * Pins the table that turns a status keyword into its command, texts, class and icons, and the
 * status menu that marks the user's own keyword. The expected Chinese texts are UTF-8, while the
 * functions fill GBK buffers, so results are converted before they are compared.
 */
#include "GbkText.h"
#include "MenuXP.h"
#include "PresenceStatus.h"
#include "StatusMenu.h"

#include <QAction>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct KeywordCase {
    const char* keyword;
    unsigned command;
    const char* text;
    const char* suffix;
    // Groups the keywords: 0 for online and idle, 1 for the five from phone to sleep, 2 for hide
    // and 3 for logout and unknown words.
    std::uint32_t presenceClass;
    int treeIcon;
    int panelIcon;
    const char* header;
};

// An unknown or empty keyword gets the values of logout, except for an empty header. Hide carries
// the same texts as logout, and only the header of the own status tells the user that they are
// hidden.
TEST(PresenceStatus, EveryKeywordHasItsTextsClassAndIcons)
{
    const std::vector<KeywordCase> cases = {
        {"online", 32774, "在线", "(在线)", 0, 0, 13, "在线"},
        {"idle", 32822, "空闲", "(空闲)", 0, 0, 16, "空闲"},
        {"phone", 32820, "电话中", "(电话中)", 1, 1, 14, "电话中"},
        {"busy", 32817, "忙碌", "(忙碌)", 1, 1, 15, "忙碌"},
        {"away", 32821, "离开", "(离开)", 1, 1, 12, "离开"},
        {"rest", 32818, "休息中", "(休息中)", 1, 1, 18, "休息中"},
        {"sleep", 32819, "睡觉中", "(睡觉中)", 1, 1, 17, "睡觉中"},
        {"hide", 32800, "离线", "(离线)", 2, 3, 10, "隐身"},
        {"logout", 32785, "离线", "(离线)", 3, 3, 10, "离线"},
        {"dancing", 32785, "离线", "(离线)", 3, 3, 10, ""},
        {"", 32785, "离线", "(离线)", 3, 3, 10, ""},
    };
    for (const KeywordCase& c : cases) {
        const PresenceInfo& info = PresenceInfoOf(c.keyword);
        EXPECT_EQ(info.commandId, c.command) << c.keyword;
        EXPECT_STREQ(info.treeSuffix, c.suffix) << c.keyword;
        EXPECT_EQ(info.presenceClass, c.presenceClass) << c.keyword;
        EXPECT_EQ(info.treeIcon, c.treeIcon) << c.keyword;
        char text[16];
        EXPECT_EQ(GetStatusTextAndIcon(c.keyword, text, sizeof text), c.panelIcon) << c.keyword;
        EXPECT_EQ(GbkToUtf8(text), c.text) << c.keyword;
        EXPECT_EQ(OwnStatusHeaderText(c.keyword), QString::fromUtf8(c.header)) << c.keyword;
    }
    EXPECT_STREQ(PresenceInfoOfCommand(32819)->keyword, "sleep");
    // A command that belongs to no status gives null, so callers have to check before using the
    // result.
    EXPECT_EQ(PresenceInfoOfCommand(40002), nullptr);
    // A short buffer gets a whole character or none.
    char shortText[4];
    // Four bytes leave three beside the terminator. A GBK Chinese character takes two, so the
    // first fits and the second is dropped whole, not cut in half.
    GetStatusDisplayText("phone", shortText, sizeof shortText);
    EXPECT_EQ(GbkToUtf8(shortText), "电");
}

TEST(StatusMenu, TheOwnKeywordIsChecked)
{
    // The number is the one command that must be checked, and 0 means none. Idle marks the logout
    // command 32785, not its own 32822, while phone, sleep and rest mark nothing.
    const std::vector<std::pair<const char*, int>> cases = {
        {"online", 32774}, {"away", 32821}, {"busy", 32817}, {"hide", 32800},
        {"logout", 32785}, {"idle", 32785}, {"phone", 0}, {"sleep", 0}, {"rest", 0},
    };
    // The last three are not status commands: they must be in the menu but never checked.
    const unsigned commands[] = {32774, 32821, 32817, 32800, 32785, 40002, 40017, 40020};
    for (const auto& [keyword, checked] : cases) {
        CMenuXP menu;
        BuildStatusMenu(menu, keyword);
        for (unsigned id : commands) {
            const QAction* action = menu.FindCommand(id);
            ASSERT_NE(action, nullptr) << id;
            EXPECT_EQ(action->isChecked(), static_cast<int>(id) == checked) << keyword << " " << id;
        }
    }
    CMenuXP menu;
    BuildStatusMenu(menu, "online");
    // Only the first two characters are compared, so the entry may carry more text after the
    // status name.
    EXPECT_EQ(menu.FindCommand(32774)->text().left(2), QStringLiteral("在线"));
    EXPECT_EQ(menu.actions().size(), 11);
}

} // namespace
