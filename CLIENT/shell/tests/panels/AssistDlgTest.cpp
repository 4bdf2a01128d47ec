// The assistant panel: what its three tabs show as the configuration's modes say, and its items.

#include "AddChannel.h"
#include "AssistDlg.h"
#include "ContactsArea.h"
#include "GbkText.h"
#include "MainWindowTestSupport.h"
#include "PanelTestSupport.h"
#include "SkinTabBar.h"
#include "TabBarItem.h"

#include <QFile>
#include <QListWidget>

#include <vector>

using namespace shelltest;

namespace {

class AssistDlgTest : public MainWindowTest {
protected:
    // Appends, so what the file already holds stays, and the leading line break puts the section
    // header on a line of its own. The tests call this before Panel(), which makes the window
    // under test.
    void Configure(const QByteArray& section)
    {
        QFile config(m_home.file(QStringLiteral("VorlanConfig.ini")));
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write("\n[Assist]\n" + section);
    }

    CAssistDlg& Panel()
    {
        CAssistDlg* panel = MakeWindow().ContactsArea().AssistPanel();
        EXPECT_NE(panel, nullptr);
        panel->resize(220, 360);
        // Shown() relies on isVisible(), which Qt answers with false for the children of a hidden
        // widget, so the panel is shown before a test asks.
        panel->show();
        return *panel;
    }

    void ClickTab(CAssistDlg& panel, int index)
    {
        // The click goes through the bar's own mouse handling, at the middle of the tab's
        // rectangle; SetCurTab() would leave the content area as it was.
        const TabBarItem* tab = panel.TabBar()->GetItem(index);
        ASSERT_NE(tab, nullptr);
        QTest::mouseClick(panel.TabBar(), Qt::LeftButton, {}, ToQRect(tab->rect).center());
    }

    // What the content area shows: "list", "pageA", "pageB" or "none".
    static std::string Shown(const CAssistDlg& panel)
    {
        if (panel.List()->isVisible())
            return "list";
        if (panel.PageA()->isVisible())
            return "pageA";
        if (panel.PageB()->isVisible())
            return "pageB";
        return "none";
    }
};

} // namespace

TEST_F(AssistDlgTest, TheTabsShowTheItemsOrTheSecondPageAsTheModesSay)
{
    // With an empty section tab 1 gives the list and tab 2 page B. ShowMode=0 swaps the two;
    // style=2 puts page A in place of the list and leaves tab 2 alone.
    const struct {
        QByteArray section;
        const char* tab1;
        const char* tab2;
    } cases[] = {
        {"", "list", "pageB"},
        {"ShowMode=0\n", "pageB", "list"},
        {"style=2\n", "pageA", "pageB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section.constData());
        // Configure() appends, so without the removal the sections of earlier cases would still
        // stand in the file.
        QFile::remove(m_home.file(QStringLiteral("VorlanConfig.ini")));
        Configure(c.section);
        CAssistDlg& panel = Panel();
        EXPECT_EQ(panel.GetCurTab(), 0);
        EXPECT_EQ(Shown(panel), "none");
        ClickTab(panel, 1);
        EXPECT_EQ(Shown(panel), c.tab1);
        EXPECT_EQ(panel.GetCurTab(), 1);
        ClickTab(panel, 2);
        EXPECT_EQ(Shown(panel), c.tab2);
        ClickTab(panel, 0);
        EXPECT_EQ(Shown(panel), "none") << "the first tab gives the contacts back";
        EXPECT_TRUE(panel.PageA()->Url().isEmpty() || !panel.PageA()->IsLoaded()) << "no page address here";
        m_dlg.reset();
    }
}

TEST_F(AssistDlgTest, ItemsComeFromTheConfigurationUpToTheFirstMissingOne)
{
    // Number 2 is absent, so the items end after 0 and 1: the count is 2 and assitem3 is not
    // reached.
    Configure("assitem0=fabrics\nassitem1=buttons\nassitem3=never\n");
    CAssistDlg& panel = Panel();
    ASSERT_EQ(panel.List()->count(), 2);
    EXPECT_EQ(panel.List()->item(1)->text(), QStringLiteral("buttons"));
    // Selecting a tab by code changes the bar only.
    panel.SetCurTab(2);
    EXPECT_EQ(panel.GetCurTab(), 2);
    EXPECT_EQ(Shown(panel), "none");
}

TEST_F(AssistDlgTest, TheFirstTabAsksForTheContactsAndTheOthersForTheAssistantsArea)
{
    // Declared before parentWidget and so destroyed after it: the listener holds a reference to
    // this vector.
    std::vector<int> areas;
    QWidget parentWidget;
    auto* panel = new CAssistDlg;
    panel->SetAreaListener([&areas](int area) { areas.push_back(area); });
    panel->Create(&parentWidget);
    panel->resize(220, 360);
    // Going from tab 1 to tab 2 reports the assistant's area a second time. The listener is set
    // before Create(), so the exact comparison below also shows that Create() itself reports
    // nothing.
    for (int index : {1, 2, 0, 2})
        ClickTab(*panel, index);
    EXPECT_EQ(areas,
              (std::vector<int>{CAssistDlg::kAssistArea, CAssistDlg::kAssistArea, CAssistDlg::kContactsArea,
                                CAssistDlg::kAssistArea}));
}

// Writes the picture of the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(AssistDlgTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    Configure(QByteArray::fromStdString(Utf8ToGbk("assitem0=面料采购\nassitem1=辅料行情\nassitem2=展会信息\n")));
    CAssistDlg& panel = Panel();
    ClickTab(panel, 1);
    RunQueued();
    EXPECT_TRUE(panel.grab().save(folder + "/assistant-panel.png"));
}
