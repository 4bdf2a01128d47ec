/*
 * Checks the bottom buttons, the section headers and the hiding beside the call page on a contacts
 * area in a plain window. Hooks stand in for the main window: they give the area a bare widget as
 * its tree, tell it whether the call page is shown and collect the command ids it sends. Tests
 * click or call the area and then read visibility, header states and the collected ids.
 */
#include "BitmapRgnButton.h"
#include "ClientSettings.h"
#include "ContactsArea.h"
#include "GroupPanelHost.h"
#include "RoundTabButton.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What GetState of a header returns while its section is the open one.
constexpr int kOpenState = 1;

// The sections here never make the group panels, so nothing may reach their host.
class UnusedPanelHost final : public IGroupPanelHost {
public:
    // A reference can't be empty, so these three throw when reached, while the getters that return
    // pointers answer null.
    CContactTreeHost& Contacts() override { throw std::logic_error("contacts"); }
    IGroupLibrary& Groups() override { throw std::logic_error("groups"); }
    IWaitingItems& Waiting() override { throw std::logic_error("waiting"); }
    CClusterListPanel* GroupListPanel() override { return nullptr; }
    CRecentContactsPanel* RecentContactsPanel() override { return nullptr; }
    void StartChat(std::uint32_t) override {}
    void OpenUserWindow(UserRecord*) override {}
    void AddFriend(std::uint32_t) override {}
    void ShowCard(int, const UserRecord&, std::uint32_t, std::uint32_t) override {}
    void ShowCardAt(QWidget*, int, const UserRecord&, std::uint32_t, std::uint32_t) override {}
    void OpenGroupMessages(std::uint32_t, std::uint32_t) override {}
    void SendGroupFile(const ClusterRecord&) override {}
    void OpenQuickReplySettings() override {}
    void AppendContactMenus(CMenuXP&, std::uint32_t, std::vector<ClusterInviteEntry>&) override {}
    void InviteToGroup(unsigned, std::vector<ClusterInviteEntry>&) override {}
    void DeleteContact(std::uint32_t) override {}
    void ContactToBlacklist(std::uint32_t) override {}
    void StrangerToBlacklist(std::uint32_t) override {}
    void DeleteStranger(std::uint32_t) override {}
    std::function<std::string(std::uint32_t)> HistoryNames() const override { return {}; }
};

// A plain window with a stand-in tree, the area's hooks writing down the commands.
class ContactsAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(280, 600);
        tree->setGeometry(4, 120, 270, 300);
        // A child widget counts as visible only while its window is shown, so without this every
        // check for a visible tree would fail.
        window.show();
        QCoreApplication::processEvents();
    }

    ContactsAreaHooks Hooks()
    {
        ContactsAreaHooks hooks;
        hooks.tree = [this] { return tree; };
        // Read anew at each call, so a test can change the flag between two clicks.
        hooks.callPageShown = [this] { return callPageShown; };
        hooks.command = [this](unsigned id) { commands.push_back(id); };
        return hooks;
    }

    QWidget window;
    // The window owns the tree and deletes it.
    QWidget* tree = new QWidget(&window);
    bool callPageShown = false;
    std::vector<unsigned> commands;
    UnusedPanelHost panelHost;
    // Declared last, because it is built from the window, the host and the hooks and must go
    // before them.
    CContactsArea area{window, 0, panelHost, Hooks()};
};

} // namespace

TEST_F(ContactsAreaTest, EachBottomButtonSendsItsCommand)
{
    const int extras = g_ClientSettings.bMenuExtras;
    g_ClientSettings.bMenuExtras = 1;
    area.SetupBottomButtons();
    // Put back before the first ASSERT, so that a failing check can't leave the global setting
    // changed for other tests.
    g_ClientSettings.bMenuExtras = extras;
    for (unsigned id : {1972u, 1206u, 1231u, 1232u, 1234u, 1442u}) {
        CBitmapRgnButton* button = area.BottomButton(static_cast<int>(id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // The order of the ids shows that each click sent its own command, and sent it once.
    EXPECT_EQ(commands, (std::vector<unsigned>{1972, 1206, 1231, 1232, 1234, 1442}));
    EXPECT_EQ(area.BottomButton(1000), nullptr);
}

// The open section's window shows; the tree only while the page of call records does not stand over it.
TEST_F(ContactsAreaTest, TheOpenSectionShowsItsWindow)
{
    area.CreateSectionTabs();
    ASSERT_NE(area.SectionTab(2), nullptr);
    struct Case {
        int section;
        bool callPage;
        bool treeShown;
    };
    // The tree belongs to section 0. The last case opens that section again with the call page
    // shown, and the tree stays hidden.
    const Case cases[] = {{2, false, false}, {0, false, true}, {1, false, false}, {0, true, false}};
    for (const Case& c : cases) {
        // Hidden before every click, so a visible tree can only be the work of this click.
        tree->hide();
        callPageShown = c.callPage;
        area.OnSectionTabClick(static_cast<WPARAM>(c.section), 0);
        EXPECT_EQ(area.OpenSection(), c.section);
        EXPECT_EQ(tree->isVisible(), c.treeShown) << c.section << " " << c.callPage;
        // One header is open and the other two are not, whichever section was open before.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(area.SectionTab(i)->GetState() == kOpenState, i == c.section) << i;
    }
    // A header's own click names the section by the header.
    callPageShown = false;
    // The first argument is either a section's number or the address of its header. Section 0 is
    // open at this point, so reaching 2 is a real change.
    area.OnSectionTabClick(reinterpret_cast<WPARAM>(area.SectionTab(2)), 0);
    EXPECT_EQ(area.OpenSection(), 2);
}

TEST_F(ContactsAreaTest, TheCallPageHidesTheSectionsAndGivesThemBack)
{
    area.CreateSectionTabs();
    area.ShowBesideCallPage(false);
    EXPECT_FALSE(tree->isVisible());
    EXPECT_FALSE(area.SectionTab(0)->isVisible());
    area.ShowBesideCallPage(true);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_TRUE(area.SectionTab(0)->isVisible());
    // No header was clicked, so section 0 is the one open from the start, and it is still open
    // after the call page has gone.
    EXPECT_EQ(area.SectionTab(0)->GetState(), kOpenState);
}
