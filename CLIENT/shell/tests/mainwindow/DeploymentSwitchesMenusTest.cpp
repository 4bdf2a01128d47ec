// The conference lobby, the audio and video wizard and the discussions as a deployment switches them on in
// "VorlanConfig.ini": offered by the main menu, the tray menu and the bottom bar, each opened by a click;
// absent in the standard configuration.

#include "AvWizardCommand.h"
#include "ClientSettings.h"
#include "ContactsArea.h"
#include "DiscussController.h"
#include "DiscussStartDlg.h"
#include "MainTrayIcon.h"
#include "MainWindowTestSupport.h"
#include "MeetingController.h"
#include "MeetRoomListDlg.h"
#include "MenuXP.h"
#include "ModalWatcher.h"
#include "PanelTestSupport.h"
#include "VoravconfBinding.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>

using namespace shelltest;

namespace {

// The main menu's wording for the lobby. The tray menu words the same command differently, so it
// needs the second constant, while the wizard and discussion entries read the same in both menus.
const QString kLobby = QStringLiteral("网络教室");
const QString kTrayLobby = QStringLiteral("网络视频会议");
const QString kWizard = QStringLiteral("音视频调节");
const QString kDiscussion = QStringLiteral("发起多人讨论组");

// Finds the wizard by its title among the visible top-level windows. ExpectWizard uses the result
// twice: non-null to notice that it is up, null to confirm that it has gone.
QWidget* ShownWizard()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == QStringLiteral("音视频调节向导对话框"))
            return window;
    }
    return nullptr;
}

// Clicks the first button with this caption and returns at once, because the click may close the
// window and take the remaining buttons with it. Without such a button nothing happens and the
// caller's wait runs out.
void PressCancel(QWidget& window)
{
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("取消")) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
}

bool Offers(const QMenu& menu, const QString& entry)
{
    const std::vector<QString> entries = MenuEntries(menu);
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

class DeploymentSwitchesMenusTest : public MainWindowTest {
protected:
    // Watchers go first so that none reacts to windows closing during the teardown, and an open
    // popup is closed before the base class takes the main window away. The settings are global,
    // so they are reset and loaded again; otherwise a switch set here would reach later tests.
    void TearDown() override
    {
        m_watchers.Clear();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        RunQueued();
        MainWindowTest::TearDown();
        g_ClientSettings = ClientSettings();
        LoadGlobalConfiguration();
    }

    // The program starts over the configuration file and the user signs in.
    CMainDlg& StartWith(const char* switches)
    {
        // Truncating matters because one test starts the program three times: each file must hold
        // just its own switches.
        QFile file(m_home.file(QStringLiteral("VorlanConfig.ini")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // "bMenuExtras=1" gives a section with that one key, and an empty string gives a section
        // without keys, which stands for a file that doesn't mention the switch.
        file.write(QByteArray("[ClientSettings]\n") + switches + "\n");
        file.close();
        // The file must be closed by now so that its text is on disk, and the window is made later
        // so that it is built under the loaded switches.
        LoadGlobalConfiguration();
        SetRecordText(g_ClientSettings.szHomeUrl, "");
        // The assignment inside the check records success, so a second start in the same test
        // skips the copy and a failed copy is tried again.
        if (!m_picturesCopied)
            EXPECT_TRUE(m_picturesCopied = CopyProgramPictures(m_home.path()));
        SetAvWizardLibraryPath(std::string(VOR_BIN_DIR) + "/libVoravconf.so");
        CMainDlg& main = MakeWindow();
        // The sign-in is staged without a server: the user id and the loaded flag are set before
        // OnLoginSuccess() runs.
        g_dwLoginUid = 10001;
        g_bContactsLoaded = 1;
        main.OnLoginSuccess();
        main.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
        return main;
    }

    // Returns the popup that the click left open, or null if none came up or it is no QMenu.
    QMenu* OpenMainMenu()
    {
        QTest::mouseClick(dlg().ContactsArea().BottomButton(1234), Qt::LeftButton);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Sends the window the message for a right click on the tray icon. SendMessage returns after
    // the handler has run, so the popup can be read straight away.
    QMenu* OpenTrayMenu()
    {
        SendMessage(dlg().GetSafeHwnd(), WM_TRAY_NOTIFY, TRAY_ICON_ID, WM_RBUTTONUP);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    static void Click(QMenu& menu, const QString& entry)
    {
        for (QAction* action : menu.actions()) {
            if (action->text() == entry) {
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
                return;
            }
        }
        ADD_FAILURE() << "no entry " << entry.toStdString();
    }

    // The click opens the lobby; closed again, the next click opens a new one.
    void ExpectLobby(const std::function<void()>& click, const char* from)
    {
        SCOPED_TRACE(from);
        // Also shows that the previous way in left no lobby behind, since the three calls share
        // one main window.
        ASSERT_EQ(dlg().Meetings().List(), nullptr);
        click();
        RunQueued();
        ASSERT_NE(dlg().Meetings().List(), nullptr);
        EXPECT_TRUE(dlg().Meetings().List()->isVisible());
        dlg().Meetings().List()->close();
        RunQueued();
        // Deferred deletions need an explicit push here, as no outer event loop is running to
        // carry them out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The click runs the wizard, which the user cancels.
    void ExpectWizard(const std::function<void()>& click, const char* from)
    {
        SCOPED_TRACE(from);
        bool seen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* wizard = ShownWizard()) {
                seen = true;
                PressCancel(*wizard);
            }
        });
        // Started before the click, because the click may not return until the wizard ends; the
        // timer then fires inside the wizard's own loop.
        watch.start(10);
        click();
        // Without "seen" the wait would succeed at once, before the wizard had appeared.
        EXPECT_TRUE(WaitFor([&] { return seen && !ShownWizard(); }));
    }

    // The click asks for the discussion's name; the user cancels.
    void ExpectDiscussionStart(const std::function<void()>& click, const char* from)
    {
        SCOPED_TRACE(from);
        bool asked = false;
        // Registered before the click for the same reason as the wizard's timer: the dialog has to
        // be answered while it is modal.
        m_watchers.WhenModal<CDiscussStartDlg>([&asked](CDiscussStartDlg& start) {
            asked = true;
            QTest::mouseClick(start.findChild<QPushButton*>(QStringLiteral("button2")), Qt::LeftButton);
        });
        click();
        EXPECT_TRUE(WaitFor([&] { return asked && !QApplication::activeModalWidget(); }));
        EXPECT_TRUE(dlg().Discussions().Windows().empty());
    }

    ModalWatcher m_watchers;
    bool m_picturesCopied = false;
};

} // namespace

TEST_F(DeploymentSwitchesMenusTest, WithTheExtrasOnEachMenuAndTheBottomBarOpenTheLobbyTheWizardAndADiscussion)
{
    CMainDlg& main = StartWith("bMenuExtras=1");
    ASSERT_EQ(g_ClientSettings.bMenuExtras, 1);
    EXPECT_TRUE(main.ContactsArea().BottomButton(1232)->isVisible());

    QMenu* menu = OpenMainMenu();
    ASSERT_NE(menu, nullptr);
    const std::vector<QString> entries = MenuEntries(*menu);
    ASSERT_GE(entries.size(), 4u);
    // The extras stand above what is otherwise the first entry, with a separator between. The size
    // check before it keeps begin() + 4 inside the vector.
    EXPECT_EQ(std::vector<QString>(entries.begin(), entries.begin() + 4),
              (std::vector<QString>{kLobby, kWizard, "-", "消息管理器"}));
    EXPECT_TRUE(Offers(*menu, kDiscussion));
    menu->close();
    RunQueued();

    // Each lambda opens its menu afresh, since choosing an entry closes the menu.
    ExpectLobby([&] { Click(*OpenMainMenu(), kLobby); }, "main menu");
    ExpectLobby([&] { Click(*OpenTrayMenu(), kTrayLobby); }, "tray menu");
    ExpectLobby([&] { QTest::mouseClick(main.ContactsArea().BottomButton(1232), Qt::LeftButton); }, "bottom bar");
    ExpectWizard([&] { Click(*OpenMainMenu(), kWizard); }, "main menu");
    ExpectWizard([&] { Click(*OpenTrayMenu(), kWizard); }, "tray menu");
    ExpectDiscussionStart([&] { Click(*OpenMainMenu(), kDiscussion); }, "main menu");
    ExpectDiscussionStart([&] { Click(*OpenTrayMenu(), kDiscussion); }, "tray menu");
}

TEST_F(DeploymentSwitchesMenusTest, InTheStandardConfigurationNoMenuOrButtonOffersThem)
{
    // Off, not mentioned, and a word instead of a number: all three must leave the extras out.
    for (const char* switches : {"bMenuExtras=0", "", "bMenuExtras=on"}) {
        SCOPED_TRACE(switches);
        CMainDlg& main = StartWith(switches);
        EXPECT_FALSE(main.ContactsArea().BottomButton(1232)->isVisible());
        const std::function<QMenu*()> opens[] = {[this] { return OpenMainMenu(); }, [this] { return OpenTrayMenu(); }};
        for (const auto& open : opens) {
            QMenu* menu = open();
            ASSERT_NE(menu, nullptr);
            for (const QString& entry : {kLobby, kTrayLobby, kWizard, kDiscussion})
                EXPECT_FALSE(Offers(*menu, entry)) << entry.toStdString();
            // With the extras gone the message manager comes first, so no stray separator is left
            // above it.
            EXPECT_EQ(MenuEntries(*menu).front(), QStringLiteral("消息管理器"));
            menu->close();
            RunQueued();
        }
        // The old window and its deferred deletions go before the next round makes another.
        m_dlg.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
