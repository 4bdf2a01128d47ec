// The own portrait reaches the header through the callback it was given, once the manager is made.

#include "ClientSettings.h"
#include "MainWindowTestSupport.h"
#include "OpenChatWindows.h"
#include "PortraitController.h"
#include "PortraitManager.h"
#include "UserCardController.h"
#include "UserLists.h"

#include <QWidget>

#include <vector>

using namespace shelltest;

namespace {

// Answers that no chat window is open, so the portrait controller can run without any.
class NoChatWindows final : public IOpenChatWindows {
public:
    CChatDlg* FindChatWindow(std::uint32_t) const override { return nullptr; }
    std::vector<CChatDlg*> ChatWindows() const override { return {}; }
};

// The controllers are built from references to the members above them, so the declaration order
// must stay: users, chats and window first, then the cards, then the portraits.
class PortraitControllerTest : public MainWindowTest {
protected:
    std::vector<QString> m_shown;
    CUserLists m_users;
    NoChatWindows m_chats;
    QWidget m_window;
    CUserCardController m_cards{m_window, m_users, UserCardHooks{}};
    CPortraitController m_portraits{m_users, m_chats, m_cards, [] { return true; },
                                    [this](const QString& path) { m_shown.push_back(path); }};
};

} // namespace

TEST_F(PortraitControllerTest, TheOwnPortraitIsShownOnceWhenTheOptionIsOn)
{
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option);
        m_shown.clear();
        // Removes the manager of the previous round, so each option value starts without one.
        m_portraits.Delete();
        g_ClientSettings.bCardOptionA = option ? 1 : 0;
        g_dwLoginUid = 10001;
        m_portraits.Create();
        // The second call must be harmless: with the option on, the callback may not report the
        // path again.
        m_portraits.Create();
        if (!option) {
            EXPECT_EQ(m_portraits.Manager(), nullptr);
            EXPECT_TRUE(m_shown.empty());
            continue;
        }
        ASSERT_NE(m_portraits.Manager(), nullptr);
        // Comparing with a list of one path checks both the path and that two Create calls
        // reported it once.
        EXPECT_EQ(m_shown, std::vector<QString>{m_portraits.Manager()->OwnPortraitPath()});
    }
}
