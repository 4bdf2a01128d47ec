/*
 * Builds the texts of the quick phrase menu and finds the full phrase behind a menu place.
 * LoadMenu refills m_replies and MenuPhrase reads it, so a place refers to the last loading, and a
 * pointer to a reply is good only until the next one.
 */
#include "ChatQuickPhrases.h"

#include "ClientSettings.h"
#include "GbkText.h"
#include "UserSettings.h"

CChatQuickPhrases::CChatQuickPhrases()
{
    static const char* const kPhrases[CChatDlgIds::kBuiltinPhraseCount] = {"哦", "好的", "呵呵", "知道了", "是吗？"};
    for (std::size_t i = 0; i < m_builtin.size(); ++i)
        m_builtin[i] = Utf8ToGbk(kPhrases[i]);
}

std::vector<QString> CChatQuickPhrases::LoadMenu()
{
    m_replies.clear();
    // With no user signed in or no store to open, the menu holds just the built-in phrases.
    if (g_dwLoginUid != 0 && OpenUserStore(g_dwLoginUid)) {
        const int count = GetQuickReplyCount(g_dwLoginUid);
        const int limit = CChatDlgIds::kMaxQuickReplies - CChatDlgIds::kMenuPhrases;
        for (int i = 0; i < limit && i < count; ++i) {
            char reply[121] = {};
            // The first reply that cannot be read ends the loading.
            if (!GetQuickReply(g_dwLoginUid, i, reply, sizeof reply))
                break;
            m_replies.emplace_back(reply);
        }
        CloseUserStore(g_dwLoginUid);
    }
    std::vector<QString> menu;
    for (int i = 0; i < CChatDlgIds::kMenuPhrases; ++i)
        menu.push_back(GbkToQString(m_builtin[static_cast<std::size_t>(i)]));
    constexpr std::size_t kCut = CChatDlgIds::kQuickReplyMenuCut;
    for (const std::string& reply : m_replies) {
        // Only the menu text is shortened; m_replies keeps the whole reply for MenuPhrase.
        if (reply.size() < kCut)
            menu.push_back(GbkToQString(reply));
        else
            menu.push_back(GbkToQString(reply.substr(0, GbkSafeLength(reply.data(), reply.size(), kCut)))
                           + QStringLiteral("..."));
    }
    return menu;
}

const std::string* CChatQuickPhrases::MenuPhrase(int index) const
{
    if (index < 0)
        return nullptr;
    if (index < CChatDlgIds::kMenuPhrases)
        return &m_builtin[static_cast<std::size_t>(index)];
    // The replies follow the built-in phrases, so place kMenuPhrases is reply 0.
    const std::size_t reply = static_cast<std::size_t>(index - CChatDlgIds::kMenuPhrases);
    return reply < m_replies.size() ? &m_replies[reply] : nullptr;
}
