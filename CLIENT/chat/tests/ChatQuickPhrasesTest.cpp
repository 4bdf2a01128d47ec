/*
 * Checks the quick phrase menu, which joins built-in phrases with the replies kept in the user's
 * store. Each test writes the replies first, then calls LoadMenu, and then asks MenuPhrase by menu
 * index for the full text behind an entry. Menu entries are QStrings and may be shortened, while
 * the phrases themselves are GBK strings.
 */
#include "ChatQuickPhrases.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "OwnStoreTest.h"
#include "TestSupport.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ChatQuickPhrasesTest : public OwnStoreTest {
protected:
    // The count is set before the replies are filled in, so a shorter list replaces a longer one.
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    static void SetReplies(const std::vector<std::string>& replies)
    {
        ASSERT_TRUE(OpenUserStore(kOwn));
        ASSERT_TRUE(SetQuickReplyCount(kOwn, static_cast<int>(replies.size())));
        for (std::size_t i = 0; i < replies.size(); ++i)
            ASSERT_TRUE(SetQuickReply(kOwn, static_cast<int>(i), replies[i].c_str()));
        ASSERT_TRUE(CloseUserStore(kOwn));
    }

    CChatQuickPhrases m_phrases;
};

} // namespace

TEST_F(ChatQuickPhrasesTest, TheMenuHoldsTheBuiltInPhrasesButTheLastThenTheRepliesALongOneCut)
{
    // Twenty bytes would end in the middle of the tenth two-byte character.
    SetReplies({Utf8ToGbk("马上到"), "abcdefghijklmnopqrstuvwxy", "a" + Utf8ToGbk("一二三四五六七八九十")});
    const std::vector<QString> menu = m_phrases.LoadMenu();
    const std::vector<QString> expected{QStringLiteral("哦"),
                                        QStringLiteral("好的"),
                                        QStringLiteral("呵呵"),
                                        QStringLiteral("知道了"),
                                        QStringLiteral("马上到"),
                                        QStringLiteral("abcdefghijklmnopqrst..."),
                                        QStringLiteral("a一二三四五六七八九...")};
    EXPECT_EQ(menu, expected);

    // Four built-in phrases take indexes 0 to 3 and the three replies 4 to 6, so 5 is the second
    // reply and 7 is one past the end.
    ASSERT_NE(m_phrases.MenuPhrase(3), nullptr);
    EXPECT_EQ(GbkToUtf8(*m_phrases.MenuPhrase(3)), "知道了");
    ASSERT_NE(m_phrases.MenuPhrase(5), nullptr);
    EXPECT_EQ(*m_phrases.MenuPhrase(5), "abcdefghijklmnopqrstuvwxy") << "the whole reply goes out";
    EXPECT_EQ(m_phrases.MenuPhrase(7), nullptr);
    EXPECT_EQ(m_phrases.MenuPhrase(-1), nullptr);
    EXPECT_EQ(GbkToUtf8(m_phrases.Builtin(4)), "是吗？") << "the last built-in one has only its shortcut";
}

TEST_F(ChatQuickPhrasesTest, TheMenuTakesElevenRepliesAtMostAndForgetsThoseRemoved)
{
    std::vector<std::string> replies;
    for (int i = 0; i < 13; ++i)
        replies.push_back("reply " + std::to_string(i));
    SetReplies(replies);
    EXPECT_EQ(m_phrases.LoadMenu().size(), 15u);
    // Four built-in phrases and eleven replies make 15 entries; index 14 is therefore reply 14 - 4
    // = 10, and replies 11 and 12 are left out.
    ASSERT_NE(m_phrases.MenuPhrase(14), nullptr);
    EXPECT_EQ(*m_phrases.MenuPhrase(14), "reply 10");

    SetReplies({"only"});
    EXPECT_EQ(m_phrases.LoadMenu().size(), 5u);
    // Index 5 held "reply 1" after the first load, so a null here shows that loading again
    // replaces the old list.
    EXPECT_EQ(m_phrases.MenuPhrase(5), nullptr);
}
