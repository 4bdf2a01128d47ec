// The group page that the server links ("clusterad") as the signed-in program with the real group library
// meets it: a group window that opens while the user's advertisement option is on shows the page in its
// toolbar; the user switches the option in the options sheet.

#include "ClusterListPanel.h"
#include "ClusterManager.h"
#include "ClusterRecord.h"
#include "ContactsArea.h"
#include "GroupLibraryBinding.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "OptionsSheetTestSupport.h"
#include "PanelTestSupport.h"
#include "SecondUser.h"
#include "SetSheet.h"
#include "TreeCtrlEx.h"
#include "WebLinkTable.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <cstring>

using namespace shelltest;

namespace {

const char kLists[] = R"({"contacts": [], "info": {"10001": {"nick": "alice"}},
  "clusters": [{"majorid": 801, "minorid": 1, "title": "Loom", "owner": 10001, "members": [10001]}],
  "tags": {"clusterad": [{"tagname": "loom ad", "tagurl": "http://127.0.0.1:9/groupad"}]}})";

class GroupWebPaneTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        m_dlg.reset();
        binding.Stop();
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void SignIn(quint16 port)
    {
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        ASSERT_TRUE(binding.Load());
        MakeWindow(&binding);
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), "10001");
        ASSERT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1; }, 30000));
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        ASSERT_TRUE(binding.Exists());
        ASSERT_TRUE(WaitFor([&] { return Panel()->GroupItem(801, 1) != nullptr; }, 30000));
    }

    CClusterListPanel* Panel() { return dlg().ContactsArea().GroupListPanel(); }

    // A double click on the group in the group list opens its window; its web page pane, if any.
    QWidget* OpenGroupWindow()
    {
        Panel()->show();
        Panel()->GroupItem(801, 1)->setSelected(true);
        Q_EMIT Panel()->Tree()->itemDoubleClicked(Panel()->GroupItem(801, 1), 0);
        ClusterRecord* group = binding.Entries()->ClusterManager_FindCluster(binding.Manager(), 801, 1);
        EXPECT_NE(group, nullptr);
        QWidget* chat = group ? group->chatWindow.data() : nullptr;
        EXPECT_NE(chat, nullptr);
        if (!chat)
            return nullptr;
        // The pane's class lives in the library that the program loads; it is known here by name.
        for (QWidget* child : chat->findChildren<QWidget*>()) {
            if (std::strcmp(child->metaObject()->className(), "CAddWebDlg") == 0)
                return child;
        }
        return nullptr;
    }

    void CloseGroupWindow()
    {
        ClusterRecord* group = binding.Entries()->ClusterManager_FindCluster(binding.Manager(), 801, 1);
        ASSERT_TRUE(group && group->chatWindow);
        group->chatWindow->close();
        ASSERT_TRUE(WaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return group->chatWindow.isNull();
        }));
    }

    // The options sheet from the main menu: the advertisement box set, then OK.
    void SetAdvertisementOption(bool on)
    {
        RunOptionsSheet(dlg(), [on](CSetSheet& sheet) {
            auto* box = sheet.findChild<QCheckBox*>(QStringLiteral("optionWebAds"));
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            if (box->isChecked() != on)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("sheetOk")), Qt::LeftButton);
        });
    }

    CGroupLibraryBinding binding{{std::string(VOR_BIN_DIR) + "/libVorgrp.so"}};
};

} // namespace

TEST_F(GroupWebPaneTest, TheGroupPageShowsInGroupWindowsThatOpenWhileTheOptionIsOn)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "90"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    ASSERT_NO_FATAL_FAILURE(SignIn(server.port()));

    // Off by default: nothing is asked for, and a page the server links on its own shows nowhere.
    serverLog.Control("SEND TAG -type 'clusterad' -tagname 'pushed' -tagurl 'http://127.0.0.1:9/pushed'");
    ASSERT_TRUE(WaitFor([&] { return dlg().WebLinks().FindFirst("clusterad") != nullptr; }));
    EXPECT_EQ(OpenGroupWindow(), nullptr);
    ASSERT_NO_FATAL_FAILURE(CloseGroupWindow());

    // Switched on in the options: stored, the advertisement links are asked for, and the next group window
    // shows the group page.
    ASSERT_NO_FATAL_FAILURE(SetAdvertisementOption(true));
    char stored[8] = {};
    ASSERT_TRUE(GetTextParam(10001, "enable_web_ad", stored, sizeof stored));
    EXPECT_STREQ(stored, "true");
    EXPECT_FALSE(serverLog.WaitLine("TAG 1 clusterad 1").isEmpty());
    QWidget* pane = OpenGroupWindow();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    ASSERT_NO_FATAL_FAILURE(CloseGroupWindow());

    // Switched off again: the next window has no pane.
    ASSERT_NO_FATAL_FAILURE(SetAdvertisementOption(false));
    EXPECT_EQ(OpenGroupWindow(), nullptr);
}
