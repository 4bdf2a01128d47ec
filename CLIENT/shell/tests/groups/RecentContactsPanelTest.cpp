#include "CommandMessage.h"
#include "MainWindowTestSupport.h"
#include "RecentContactsPanel.h"
#include "TreeCtrlEx.h"
#include "UserSettings.h"

using namespace shelltest;

namespace {

constexpr std::uint32_t kOwnUid = 10001;

std::unique_ptr<UserRecord> Contact(std::uint32_t uid, const char* status = "online")
{
    auto user = std::make_unique<UserRecord>();
    user->uid = uid;
    SetRecordText(user->nick, "u" + std::to_string(uid));
    SetRecordText(user->status, status);
    return user;
}

std::string StoredLine(std::uint32_t uid, std::uint32_t kind, std::uint32_t major, std::uint32_t minor)
{
    char line[256] = {};
    CommandMessageBegin(line, sizeof line, "LCT");
    CommandMessageAddField(line, sizeof line, "uid", std::to_string(uid).c_str());
    CommandMessageAddField(line, sizeof line, "type", std::to_string(kind).c_str());
    CommandMessageAddField(line, sizeof line, "majorid", std::to_string(major).c_str());
    CommandMessageAddField(line, sizeof line, "minorid", std::to_string(minor).c_str());
    return line;
}

} // namespace

class RecentContactsPanelTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        g_dwLoginUid = kOwnUid;
        CMainDlg& main = MakeWindow();
        g_dwLoginUid = kOwnUid;
        for (std::uint32_t uid = 20001; uid <= 20040; ++uid)
            main.m_listContacts.push_back(Contact(uid));
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        g_dwLoginUid = 0;
    }

    std::unique_ptr<CRecentContactsPanel> NewPanel()
    {
        auto panel = std::make_unique<CRecentContactsPanel>();
        panel->SetMainWindow(&dlg());
        panel->Load(kOwnUid);
        return panel;
    }

    // Writes the stored list as an earlier run left it, one line per entry from the first.
    static void StoreLines(const std::vector<std::string>& lines)
    {
        ASSERT_TRUE(OpenUserStore(kOwnUid));
        for (std::size_t n = 0; n < lines.size(); ++n)
            EXPECT_TRUE(SetLatelyContact(kOwnUid, static_cast<int>(n), lines[n].c_str()));
        ASSERT_TRUE(CloseUserStore(kOwnUid));
    }

    static std::vector<std::uint32_t> Uids(const CRecentContactsPanel& panel)
    {
        std::vector<std::uint32_t> uids;
        for (const RecentEntry& entry : panel.Entries())
            uids.push_back(entry.kind == 1 ? entry.uid : entry.majorid * 100 + entry.minorid);
        return uids;
    }
};

TEST_F(RecentContactsPanelTest, AfterThirtyFiveConversationsTheNewestThirtyStayInOrderAcrossARestart)
{
    std::vector<std::uint32_t> expected;
    {
        auto panel = NewPanel();
        for (std::uint32_t uid = 20001; uid <= 20035; ++uid)
            panel->AddUser(uid);
        for (std::uint32_t uid = 20035; uid > 20005; --uid)
            expected.push_back(uid);
        EXPECT_EQ(Uids(*panel), expected);
        EXPECT_EQ(panel->Tree()->topLevelItem(0)->text(0), QStringLiteral("u20035(在线)"));
        panel->Store(kOwnUid);
    }
    auto reloaded = NewPanel();
    EXPECT_EQ(Uids(*reloaded), expected);
    ASSERT_EQ(reloaded->Tree()->topLevelItemCount(), 30);
    EXPECT_EQ(reloaded->Tree()->topLevelItem(0)->text(0), QStringLiteral("20035(离线)"));
}

TEST_F(RecentContactsPanelTest, PuttingTheHeadAtTheHeadChangesNothingAndAnOlderEntryMovesToTheTop)
{
    auto panel = NewPanel();
    for (std::uint32_t uid : {20001u, 20002u, 20003u})
        panel->AddUser(uid);
    QTreeWidgetItem* head = panel->Tree()->topLevelItem(0);
    panel->AddUser(20003);
    EXPECT_EQ(panel->Tree()->topLevelItem(0), head);
    panel->AddUser(20001);
    EXPECT_EQ(Uids(*panel), (std::vector<std::uint32_t>{20001, 20003, 20002}));
    EXPECT_EQ(panel->Tree()->topLevelItem(0)->text(0), QStringLiteral("u20001(在线)"));
    panel->AddUser(99999);
    EXPECT_EQ(panel->Tree()->topLevelItemCount(), 3) << "a user in no list gets no item";
    panel->RemoveUser(20003);
    EXPECT_EQ(panel->Tree()->topLevelItemCount(), 2);
}

TEST_F(RecentContactsPanelTest, AStoredListThatStopsParsingKeepsWhatCameBeforeAndLoadsDuplicatesOnce)
{
    std::string broken = StoredLine(20002, 1, 0, 0);
    broken.replace(broken.find("20002"), 5, "2x0x2");
    StoreLines({StoredLine(20001, 1, 0, 0), StoredLine(0, 2, 7, 5), StoredLine(20001, 1, 0, 0), broken,
                StoredLine(20003, 1, 0, 0)});
    auto panel = NewPanel();
    EXPECT_EQ(Uids(*panel), (std::vector<std::uint32_t>{20001, 705}));
    EXPECT_EQ(panel->Tree()->topLevelItem(1)->text(0), QStringLiteral("705")) << "the number until the title is known";
}

TEST_F(RecentContactsPanelTest, AWaitingMessageFlashesTheUserUntilTheChatOpens)
{
    auto panel = NewPanel();
    panel->AddUser(20001);
    panel->StartFlash(20001);
    EXPECT_TRUE(panel->Flashing());
    const RecentEntry& entry = panel->Entries().front();
    std::vector<int> images;
    for (int i = 0; i < 3; ++i) {
        panel->OnFlashTick();
        images.push_back(entry.image);
    }
    EXPECT_EQ(images, (std::vector<int>{3, 0, 3}));
    panel->StopFlash(dlg().FindUser(20001));
    EXPECT_EQ(entry.image, 0);
    panel->OnFlashTick();
    EXPECT_FALSE(panel->Flashing()) << "nothing flashes, the timer stops";
}

// Writes the picture of the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(RecentContactsPanelTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    SetRecordText(dlg().FindUser(20002)->status, "busy");
    SetRecordText(dlg().FindUser(20003)->status, "logout");
    StoreLines({StoredLine(0, 2, 7, 5)});
    auto panel = NewPanel();
    for (std::uint32_t uid : {20003u, 20002u, 20001u})
        panel->AddUser(uid);
    panel->resize(200, 200);
    panel->show();
    EXPECT_TRUE(panel->grab().save(folder + "/recent-contacts.png"));
}
